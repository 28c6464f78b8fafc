# Writes a C++ source that holds Lua chunks as text: cmake -DOUTPUT=file.cpp
# -DSOURCES=a.lua,b.lua -P embed_lua.cmake. Each chunk becomes one entry of bundled_chunks(),
# named by its file name, in the order given.
string(REPLACE "," ";" sources "${SOURCES}")
set(body "// Generated from src/runtime/lua/*.lua by hosts/lua/embed_lua.cmake; do not edit.\n")
string(APPEND body "#include \"hosts/lua/bundled_chunks.hpp\"\n\nnamespace doslayer::lua {\n\n")
string(APPEND body "std::span<const BundledChunk> bundled_chunks() {\n")
string(APPEND body "  static const BundledChunk chunks[] = {\n")
foreach(source IN LISTS sources)
  file(READ "${source}" text)
  get_filename_component(name "${source}" NAME)
  string(APPEND body "      {\"${name}\", R\"doslayer_chunk(${text})doslayer_chunk\"},\n")
endforeach()
string(APPEND body "  };\n  return chunks;\n}\n\n}  // namespace doslayer::lua\n")
file(WRITE "${OUTPUT}.new" "${body}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
