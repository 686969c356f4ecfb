// The backups listing's limit: the file calls that listing one folder of
// backups must make, and nothing else. The folder is enumerated once; each
// file in it is opened and its head (64 KiB, as much as the listing reads)
// read in one call. No parsing, no sorting, no listing.
//
//   backups_limit.exe FOLDER
//
// Exit status 0 when every file's head was read, 1 otherwise; the number
// of files read is written to the standard output as "files N", so that a
// run that read nothing is seen.
#include <windows.h>

#include <stdio.h>

#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 1;
    std::wstring folder = argv[1];
    WIN32_FIND_DATAW found;
    HANDLE search =
        FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return 1;
    static BYTE head[64 * 1024];
    unsigned long files = 0;
    bool ok = true;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        HANDLE file = CreateFileW((folder + L"\\" + found.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            ok = false;
            continue;
        }
        DWORD got = 0;
        ok = ReadFile(file, head, sizeof head, &got, nullptr) && ok;
        CloseHandle(file);
        ++files;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    printf("files %lu\n", files);
    return ok ? 0 : 1;
}
