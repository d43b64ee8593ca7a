# Writes a C++ source that holds the bytes of INPUT as veskaro::BRIDGE_SCRIPT.
# Reading as HEX keeps every byte (CR LF included) exactly as stored.
# Usage: cmake -DINPUT=<file.js> -DOUTPUT=<file.cpp> -P embed_bridge_script.cmake
if(NOT DEFINED INPUT OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "embed_bridge_script.cmake needs -DINPUT=... and -DOUTPUT=...")
endif()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  # A C++ array cannot be empty, and an empty script is a mistake anyway.
  message(FATAL_ERROR "${INPUT} is empty")
endif()

# 16 bytes a line keeps the generated file readable.
set(bytes "")
set(offset 0)
while(offset LESS hex_length)
  string(SUBSTRING "${hex}" ${offset} 32 chunk)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," chunk "${chunk}")
  string(APPEND bytes "    ${chunk}\n")
  math(EXPR offset "${offset} + 32")
endwhile()

set(content "// Generated from ${INPUT} by embed_bridge_script.cmake; do not edit.
#include \"window/bridge_script.hpp\"

namespace veskaro {

namespace {

constexpr char BRIDGE_SCRIPT_BYTES[] = {
${bytes}};

}  // namespace

constinit const std::string_view BRIDGE_SCRIPT{BRIDGE_SCRIPT_BYTES, sizeof BRIDGE_SCRIPT_BYTES};

}  // namespace veskaro
")

# Rewriting an unchanged file would rebuild its object for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
