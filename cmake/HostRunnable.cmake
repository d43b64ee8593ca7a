# veskaro_host_runnable(<out-var> <target>)
#
# A command line the build host can start for a test program: the program itself, or in a cross
# build a small generated script that runs it through the emulator (Wine), for tools that start
# the program themselves (the differential tests' node scripts).
function(veskaro_host_runnable out_var target)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${out_var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    return()
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/run-${target}.sh")
  file(GENERATE OUTPUT "${script}"
       CONTENT "#!/bin/sh\nexec '${CMAKE_CROSSCOMPILING_EMULATOR}' '$<TARGET_FILE:${target}>' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(${out_var} "${script}" PARENT_SCOPE)
endfunction()

# veskaro_add_gtest(<target> [PREFIX <prefix>])
#
# Registers a GoogleTest program with ctest: each test case on its own natively (label unit); under
# an emulator the whole program as one test, since every start of the emulator costs a second.
function(veskaro_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX" "")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    add_test(NAME ${arg_PREFIX}${target} COMMAND ${target})
    set_tests_properties(${arg_PREFIX}${target} PROPERTIES LABELS windows
                         FIXTURES_REQUIRED veskaro_wine)
  else()
    # Listing the cases starts the program once; a loaded machine can take more than the
    # default 5 s for that.
    gtest_discover_tests(${target} TEST_PREFIX "${arg_PREFIX}" DISCOVERY_MODE PRE_TEST
                         DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
  endif()
endfunction()
