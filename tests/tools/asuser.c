/*
 * asuser PROGRAM [ARGUMENTS]: runs a program as a user who is no
 * administrator, for the tests of the administrator gate.
 *
 * Under Wine every process is an administrator. asuser makes a restricted
 * copy of its own token in which the Administrators group is for deny only
 * (as in a prompt not run as administrator, CheckTokenMembership finds no
 * membership), starts the rest of its own command line, unchanged, with it,
 * and waits for it. The child inherits the standard handles.
 *
 * Exit status: the program's, or 120 usage, 121 a call failed (reported on
 * stderr). Like regdump it uses the Win32 API alone.
 */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

enum { EXIT_USAGE = 120, EXIT_FAILED = 121 };

static int fail(const char *what)
{
    fprintf(stderr, "asuser: %s failed with error %lu\n", what, (unsigned long)GetLastError());
    return EXIT_FAILED;
}

/* The command line after its first word, read as the C runtime reads argv[0]. */
static wchar_t *after_program_name(wchar_t *line)
{
    if (*line == L'"') {
        wchar_t *end = wcschr(line + 1, L'"');
        line = end ? end + 1 : line + wcslen(line);
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

int wmain(int argc, wchar_t **argv)
{
    (void)argv;
    if (argc < 2) {
        fprintf(stderr, "usage: asuser PROGRAM [ARGUMENTS]\n");
        return EXIT_USAGE;
    }
    HANDLE token, restricted;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token))
        return fail("OpenProcessToken");
    SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
    SID_AND_ATTRIBUTES administrators = {NULL, 0};
    if (!AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                  0, &administrators.Sid))
        return fail("AllocateAndInitializeSid");
    if (!CreateRestrictedToken(token, 0, 1, &administrators, 0, NULL, 0, NULL, &restricted))
        return fail("CreateRestrictedToken");
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessAsUserW(restricted, NULL, after_program_name(GetCommandLineW()), NULL, NULL, TRUE, 0, NULL, NULL,
                              &startup, &process))
        return fail("CreateProcessAsUserW");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = EXIT_FAILED;
    if (!GetExitCodeProcess(process.hProcess, &status))
        return fail("GetExitCodeProcess");
    return (int)status;
}
