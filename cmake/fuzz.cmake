# The fuzz build: clang with libFuzzer over the core, with the sanitizers
# of the native build. Each tests/fuzz/*_fuzz.cpp is a target; CTest runs
# each one for KELVARIN_FUZZ_SECONDS from its seed corpus, with new inputs
# and any finding kept in the build tree.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KELVARIN_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
endif()
set(KELVARIN_FUZZ_SECONDS 5 CACHE STRING "How long CTest runs each fuzz target")

target_compile_options(kelvarin_core PRIVATE -fsanitize=fuzzer-no-link)

enable_testing()
file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
foreach(source ${FUZZ_SOURCES})
    get_filename_component(target ${source} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" corpus ${target})
    add_executable(${target} ${source})
    # Only the core is instrumented for coverage: the harness's own
    # branches would only draw the fuzzer away from the code under test.
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE kelvarin_core)

    set(work ${CMAKE_BINARY_DIR}/fuzz/${corpus})
    file(MAKE_DIRECTORY ${work}/corpus ${work}/findings)
    set(options -max_total_time=${KELVARIN_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                -artifact_prefix=${work}/findings/)
    if(EXISTS ${CMAKE_SOURCE_DIR}/tests/fuzz/${corpus}.dict)
        list(APPEND options -dict=${CMAKE_SOURCE_DIR}/tests/fuzz/${corpus}.dict)
    endif()
    # New inputs go to the first directory, so the seeds stay as committed.
    add_test(NAME fuzz_${corpus}
             COMMAND ${target} ${options} ${work}/corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${corpus})
    math(EXPR limit "${KELVARIN_FUZZ_SECONDS} + 300")
    set_tests_properties(fuzz_${corpus} PROPERTIES TIMEOUT ${limit})
endforeach()
