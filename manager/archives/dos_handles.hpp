// What the archives' DOS files share: a call of INT 21h, a file named by its DOS path opened or
// created into a handle (the path put where the layer's DOS calls put paths), and its close.
#pragma once

#include <cstdint>
#include <string>

#include "pc/core/registers.hpp"

namespace doslayer::pc {
class Machine;
}

namespace doslayer::archives {

pc::Registers call_dos(pc::Machine& machine, pc::Registers registers);

// INT 21h `function` (3Ch create, 3Dh open) for `path` with AL = `mode` (open) or CX = 0
// (create); the handle. Throws ArchiveError "cannot <verb> PATH: <the DOS error>" when DOS
// refuses it.
std::uint16_t dos_handle(pc::Machine& machine, const std::string& path, std::uint8_t function,
                         std::uint8_t mode, const char* verb);

// INT 21h 3Eh; the DOS error, 0 when it closed.
std::uint16_t close_dos_handle(pc::Machine& machine, std::uint16_t handle);

}  // namespace doslayer::archives
