# The native benchmark of the tool's own work per registry item (Google
# Benchmark). Built when the library is installed; never part of CTest.
find_package(benchmark QUIET)
if(benchmark_FOUND)
    add_executable(kelvarin_native_bench ${CMAKE_SOURCE_DIR}/bench/native_bench.cpp)
    target_link_libraries(kelvarin_native_bench PRIVATE kelvarin_core benchmark::benchmark)
else()
    message(STATUS "Google Benchmark not found: kelvarin_native_bench is not built")
endif()
