// Lua chunks bundled with the scripting host: the parts of the host language's run time that
// are written in Lua (src/runtime/lua/*.lua, docs/runtime.md). The build embeds their text.
#pragma once

#include <span>

namespace doslayer::lua {

struct BundledChunk {
  const char* name;    // the file name, for error messages
  const char* source;  // the Lua text
};

std::span<const BundledChunk> bundled_chunks();

}  // namespace doslayer::lua
