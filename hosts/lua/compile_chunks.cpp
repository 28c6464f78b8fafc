// A build tool: compiles the Lua chunks of the run time to bytecode with the very Lua library
// the host links, and writes a C++ source that holds them, so that the host loads them at start
// without parsing their text (docs/scripting.md).
//
//   doslayer_compile_chunks OUTPUT.cpp FILE.lua...
//
// Each chunk becomes one entry of bundled_chunks(), named by its file name, in the order given;
// its debug information stays, so errors inside it name its file and line as its text would.
// OUTPUT is written only when its contents change.
#include <lua.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

int append_bytes(lua_State* /*lua*/, const void* bytes, std::size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: doslayer_compile_chunks OUTPUT.cpp FILE.lua...\n");
    return 2;
  }
  lua_State* lua = luaL_newstate();
  std::ostringstream source;
  source
      << "// Generated from src/runtime/lua/*.lua by doslayer_compile_chunks; do not edit.\n"
      << "#include \"hosts/lua/bundled_chunks.hpp\"\n\nnamespace doslayer::lua {\n\nnamespace {\n";
  std::ostringstream entries;
  for (int index = 2; index < argc; ++index) {
    std::ifstream in(argv[index], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string name = std::filesystem::path(argv[index]).filename().string();
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "doslayer_compile_chunks: cannot read %s\n", argv[index]);
      return 1;
    }
    const std::string chunk_name = "=" + name;
    if (luaL_loadbuffer(lua, text.data(), text.size(), chunk_name.c_str()) != LUA_OK) {
      std::fprintf(stderr, "doslayer_compile_chunks: %s\n", lua_tostring(lua, -1));
      return 1;
    }
    std::string bytecode;
    lua_dump(lua, append_bytes, &bytecode, 0);
    lua_pop(lua, 1);
    source << "constexpr unsigned char chunk_" << index << "[] = {";
    for (std::size_t at = 0; at < bytecode.size(); ++at) {
      source << (at % 24 == 0 ? "\n   " : "") << ' '
             << static_cast<unsigned>(static_cast<unsigned char>(bytecode[at])) << ',';
    }
    source << "\n};\n";
    entries << "      {\"" << name << "\", chunk_" << index << ", sizeof chunk_" << index << "},\n";
  }
  lua_close(lua);
  source << "\n}  // namespace\n\nstd::span<const BundledChunk> bundled_chunks() {\n"
         << "  static const BundledChunk chunks[] = {\n"
         << entries.str() << "  };\n  return chunks;\n}\n\n}  // namespace doslayer::lua\n";
  const std::string output = argv[1];
  std::ifstream existing(output, std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(existing)), {});
  if (before == source.str()) return 0;
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << source.str();
  return out.good() ? 0 : 1;
}
