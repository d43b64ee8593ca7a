# Cross-compiling the Windows program on Linux with mingw-w64 (posix thread model, so that
# std::thread and std::mutex exist). Tests run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VESKARO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VESKARO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESKARO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VESKARO_MINGW_TRIPLE}-windres)
set(CMAKE_STRIP ${VESKARO_MINGW_TRIPLE}-strip)

set(CMAKE_FIND_ROOT_PATH /usr/${VESKARO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The host's header-only JSON library serves the target through a package of its own.
set(nlohmann_json_DIR "${CMAKE_CURRENT_LIST_DIR}/cross" CACHE PATH "")

# Only system DLLs at run time: the C++ runtime and winpthreads are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(VESKARO_WINE wine)
if(VESKARO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tools/windows/wine-run.sh")
endif()
