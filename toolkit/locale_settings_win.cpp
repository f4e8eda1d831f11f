#include "toolkit/locale_settings_win.h"

#include <QCoreApplication>

#include <windows.h>

#include <string>

namespace tk {
namespace {

// A string value of the current user's international settings; empty when
// it is missing or not a string.
QString internationalValue(const wchar_t* name)
{
    const wchar_t* const key = L"Control Panel\\International";
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return {};
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS)
        return {};
    text.resize(wcsnlen(text.c_str(), bytes / sizeof(wchar_t)));
    return QString::fromStdWString(text);
}

// A text item of the user's default locale; empty when it gives none.
QString userLocaleItem(LCTYPE item)
{
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, nullptr, 0);
    if (length <= 1)
        return {};
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, text.data(), length) <= 0)
        return {};
    text.resize(wcsnlen(text.c_str(), text.size()));
    return QString::fromStdWString(text);
}

const QString& firstGiven(const QString& first, const QString& second, const QString& otherwise)
{
    if (!first.isEmpty())
        return first;
    return second.isEmpty() ? otherwise : second;
}

} // namespace

RegionDateSettings readRegionDateSettings()
{
    // The registry comes first: Region settings write the user's values there
    // before they announce the change, and the locale functions may answer
    // from an older copy (Wine's take one per process at first use and never
    // read the registry again).
    return RegionDateSettings{
        .registryPattern = internationalValue(L"sShortDate"),
        .registrySeparator = internationalValue(L"sDate"),
        .localePattern = userLocaleItem(LOCALE_SSHORTDATE),
        .localeSeparator = userLocaleItem(LOCALE_SDATE),
    };
}

ShortDateFormat shortDateFormatFrom(const RegionDateSettings& settings, const QLocale& names)
{
    const ShortDateFormat fallback;
    ShortDateFormat format;
    format.pattern = firstGiven(settings.registryPattern, settings.localePattern, fallback.pattern);
    format.separator = firstGiven(settings.registrySeparator, settings.localeSeparator, fallback.separator);
    format.names = names;
    return format;
}

ShortDateFormat regionShortDateFormat()
{
    return shortDateFormatFrom(readRegionDateSettings(), QLocale::system());
}

SettingChangeFilter::SettingChangeFilter(std::function<void()> onChange)
    : onChange_(std::move(onChange))
{
    // The filter leaves the application's list by itself when destroyed.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installNativeEventFilter(this);
}

bool SettingChangeFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/)
{
    if (eventType == "windows_generic_MSG" && static_cast<const MSG*>(message)->message == WM_SETTINGCHANGE)
        onChange_();
    return false;
}

} // namespace tk
