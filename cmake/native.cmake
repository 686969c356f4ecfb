# Native Linux build: the core over the in-memory registry, unit tests with
# AddressSanitizer and UndefinedBehaviorSanitizer.
option(KELVARIN_SANITIZE "Build with ASan and UBSan" ON)
if(KELVARIN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
if(KELVARIN_WERROR)
    add_compile_options(-Werror)
endif()

add_library(kelvarin_core STATIC ${CORE_SOURCES} ${NATIVE_SOURCES})
target_include_directories(kelvarin_core PUBLIC ${CMAKE_SOURCE_DIR} ${KELVARIN_GENERATED_DIR})

# The fuzz build (clang, -DKELVARIN_FUZZ=ON) makes the fuzz targets alone.
if(KELVARIN_FUZZ)
    include(${CMAKE_SOURCE_DIR}/cmake/fuzz.cmake)
    return()
endif()

enable_testing()
find_package(GTest REQUIRED)
file(GLOB UNIT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
add_executable(kelvarin_unit_tests ${UNIT_TEST_SOURCES})
target_link_libraries(kelvarin_unit_tests PRIVATE kelvarin_core GTest::gtest GTest::gtest_main)
# Faults are written with only the fields a case needs; the rest default.
target_compile_options(kelvarin_unit_tests PRIVATE -Wno-missing-field-initializers)
include(GoogleTest)
gtest_discover_tests(kelvarin_unit_tests DISCOVERY_TIMEOUT 60)

# The registry probe: the same checks run here and under Wine.
add_executable(registry_probe ${CMAKE_SOURCE_DIR}/tests/probe/registry_probe.cpp
                              ${CMAKE_SOURCE_DIR}/tests/probe/probe_host_memory.cpp)
target_link_libraries(registry_probe PRIVATE kelvarin_core)
add_test(NAME registry_probe_memory COMMAND registry_probe)
# The held backup's host contract: the same checks here and under Wine.
add_executable(held_file_probe ${CMAKE_SOURCE_DIR}/tests/probe/held_file_probe.cpp)
target_link_libraries(held_file_probe PRIVATE kelvarin_core)
add_test(NAME held_file_probe_native COMMAND held_file_probe)
include(${CMAKE_SOURCE_DIR}/bench/native.cmake)
