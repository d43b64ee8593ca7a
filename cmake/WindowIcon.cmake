# veskaro_embed_window_icon(TARGET <target> ICO <path-to-icon.ico>)
#
# Gives <target> the definition of veskaro::WINDOW_ICON (config/window_icon.hpp), made at
# build time from the first image of the .ico, so the window icon cannot drift from the file.
# The generator is a host Python script, so this works unchanged in cross builds.

set(VESKARO_HOST_PYTHON "/usr/bin/python3" CACHE FILEPATH
    "Python interpreter of the build host, used by build-time generators")

set(_VESKARO_WINDOW_ICON_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")

function(veskaro_embed_window_icon)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;ICO" "")
  if(NOT arg_TARGET OR NOT arg_ICO)
    message(FATAL_ERROR "veskaro_embed_window_icon needs TARGET and ICO")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "veskaro_embed_window_icon: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(ico "${arg_ICO}" ABSOLUTE)
  get_filename_component(root "${_VESKARO_WINDOW_ICON_ROOT}" ABSOLUTE)
  set(script "${root}/tools/icons/ico_to_rgba_source.py")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/generated/${arg_TARGET}_window_icon.cpp")

  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
    COMMAND "${VESKARO_HOST_PYTHON}" "${script}" "${ico}" "${out}"
    DEPENDS "${ico}" "${script}"
    COMMENT "Embedding the window icon from ${ico}"
    VERBATIM)

  # The pixels are compiled in an object library of this directory: a custom command's rule
  # only reaches targets of the directory that declares it, and the target may live elsewhere.
  set(objects "${arg_TARGET}_window_icon")
  add_library(${objects} OBJECT "${out}")
  target_include_directories(${objects} PRIVATE "${root}")
  set_target_properties(${objects} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${objects} PRIVATE veskaro_warnings)

  target_sources(${arg_TARGET} PRIVATE $<TARGET_OBJECTS:${objects}>)
endfunction()
