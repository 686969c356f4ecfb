// The one status type of the core and the hosts: a Win32 error code, as
// the registry calls and the file calls return it, each code named here
// under its Win32 name and number.
#pragma once

#include <cstdint>

using Status = std::int32_t;

#ifndef ERROR_SUCCESS  // <winerror.h> defines them all
inline constexpr Status ERROR_SUCCESS = 0;
inline constexpr Status ERROR_FILE_NOT_FOUND = 2;
inline constexpr Status ERROR_PATH_NOT_FOUND = 3;
inline constexpr Status ERROR_ACCESS_DENIED = 5;
inline constexpr Status ERROR_INVALID_HANDLE = 6;
inline constexpr Status ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr Status ERROR_OUTOFMEMORY = 14;
inline constexpr Status ERROR_CRC = 23;
inline constexpr Status ERROR_GEN_FAILURE = 31;
inline constexpr Status ERROR_SHARING_VIOLATION = 32;
inline constexpr Status ERROR_NOT_SUPPORTED = 50;
inline constexpr Status ERROR_INVALID_PARAMETER = 87;
inline constexpr Status ERROR_DISK_FULL = 112;
inline constexpr Status ERROR_BAD_PATHNAME = 161;
inline constexpr Status ERROR_ALREADY_EXISTS = 183;
inline constexpr Status ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr Status ERROR_MORE_DATA = 234;
inline constexpr Status ERROR_NO_MORE_ITEMS = 259;
inline constexpr Status ERROR_STACK_OVERFLOW = 1001;
inline constexpr Status ERROR_REGISTRY_CORRUPT = 1015;
inline constexpr Status ERROR_KEY_DELETED = 1018;
#endif
