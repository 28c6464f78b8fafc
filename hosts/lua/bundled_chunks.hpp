// Lua chunks bundled with the scripting host: the parts of the host language's run time that
// are written in Lua (src/runtime/lua/*.lua, docs/runtime.md). The build compiles them to
// bytecode (compile_chunks.cpp) and embeds that.
#pragma once

#include <cstddef>
#include <span>

namespace doslayer::lua {

struct BundledChunk {
  const char* name;               // the file name, for error messages
  const unsigned char* bytecode;  // the chunk as lua_dump writes it, debug information kept
  std::size_t size_bytes;
};

std::span<const BundledChunk> bundled_chunks();

}  // namespace doslayer::lua
