# The Windows installer (`make package-windows`): NSIS builds <Product>-<version>-setup.exe from
# installer.nsi. Every value it needs is read here from the file that defines it and written
# into a generated defines file, so none is typed twice.
find_program(VESKARO_MAKENSIS makensis)
if(NOT VESKARO_MAKENSIS)
  message(STATUS "makensis not found: no Windows installer (tools/install-deps.sh installs nsis)")
  return()
endif()

set(_identity "${PROJECT_SOURCE_DIR}/config/identity.hpp")
veskaro_read_constant(VESKARO_NSIS_PRODUCT_NAME "${_identity}" PRODUCT_NAME)
veskaro_read_constant(VESKARO_NSIS_APP_VERSION "${_identity}" APP_VERSION)
veskaro_read_constant(VESKARO_NSIS_APP_IDENTIFIER "${_identity}" APP_IDENTIFIER)
veskaro_read_constant(VESKARO_NSIS_PACKAGE_NAME "${_identity}" PACKAGE_NAME)
veskaro_read_constant(VESKARO_NSIS_PACKAGE_DESCRIPTION "${_identity}" PACKAGE_DESCRIPTION)
veskaro_read_constant(VESKARO_NSIS_SITE_URL "${PROJECT_SOURCE_DIR}/config/site.hpp" SITE_URL)

# Where the program's own missing-runtime dialog sends the user; the installer sends them there too.
set(_runtime "${PROJECT_SOURCE_DIR}/shell/backends/win32/win32_webview2_runtime.hpp")
file(READ "${_runtime}" _text)
if(NOT _text MATCHES "WEBVIEW2_DOWNLOAD_PAGE =[ \n]+L\"([^\"]+)\"")
  message(FATAL_ERROR "${_runtime} defines no WEBVIEW2_DOWNLOAD_PAGE")
endif()
set(VESKARO_NSIS_WEBVIEW2_DOWNLOAD_PAGE "${CMAKE_MATCH_1}")

# The running copy's single-instance window, which the installer asks to close the program.
set(_names "${PROJECT_SOURCE_DIR}/shell/src/identity_names.cpp")
file(READ "${_names}" _text)
foreach(field window_class window_name)
  if(NOT _text MATCHES "\\.${field} = id \\+ \"([^\"]+)\"")
    message(FATAL_ERROR "${_names} gives no ${field} suffix")
  endif()
  string(TOUPPER "${field}" _upper)
  set(VESKARO_NSIS_INSTANCE_${_upper} "${VESKARO_NSIS_APP_IDENTIFIER}${CMAKE_MATCH_1}")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_identity}" "${_runtime}" "${_names}"
                                                                "${PROJECT_SOURCE_DIR}/config/site.hpp")

if(NOT VESKARO_NSIS_APP_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "APP_VERSION '${VESKARO_NSIS_APP_VERSION}' is not major.minor.patch")
endif()
set(VESKARO_NSIS_VERSION_QUAD "${VESKARO_NSIS_APP_VERSION}.0")
set(VESKARO_NSIS_ICON "${PROJECT_SOURCE_DIR}/resources/icons/icon.ico")
set(VESKARO_NSIS_PROGRAM "$<TARGET_FILE:veskaro-desktop>")
set(VESKARO_NSIS_LOADER "$<TARGET_FILE_DIR:veskaro-desktop>/WebView2Loader.dll")
set(VESKARO_INSTALLER "${CMAKE_BINARY_DIR}/${VESKARO_NSIS_PRODUCT_NAME}-${VESKARO_NSIS_APP_VERSION}-setup.exe")
set(VESKARO_NSIS_OUTPUT "${VESKARO_INSTALLER}")

set(_defines "${CMAKE_BINARY_DIR}/packaging/windows/defines.nsh")
configure_file("${CMAKE_CURRENT_LIST_DIR}/defines.nsh.in" "${_defines}.in" @ONLY)
# The program's path is known only at generation time.
file(GENERATE OUTPUT "${_defines}" INPUT "${_defines}.in")

set(_script "${CMAKE_CURRENT_LIST_DIR}/installer.nsi")
file(GLOB _includes CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.nsh")
add_custom_command(
  OUTPUT "${VESKARO_INSTALLER}"
  COMMAND "${VESKARO_MAKENSIS}" -V2 -WX -NOCD "-DVESKARO_DEFINES=${_defines}" "${_script}"
  DEPENDS "${_script}" ${_includes} "${_defines}" "${VESKARO_NSIS_ICON}" veskaro-desktop
  WORKING_DIRECTORY "${CMAKE_CURRENT_LIST_DIR}"
  COMMENT "Building the Windows installer ${VESKARO_NSIS_PRODUCT_NAME}-${VESKARO_NSIS_APP_VERSION}-setup.exe"
  VERBATIM)
add_custom_target(package-windows ALL DEPENDS "${VESKARO_INSTALLER}")
