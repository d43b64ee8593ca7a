# veskaro_add_windows_resources(<target>)
#
# Gives the Windows program its resources (icon group, version block, manifest), generated
# from the identity constants in config/identity.hpp, and links it as a GUI program for
# Windows 6.0 and later.
set(_VESKARO_RESOURCES_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")

function(veskaro_add_windows_resources target)
  get_filename_component(root "${_VESKARO_RESOURCES_ROOT}" ABSOLUTE)
  set(identity "${root}/config/identity.hpp")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${identity}")
  file(READ "${identity}" text)
  foreach(name PRODUCT_NAME APP_VERSION)
    if(NOT text MATCHES "${name} = \"([^\"]+)\";")
      message(FATAL_ERROR "${name} not found in ${identity}")
    endif()
    set(VESKARO_RC_${name} "${CMAKE_MATCH_1}")
  endforeach()
  if(NOT VESKARO_RC_APP_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "APP_VERSION '${VESKARO_RC_APP_VERSION}' is not major.minor.patch")
  endif()
  set(VESKARO_RC_VERSION_COMMAS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")
  set(VESKARO_RC_ICON "${root}/resources/icons/icon.ico")
  set(VESKARO_RC_MANIFEST "${root}/resources/windows/veskaro-desktop.manifest")

  set(rc "${CMAKE_CURRENT_BINARY_DIR}/generated/${target}.rc")
  configure_file("${root}/resources/windows/veskaro-desktop.rc.in" "${rc}" @ONLY)
  set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS
                              "${VESKARO_RC_ICON};${VESKARO_RC_MANIFEST}")
  target_sources(${target} PRIVATE "${rc}")
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  if(MINGW)
    target_link_options(${target} PRIVATE -Wl,--subsystem,windows:6.0 -Wl,--no-insert-timestamp)
    # The shipped file: no symbols, and no header checksum (ld and strip both write one).
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_STRIP}" --strip-all "$<TARGET_FILE:${target}>"
      COMMAND "${VESKARO_HOST_PYTHON}" "${root}/tools/windows/pe_zero_checksum.py" "$<TARGET_FILE:${target}>"
      VERBATIM)
  else()
    # The standard main() in a GUI program; the manifest is the resource's, not the linker's.
    target_link_options(${target} PRIVATE /SUBSYSTEM:WINDOWS,6.0 /ENTRY:mainCRTStartup
                                          /MANIFEST:NO)
  endif()
  # The WebView2 loader is found beside the executable.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${VESKARO_WEBVIEW2_LOADER_DLL}"
            "$<TARGET_FILE_DIR:${target}>/WebView2Loader.dll"
    VERBATIM)
endfunction()
