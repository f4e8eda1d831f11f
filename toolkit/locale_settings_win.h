#pragma once
// Windows: the user's short date format from the Region settings, and the
// system's announcement that settings have changed.
//
// The pattern is Windows' own (d dd ddd dddd, M MM MMM MMMM, y yy yyyy,
// 'quoted text'): these are already the letters of the short date rules
// (calendar.h), so it is used as written, with "/" standing for the separator.

#include "toolkit/calendar.h"

#include <QAbstractNativeEventFilter>
#include <QString>

#include <functional>

namespace tk {

// What the system holds; a value it lacks, or holds empty, is empty here.
struct RegionDateSettings {
    QString registryPattern; // HKCU\Control Panel\International, sShortDate
    QString registrySeparator; // the same key, sDate
    QString localePattern; // the user's default locale, LOCALE_SSHORTDATE
    QString localeSeparator; // the same locale, LOCALE_SDATE
};

// The settings as they stand now, read afresh.
[[nodiscard]] RegionDateSettings readRegionDateSettings();

// The format those settings give: the registry's values first, then the
// locale's, then "m/d/yy" and "/". Day and month names come from `names`.
[[nodiscard]] ShortDateFormat shortDateFormatFrom(const RegionDateSettings& settings, const QLocale& names);

// The format of the current user's Region settings, names from the system locale.
[[nodiscard]] ShortDateFormat regionShortDateFormat();

// Calls `onChange` whenever one of the application's windows hears
// WM_SETTINGCHANGE, whatever setting it names; the message goes on to Qt.
// Installed on the application while it lives.
class SettingChangeFilter : public QAbstractNativeEventFilter {
public:
    explicit SettingChangeFilter(std::function<void()> onChange);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> onChange_;
};

} // namespace tk
