# One warning policy for every target of ours: warnings on, and they fail the build.
add_library(veskaro_warnings INTERFACE)
if(MSVC)
  # The native Windows build: the compiler's own high level, also as errors.
  target_compile_options(veskaro_warnings INTERFACE /W4 /WX /permissive- /utf-8)
else()
  target_compile_options(veskaro_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Werror)
endif()
