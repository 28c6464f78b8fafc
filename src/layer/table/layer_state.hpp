// The native layer's process-global records, gathered into one object per emulated program so
// that every program (and every test) starts from the state a freshly started program has, and
// the context each subsystem's routines are handed: their own record, the call, the machine, and
// the contexts of the subsystems below that they call into. Only the routine table and what
// builds programs see this whole; every routine sees its own subsystem's context.
#pragma once

#include "host/routine.hpp"
#include "layer/colour/context.hpp"
#include "layer/convert/context.hpp"
#include "layer/dos_files/context.hpp"
#include "layer/hot_areas/context.hpp"
#include "layer/interrupt/context.hpp"
#include "layer/keyboard/context.hpp"
#include "layer/mouse/context.hpp"
#include "layer/screen/context.hpp"
#include "layer/timing/context.hpp"
#include "layer/video/context.hpp"

namespace doslayer {

struct LayerState final : RoutineStates {
  video::VideoState video;
  convert::ConvertState convert;
  interrupt::RegisterSlots registers;
  mouse::MousePresentFlag mouse_present;
  hot_areas::HotAreaTable hot_areas;
  colour::ColourState colour;
  timing::TimingState timing;
  dos_files::DosFileState dos_files;
  colour::FormatterState formatter;
  screen::BoxState boxes;
};

// The context of one subsystem's routines for a call on `machine` with the program's `state`.
template <class Context>
Context context_of(host::HostInterface& host, pc::Machine& machine, LayerState& state);

template <>
inline mouse::Context context_of(host::HostInterface& host, pc::Machine& machine,
                                 LayerState& state) {
  return {host, machine, state.mouse_present};
}
template <>
inline keyboard::Context context_of(host::HostInterface& host, pc::Machine& machine,
                                    LayerState& /*state*/) {
  return {host, machine};
}
template <>
inline timing::Context context_of(host::HostInterface& host, pc::Machine& machine,
                                  LayerState& state) {
  return {host, machine, state.timing};
}
template <>
inline convert::Context context_of(host::HostInterface& host, pc::Machine& machine,
                                   LayerState& state) {
  return {host, machine, state.convert};
}
template <>
inline dos_files::Context context_of(host::HostInterface& host, pc::Machine& machine,
                                     LayerState& state) {
  return {host, machine, state.dos_files};
}
template <>
inline interrupt::Context context_of(host::HostInterface& host, pc::Machine& machine,
                                     LayerState& state) {
  return {host, machine, state.registers};
}
template <>
inline video::Context context_of(host::HostInterface& host, pc::Machine& machine,
                                 LayerState& state) {
  return {host, machine, state.video, context_of<mouse::Context>(host, machine, state)};
}
template <>
inline colour::Context context_of(host::HostInterface& host, pc::Machine& machine,
                                  LayerState& state) {
  return {host, machine, state.colour, state.formatter,
          context_of<video::Context>(host, machine, state)};
}
template <>
inline hot_areas::Context context_of(host::HostInterface& host, pc::Machine& machine,
                                     LayerState& state) {
  return {host, machine, state.hot_areas, context_of<mouse::Context>(host, machine, state),
          context_of<video::Context>(host, machine, state)};
}
template <>
inline screen::Context context_of(host::HostInterface& host, pc::Machine& machine,
                                  LayerState& state) {
  return {host,
          machine,
          state.boxes,
          context_of<video::Context>(host, machine, state),
          context_of<colour::Context>(host, machine, state),
          context_of<mouse::Context>(host, machine, state)};
}

// The host's entry of a subsystem's routine: run with its context made from the call and the
// program's LayerState. `routine` must outlive the entry.
template <class Context>
RoutineEntry layer_routine_entry(const Routine<Context>& routine) {
  return {
      routine.name,
      [](host::HostInterface& host, pc::Machine& machine, RoutineStates& states, const void* body) {
        Context context = context_of<Context>(host, machine, static_cast<LayerState&>(states));
        static_cast<const Routine<Context>*>(body)->function(context);
      },
      routine.function == nullptr ? nullptr : &routine,
      routine.parameters,
      routine.result,
      routine.bound};
}

}  // namespace doslayer
