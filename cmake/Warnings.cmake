# One warning policy for every target of ours: warnings on, and they fail the build.
add_library(veskaro_warnings INTERFACE)
target_compile_options(veskaro_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Werror)
