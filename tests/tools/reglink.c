/*
 * reglink ROOT PATH TARGET: the tests' maker of registry links.
 *
 * Creates the key ROOT\PATH (ROOT is HKLM or HKCU, missing parents made) as
 * a link to TARGET, which is "HKLM\..." or "HKCU\..." and may lie below the
 * other root. The link's value "SymbolicLinkValue" (REG_LINK) holds the NT
 * path of the target without a terminator: \REGISTRY\MACHINE\... for HKLM,
 * \REGISTRY\USER\<the current user's SID>\... for HKCU. That NT path is
 * written to stdout as UTF-8, one line.
 *
 * Exit status: 0 made, 1 usage, 3 a call failed (reported on stderr). Like
 * regdump and regwrite it uses the Win32 API alone.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

enum { EXIT_MADE = 0, EXIT_USAGE = 1, EXIT_FAILED = 3 };

static void fail(const char *what, LONG status)
{
    fprintf(stderr, "reglink: %s failed with status %ld\n", what, (long)status);
    exit(EXIT_FAILED);
}

static void usage(void)
{
    fputs("usage: reglink HKLM|HKCU PATH HKLM|HKCU\\TARGET\n", stderr);
    exit(EXIT_USAGE);
}

static HKEY parse_root(const wchar_t *name, size_t length)
{
    if (length == 4 && _wcsnicmp(name, L"HKLM", 4) == 0)
        return HKEY_LOCAL_MACHINE;
    if (length == 4 && _wcsnicmp(name, L"HKCU", 4) == 0)
        return HKEY_CURRENT_USER;
    usage();
    return NULL;
}

/* \REGISTRY\USER\<SID> of the user this process runs as; LocalFree it. */
static wchar_t *user_root(void)
{
    HANDLE token;
    DWORD size = 0;
    TOKEN_USER *user;
    wchar_t *sid, *root;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        fail("OpenProcessToken", (LONG)GetLastError());
    GetTokenInformation(token, TokenUser, NULL, 0, &size);
    user = malloc(size ? size : 1);
    if (!user || !GetTokenInformation(token, TokenUser, user, size, &size))
        fail("GetTokenInformation", (LONG)GetLastError());
    if (!ConvertSidToStringSidW(user->User.Sid, &sid))
        fail("ConvertSidToStringSidW", (LONG)GetLastError());
    root = LocalAlloc(LMEM_FIXED, (wcslen(L"\\REGISTRY\\USER\\") + wcslen(sid) + 1) * sizeof(wchar_t));
    if (!root)
        fail("LocalAlloc", ERROR_OUTOFMEMORY);
    wcscpy(root, L"\\REGISTRY\\USER\\");
    wcscat(root, sid);
    LocalFree(sid);
    free(user);
    CloseHandle(token);
    return root;
}

/* The NT path of "HKLM\PATH" or "HKCU\PATH". */
static wchar_t *nt_path(const wchar_t *target)
{
    const wchar_t *separator = wcschr(target, L'\\');
    HKEY root = parse_root(target, separator ? (size_t)(separator - target) : wcslen(target));
    wchar_t *prefix = root == HKEY_LOCAL_MACHINE ? NULL : user_root();
    const wchar_t *start = prefix ? prefix : L"\\REGISTRY\\MACHINE";
    const wchar_t *rest = separator ? separator : L"";
    wchar_t *path = malloc((wcslen(start) + wcslen(rest) + 1) * sizeof(wchar_t));
    if (!path)
        fail("malloc", ERROR_OUTOFMEMORY);
    wcscpy(path, start);
    wcscat(path, rest);
    if (prefix)
        LocalFree(prefix);
    return path;
}

static void write_utf8_line(const wchar_t *text)
{
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    char *utf8 = malloc(bytes > 0 ? (size_t)bytes : 1);
    if (!utf8 || bytes <= 0 || !WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, bytes, NULL, NULL))
        fail("WideCharToMultiByte", (LONG)GetLastError());
    fputs(utf8, stdout);
    putchar('\n');
    free(utf8);
}

int wmain(int argc, wchar_t **argv)
{
    HKEY root, link;
    wchar_t *target;
    LONG status;
    if (argc != 4)
        usage();
    root = parse_root(argv[1], wcslen(argv[1]));
    target = nt_path(argv[3]);
    _setmode(_fileno(stdout), _O_BINARY);
    status = RegCreateKeyExW(root, argv[2], 0, NULL, REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS, NULL, &link, NULL);
    if (status != ERROR_SUCCESS)
        fail("RegCreateKeyExW", status);
    /* The registry wants the target without a terminator. */
    status = RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, (const BYTE *)target,
                            (DWORD)(wcslen(target) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS)
        fail("RegSetValueExW", status);
    RegCloseKey(link);
    write_utf8_line(target);
    free(target);
    return fflush(stdout) == 0 ? EXIT_MADE : EXIT_FAILED;
}
