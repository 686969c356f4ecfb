# Windows build (MinGW cross build): kelvarin.exe, and the programs the
# end-to-end tests run under Wine: registry_probe.exe, regdump.exe,
# regwrite.exe, reglink.exe, regdeny.exe and asuser.exe.
enable_language(RC)

if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

add_compile_options(-Wall -Wextra -Wshadow)
if(KELVARIN_WERROR)
    add_compile_options(-Werror)
endif()
add_compile_definitions(UNICODE _UNICODE NOMINMAX)
# Static runtime and winpthread: the exe imports only Windows DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)

set(KELVARIN_ENTRY ${CMAKE_SOURCE_DIR}/app/main_win32.cpp)
set(WIN32_LIBRARY_SOURCES ${WIN32_SOURCES})
list(REMOVE_ITEM WIN32_LIBRARY_SOURCES ${KELVARIN_ENTRY})
file(GLOB WIN32_RESOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/*.rc)
# windres reports no dependencies on the files a resource embeds.
set_source_files_properties(${WIN32_RESOURCES} PROPERTIES OBJECT_DEPENDS
    "${KELVARIN_GENERATED_DIR}/app/kelvarin.manifest;${CMAKE_SOURCE_DIR}/app/icon/kelvarin.ico")

add_library(kelvarin_core STATIC ${CORE_SOURCES} ${WIN32_LIBRARY_SOURCES})
target_include_directories(kelvarin_core PUBLIC ${CMAKE_SOURCE_DIR} ${KELVARIN_GENERATED_DIR})
target_link_libraries(kelvarin_core PUBLIC advapi32)

# The entry point is wmain. Terminal-server aware: on a Remote Desktop
# Session Host in install mode Windows would otherwise copy its HKCU
# writes into the shadow key that every user's profile is filled from.
add_executable(kelvarin ${KELVARIN_ENTRY} ${WIN32_RESOURCES})
target_compile_options(kelvarin PRIVATE -municode)
target_link_options(kelvarin PRIVATE -municode -Wl,--tsaware)
target_link_libraries(kelvarin PRIVATE kelvarin_core)

# The registry probe has its own main and runs the checks of the native one.
add_executable(registry_probe ${CMAKE_SOURCE_DIR}/tests/probe/registry_probe.cpp
                              ${CMAKE_SOURCE_DIR}/tests/probe/probe_host_win32.cpp)
target_link_libraries(registry_probe PRIVATE kelvarin_core)
add_executable(held_file_probe ${CMAKE_SOURCE_DIR}/tests/probe/held_file_probe.cpp)
target_link_libraries(held_file_probe PRIVATE kelvarin_core)

# The tests' exact reader and writer, their link maker and their key lock:
# Win32 API only, none of the project's code.
add_executable(regdump ${CMAKE_SOURCE_DIR}/tests/tools/regdump.c)
target_compile_options(regdump PRIVATE -municode)
target_link_options(regdump PRIVATE -municode)
target_link_libraries(regdump PRIVATE advapi32)
add_executable(regwrite ${CMAKE_SOURCE_DIR}/tests/tools/regwrite.c)
target_link_libraries(regwrite PRIVATE advapi32)
add_executable(reglink ${CMAKE_SOURCE_DIR}/tests/tools/reglink.c)
target_compile_options(reglink PRIVATE -municode)
target_link_options(reglink PRIVATE -municode)
target_link_libraries(reglink PRIVATE advapi32)
# Denies DELETE on a key, as TrustedInstaller's keys are.
add_executable(regdeny ${CMAKE_SOURCE_DIR}/tests/tools/regdeny.c)
target_compile_options(regdeny PRIVATE -municode)
target_link_options(regdeny PRIVATE -municode)
target_link_libraries(regdeny PRIVATE advapi32)
# Runs a program without administrator rights, which Wine otherwise gives all.
add_executable(asuser ${CMAKE_SOURCE_DIR}/tests/tools/asuser.c)
target_compile_options(asuser PRIVATE -municode)
target_link_options(asuser PRIVATE -municode)
target_link_libraries(asuser PRIVATE advapi32)

# End-to-end suites: every tests/e2e/test_*.py, each in its own Wine prefix
# copied from one template that the fixture makes once per test run. Two
# legs, each with its own template: a 32-bit prefix (e2e_*) and a 64-bit one
# (e2e64_*, KELVARIN_WOW64=1), where the same 32-bit exe runs under WOW64 as
# on 64-bit Windows, the usual host. test_wow64_*.py is about WOW64 and runs
# in the 64-bit leg only.
enable_testing()
# Debian's interpreter sees Debian's Python packages (pefile), whatever
# other interpreter comes first on PATH.
if(EXISTS /usr/bin/python3 AND NOT Python3_EXECUTABLE)
    set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(E2E_DIR ${CMAKE_SOURCE_DIR}/tests/e2e)
file(GLOB E2E_SUITES CONFIGURE_DEPENDS ${E2E_DIR}/test_*.py)
foreach(leg e2e e2e64)
    if(leg STREQUAL e2e64)
        set(leg_environment KELVARIN_WOW64=set:1)
    else()
        set(leg_environment KELVARIN_WOW64=unset:)
    endif()
    add_test(NAME ${leg}_wine_template
             COMMAND ${Python3_EXECUTABLE} ${E2E_DIR}/harness.py make-template ${CMAKE_BINARY_DIR})
    set_tests_properties(${leg}_wine_template PROPERTIES FIXTURES_SETUP ${leg}_template TIMEOUT 300
                         ENVIRONMENT_MODIFICATION ${leg_environment})
    foreach(suite_file ${E2E_SUITES})
        get_filename_component(suite ${suite_file} NAME_WE)
        if(leg STREQUAL e2e AND suite MATCHES "^test_wow64_")
            continue()
        endif()
        string(REGEX REPLACE "^test_" "${leg}_" test_name ${suite})
        add_test(NAME ${test_name} COMMAND ${Python3_EXECUTABLE} ${suite_file} ${CMAKE_BINARY_DIR})
        set_tests_properties(${test_name} PROPERTIES FIXTURES_REQUIRED ${leg}_template TIMEOUT 600
                             ENVIRONMENT_MODIFICATION ${leg_environment})
    endforeach()
endforeach()

# Compiled only: the registry interface and <windows.h> in either order.
add_library(include_order_check OBJECT ${CMAKE_SOURCE_DIR}/tests/compile/registry_first_win32.cpp
                                       ${CMAKE_SOURCE_DIR}/tests/compile/windows_first_win32.cpp)
target_include_directories(include_order_check PRIVATE ${CMAKE_SOURCE_DIR})

# The benchmark's limit probes (bench/): Win32 API only, none of the
# project's code; bench/run builds them with the Release cross build.
foreach(probe search_limit tree_limit show_limit check_limit extension_limit backups_limit)
    add_executable(${probe} ${CMAKE_SOURCE_DIR}/bench/${probe}.cpp)
    target_compile_options(${probe} PRIVATE -municode)
    target_link_options(${probe} PRIVATE -municode)
    target_link_libraries(${probe} PRIVATE advapi32)
endforeach()
