#include "app/host.h"

#include <windows.h>

#include <shlobj.h>

WindowsVersion query_windows_version()
{
    // RtlGetVersion reports the real version, whatever the manifest says.
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        auto rtl_get_version =
            reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
        if (rtl_get_version)
            rtl_get_version(&info);
    }
    return WindowsVersion{info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
}

bool is_administrator()
{
    BOOL member = FALSE;
    SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                  0, &administrators))
        return false;
    if (!CheckTokenMembership(nullptr, administrators, &member))
        member = FALSE;
    FreeSid(administrators);
    return member != FALSE;
}

// shell32 is loaded here, from System32 only, rather than imported: most
// runs change nothing, and shell32 brings user32 and gdi32 with it, which
// cost every run of the search time (and under Wine rewrite its font keys).
void notify_association_change()
{
    HMODULE shell32 = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shell32)
        return;
    using ChangeNotifyFn = void(WINAPI*)(LONG, UINT, LPCVOID, LPCVOID);
    auto change_notify =
        reinterpret_cast<ChangeNotifyFn>(reinterpret_cast<void*>(GetProcAddress(shell32, "SHChangeNotify")));
    if (change_notify)
        change_notify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    FreeLibrary(shell32);
}
