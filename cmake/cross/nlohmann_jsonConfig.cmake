# The build host's header-only JSON library for a cross build. Its own package would put all of
# the host's /usr/include on the target's include path, where the host C library's headers would
# shadow the target's; this exposes the library's folder alone.
set(_veskaro_json_root "${CMAKE_BINARY_DIR}/host-headers/nlohmann_json")
if(NOT EXISTS "${_veskaro_json_root}/nlohmann/json.hpp")
  file(MAKE_DIRECTORY "${_veskaro_json_root}")
  file(CREATE_LINK /usr/include/nlohmann "${_veskaro_json_root}/nlohmann" SYMBOLIC)
endif()
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_veskaro_json_root}")
endif()
