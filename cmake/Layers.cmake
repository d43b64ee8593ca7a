# veskaro_add_layer(<target> <folder> [DEPENDS <lower layers and libraries>...])
#
# Each of the program's folders is one static library whose include root holds that folder
# alone. A layer sees its own folder and those of the layers it links, never one above it, so an
# upward include fails to build instead of slipping in.
function(veskaro_add_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDS")
  set(root "${CMAKE_BINARY_DIR}/include-roots/${folder}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  add_library(${target} STATIC)
  target_include_directories(${target} PUBLIC "${root}")
  target_link_libraries(${target} PUBLIC ${arg_DEPENDS} PRIVATE veskaro_warnings)
endfunction()

# veskaro_link_program(<target> <shell flavour>)
#
# Links a program with every layer and one shell flavour. The shell comes after the layers:
# each of them calls into it, and a static library must follow its callers on the link line.
function(veskaro_link_program target shell)
  target_link_libraries(${target} PRIVATE veskaro_app veskaro_window veskaro_policy veskaro_config
                                          ${shell} veskaro_warnings)
endfunction()
