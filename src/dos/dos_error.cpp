#include "dos/dos_error.hpp"

#include "dos/dos_call.hpp"
#include "layer/layer_state.hpp"

namespace doslayer::dos {

void record_dos_error(Context& context, std::uint16_t code) {
  LastDosError& last = context.state.dos_files.last_dos_error;
  last.code = code;
  if (!last.platform_major_version) {
    platform::Registers version;
    version.set_ah(0x30);
    last.platform_major_version = dos_call(context, version).al();
  }
  if (*last.platform_major_version >= 3) {
    platform::Registers extended;
    extended.set_ah(0x59);
    last.code = dos_call(context, extended).ax;
  }
}

void DOS_ERROR(Context& context) {
  context.host.host_return_int(
      static_cast<std::int16_t>(context.state.dos_files.last_dos_error.code));
}

}  // namespace doslayer::dos
