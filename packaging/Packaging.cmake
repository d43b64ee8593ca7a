# The Linux package: what `cmake --install` puts where, and a Debian package of it through CPack.
# Names and version come from config/identity.hpp and config/site.hpp, read here so that
# no value is typed twice.

# How this build is shipped, recorded in the program (app:bundle_type): empty for a build-tree
# copy, "deb" for the Debian package (set by the `package` preset).
set(VESKARO_BUNDLE_TYPES "" deb)
set(VESKARO_BUNDLE_TYPE "" CACHE STRING "How this build is packaged: empty (not packaged) or deb")
if(NOT VESKARO_BUNDLE_TYPE IN_LIST VESKARO_BUNDLE_TYPES)
  message(FATAL_ERROR "VESKARO_BUNDLE_TYPE is '${VESKARO_BUNDLE_TYPE}'; expected empty or deb")
endif()
# Only the configuration record reads it (config/shell_configuration.cpp).
target_compile_definitions(veskaro_config PRIVATE VESKARO_BUNDLE_TYPE="${VESKARO_BUNDLE_TYPE}")

# veskaro_read_constant(<variable> <header> <NAME>): the text of `NAME = "...";` in a header.
function(veskaro_read_constant variable header name)
  file(STRINGS "${header}" lines ENCODING UTF-8 REGEX "constexpr std::string_view ${name} = \"")
  if(NOT lines MATCHES "${name} = \"([^\"]*)\"")
    message(FATAL_ERROR "${header} defines no ${name}")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# Windows gets an installer of its own (packaging/windows).
if(VESKARO_BACKEND STREQUAL "win32")
  include("${CMAKE_CURRENT_LIST_DIR}/windows/Installer.cmake")
endif()
if(NOT VESKARO_BACKEND STREQUAL "gtk")
  return()
endif()

set(_identity "${CMAKE_SOURCE_DIR}/config/identity.hpp")
veskaro_read_constant(VESKARO_PRODUCT_NAME "${_identity}" PRODUCT_NAME)
veskaro_read_constant(VESKARO_APP_VERSION "${_identity}" APP_VERSION)
veskaro_read_constant(VESKARO_APP_IDENTIFIER "${_identity}" APP_IDENTIFIER)
veskaro_read_constant(VESKARO_PACKAGE_NAME "${_identity}" PACKAGE_NAME)
veskaro_read_constant(VESKARO_PACKAGE_DESCRIPTION "${_identity}" PACKAGE_DESCRIPTION)
veskaro_read_constant(VESKARO_SITE_URL "${CMAKE_SOURCE_DIR}/config/site.hpp" SITE_URL)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_identity}"
                                                                "${CMAKE_SOURCE_DIR}/config/site.hpp")

# When the release named by APP_VERSION was made (seconds since 1970, UTC), written into the
# metainfo and the package's changelog in their own formats.
set(VESKARO_RELEASE_EPOCH 1797120000)
set(_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${VESKARO_RELEASE_EPOCH})
string(TIMESTAMP VESKARO_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VESKARO_RELEASE_YEAR "%Y" UTC)
string(TIMESTAMP VESKARO_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${_saved_epoch}")
# Who answers for the package; Debian requires a name and an address.
set(VESKARO_PACKAGE_MAINTAINER "${VESKARO_PRODUCT_NAME} <desktop@veskaro.ru>"
    CACHE STRING "The Debian package's Maintainer field")

include(GNUInstallDirs)
set(_generated "${CMAKE_BINARY_DIR}/packaging")
set(VESKARO_DESKTOP_FILE "${_generated}/${VESKARO_APP_IDENTIFIER}.desktop")
set(VESKARO_METAINFO_FILE "${_generated}/${VESKARO_APP_IDENTIFIER}.metainfo.xml")
configure_file("${CMAKE_CURRENT_LIST_DIR}/ru.veskaro.desktop.desktop.in" "${VESKARO_DESKTOP_FILE}" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/ru.veskaro.desktop.metainfo.xml.in" "${VESKARO_METAINFO_FILE}" @ONLY)

# Debian's changelog and copyright files, compressed the way dpkg expects (no name, no time).
configure_file("${CMAKE_CURRENT_LIST_DIR}/changelog.in" "${_generated}/changelog" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/copyright.in" "${_generated}/copyright" @ONLY)
string(TOUPPER "${VESKARO_PACKAGE_NAME}" VESKARO_PACKAGE_NAME_UPPER)
set(_manual "${VESKARO_PACKAGE_NAME}.1")
configure_file("${CMAKE_CURRENT_LIST_DIR}/veskaro-desktop.1.in" "${_generated}/${_manual}" @ONLY)
foreach(doc changelog ${_manual})
  add_custom_command(
    OUTPUT "${_generated}/${doc}.gz"
    COMMAND gzip -9 -n -c "${_generated}/${doc}" > "${_generated}/${doc}.gz"
    DEPENDS "${_generated}/${doc}" VERBATIM)
endforeach()
add_custom_target(veskaro_package_docs ALL DEPENDS "${_generated}/changelog.gz" "${_generated}/${_manual}.gz")

install(TARGETS veskaro-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The toolkit's backend, which the program loads from this place relative to its own.
if(VESKARO_BACKEND_AS_MODULE)
  install(TARGETS veskaro-backend-gtk LIBRARY DESTINATION ${VESKARO_BACKEND_MODULE_INSTALL_DIR})
  # Beside it, what each web process loads for WebKit's words in Russian, and their catalogue.
  set(_web_process_install_dir "${VESKARO_BACKEND_MODULE_INSTALL_DIR}/${VESKARO_WEB_PROCESS_FOLDER}")
  install(TARGETS veskaro-web-process-words LIBRARY DESTINATION ${_web_process_install_dir})
  get_filename_component(_catalogue_install_dir
                         "${_web_process_install_dir}/${VESKARO_WEB_PROCESS_CATALOGUE_RELATIVE}" DIRECTORY)
  install(FILES "${VESKARO_WEB_PROCESS_CATALOGUE}" DESTINATION ${_catalogue_install_dir})
endif()
install(FILES "${VESKARO_DESKTOP_FILE}" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${VESKARO_METAINFO_FILE}" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Every icon size we draw, under the theme's name for the application.
set(_icons "${CMAKE_SOURCE_DIR}/resources/icons")
# The small sizes are for menus and panels whose icon loader reads no SVG.
foreach(pair "16x16.png:16x16" "24x24.png:24x24" "32x32.png:32x32" "48x48.png:48x48"
        "64x64.png:64x64" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 file)
  list(GET pair 1 size)
  install(FILES "${_icons}/${file}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${VESKARO_APP_IDENTIFIER}.png)
endforeach()
install(FILES "${_icons}/icon.svg" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${VESKARO_APP_IDENTIFIER}.svg)
install(FILES "${_generated}/changelog.gz" "${_generated}/copyright"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VESKARO_PACKAGE_NAME})
install(FILES "${_generated}/${_manual}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${VESKARO_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${VESKARO_APP_VERSION}")
set(CPACK_PACKAGE_VENDOR "${VESKARO_PRODUCT_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VESKARO_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${VESKARO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VESKARO_SITE_URL}/")
# The synopsis is the summary above; this is the text under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "${VESKARO_PRODUCT_NAME} открывает сайт ${VESKARO_PRODUCT_NAME} в собственном окне.")
# Depends: the exact shared libraries the program links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The spelling dictionaries the web view checks typed text with: Russian and English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-ru, hunspell-en-us")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
