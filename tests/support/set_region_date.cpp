// set_region_date SHORT_DATE SEPARATOR: what the Region settings do when the
// user picks a short date format. Writes sShortDate and sDate of the current
// user's HKCU\Control Panel\International, then announces the change to every
// top-level window (WM_SETTINGCHANGE "intl"). Exit status 0 when both values
// were written and the announcement was sent.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

bool writeInternational(const wchar_t* name, const std::wstring& value)
{
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\International", name, REG_SZ, value.c_str(), bytes)
        == ERROR_SUCCESS;
}

bool announceChange()
{
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"), SMTO_ABORTIFHUNG,
                               5000, &answer)
        != 0;
}

} // namespace

int main()
{
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == nullptr || count != 3) {
        std::fputs("usage: set_region_date SHORT_DATE SEPARATOR\n", stderr);
        return 2;
    }
    const std::wstring shortDate = args[1];
    const std::wstring separator = args[2];
    LocalFree(args);
    if (!writeInternational(L"sShortDate", shortDate) || !writeInternational(L"sDate", separator)) {
        std::fputs("set_region_date: the values could not be written\n", stderr);
        return 1;
    }
    if (!announceChange()) {
        std::fputs("set_region_date: the change could not be announced\n", stderr);
        return 1;
    }
    return 0;
}
