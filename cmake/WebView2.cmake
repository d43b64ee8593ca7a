# The WebView2 SDK from its NuGet package, restored at configure time into the build folder by
# tools/webview2/restore.csproj (the one place that pins its version). Defines the imported
# target veskaro::webview2 (the SDK's headers) and VESKARO_WEBVIEW2_LOADER_DLL (the loader
# that ships beside the executable).
set(_veskaro_wv2_project "${CMAKE_SOURCE_DIR}/tools/webview2/restore.csproj")
file(READ "${_veskaro_wv2_project}" _veskaro_wv2_text)
if(NOT _veskaro_wv2_text MATCHES "Include=\"Microsoft.Web.WebView2\" Version=\"([^\"]+)\"")
  message(FATAL_ERROR "no pinned Microsoft.Web.WebView2 version in ${_veskaro_wv2_project}")
endif()
set(VESKARO_WEBVIEW2_VERSION "${CMAKE_MATCH_1}")
set(_veskaro_wv2_packages "${CMAKE_BINARY_DIR}/nuget")
set(_veskaro_wv2_root "${_veskaro_wv2_packages}/microsoft.web.webview2/${VESKARO_WEBVIEW2_VERSION}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_veskaro_wv2_project}")

if(NOT EXISTS "${_veskaro_wv2_root}/build/native/include/WebView2.h")
  find_program(VESKARO_DOTNET dotnet REQUIRED)
  message(STATUS "Restoring Microsoft.Web.WebView2 ${VESKARO_WEBVIEW2_VERSION}")
  execute_process(
    COMMAND "${VESKARO_DOTNET}" restore "${_veskaro_wv2_project}" --packages "${_veskaro_wv2_packages}"
            "-p:BaseIntermediateOutputPath=${CMAKE_BINARY_DIR}/nuget-obj/"
    RESULT_VARIABLE _veskaro_wv2_result
    OUTPUT_VARIABLE _veskaro_wv2_output
    ERROR_VARIABLE _veskaro_wv2_output)
  if(NOT _veskaro_wv2_result EQUAL 0 OR NOT EXISTS "${_veskaro_wv2_root}/build/native/include/WebView2.h")
    message(FATAL_ERROR "cannot restore the WebView2 SDK:\n${_veskaro_wv2_output}")
  endif()
endif()

# WebView2.h includes <EventToken.h>; mingw-w64 ships it as eventtoken.h and file names are
# case-sensitive on the build host.
set(_veskaro_wv2_shim "${CMAKE_BINARY_DIR}/webview2-shim")
if(MINGW AND NOT EXISTS "${_veskaro_wv2_shim}/EventToken.h")
  file(WRITE "${_veskaro_wv2_shim}/EventToken.h" "#include <eventtoken.h>\n")
endif()

add_library(veskaro_webview2 INTERFACE)
target_include_directories(veskaro_webview2 SYSTEM INTERFACE "${_veskaro_wv2_root}/build/native/include")
if(MINGW)
  target_include_directories(veskaro_webview2 SYSTEM INTERFACE "${_veskaro_wv2_shim}")
endif()
add_library(veskaro::webview2 ALIAS veskaro_webview2)
set(VESKARO_WEBVIEW2_HEADER "${_veskaro_wv2_root}/build/native/include/WebView2.h"
    CACHE INTERNAL "The WebView2 SDK header, for generated test stand-ins")
set(VESKARO_WEBVIEW2_LOADER_DLL "${_veskaro_wv2_root}/build/native/x64/WebView2Loader.dll"
    CACHE INTERNAL "The WebView2 loader shipped beside the executable")
