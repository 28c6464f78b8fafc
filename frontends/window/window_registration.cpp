// Registers the window front-end as --frontend=window. DOSLAYER_WINDOW_SCALE and
// DOSLAYER_WINDOW_ASPECT choose the window's first size and the picture's shape.
#include "frontends/common/front_end_registry.hpp"
#include "frontends/window/window_front_end.hpp"

namespace doslayer::frontends {
namespace {

const FrontEndRegistration registration{FrontEndKind{
    "window", "the adapter's picture, keyboard and mouse in a window, paced to real time",
    [] { return std::make_unique<window::WindowFrontEnd>(window::window_options_from_environment()); },
    false, true}};

}  // namespace
}  // namespace doslayer::frontends
