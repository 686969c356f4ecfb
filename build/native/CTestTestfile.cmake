# CMake generated Testfile for 
# Source directory: /work/main
# Build directory: /work/main/build/native
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/main/build/native/kelvarin_unit_tests[1]_include.cmake")
add_test([=[registry_probe_memory]=] "/work/main/build/native/registry_probe")
set_tests_properties([=[registry_probe_memory]=] PROPERTIES  _BACKTRACE_TRIPLES "/work/main/cmake/native.cmake;24;add_test;/work/main/cmake/native.cmake;0;;/work/main/CMakeLists.txt;26;include;/work/main/CMakeLists.txt;0;")
