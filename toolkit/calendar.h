#pragma once
// Today's local date and the user's short date format.
//
// A short date pattern is written in these letters, in either case:
//   d      day without leading zero     dd     day in two digits
//   ddd    abbreviated day name         dddd+  full day name
//   m      month without leading zero   mm     month in two digits
//   mmm    abbreviated month name       mmmm+  full month name
//   y, yy  last two digits of the year  yyy+   year in four digits
//          (a year before 1 takes a minus sign in front of either)
//   /      the date separator
//   text between single or double quotes is copied without the quotes;
//   every other character, letters included, is copied unchanged.
//
// Where the format comes from: on Windows, the user's Region settings, their
// pattern used as written (toolkit/locale_settings_win.h), read at start,
// whenever Qt announces a locale change and whenever the system announces a
// change of settings (the window listens). Elsewhere, the short date format
// of Qt's system locale, which on Linux is chosen by LC_ALL, then LC_TIME,
// then LANG, from Qt's built-in locale data (no generated glibc locale is
// needed). Qt's pattern letters are mapped on reading:
//   Qt d dd ddd dddd   -> d dd ddd dddd        Qt M MM MMM MMMM -> m mm mmm mmmm
//   Qt yy yyyy          -> yy yyyy             Qt 'text', ''    -> quoted text, a quote
//   Qt literal m, D, Y, lone y (and the like) -> quoted, so they stay literal
//   every other character                      -> copied
// Runs longer than Qt reads at once are split the way Qt splits them (dddddd
// is dddd then dd). The separator is the first punctuation character outside
// quotes in the pattern ("." for dd.MM.yyyy); Qt's patterns carry their
// separators literally, so it matters only for a pattern written with "/".
// A locale with no pattern gives "m/d/yy" and a pattern with no separator "/".
// Both are read at start and again whenever Qt announces a locale change.
// The time zone (TZ, else the system's zone) is looked at again whenever the
// clock's second moves on, so a change of TZ or of the system's zone counts
// within a second; toolkit/zone_rules.h says which file is looked at then and
// when the rules are read.
// Names of days and months come from that same locale.

#include "toolkit/zone_rules.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <ctime>
#include <functional>
#include <limits>
#include <optional>

namespace tk {

struct ShortDateFormat {
    QString pattern = QStringLiteral("m/d/yy");
    QString separator = QStringLiteral("/");
    QLocale names = QLocale::c(); // day and month names
};

inline constexpr qsizetype kWholeShortDate = std::numeric_limits<qsizetype>::max();

// The date rendered by a short date pattern, with the rules above: its first
// `limit` characters, exactly as the whole rendering begins (a quoted text, a
// name or a separator cut where the limit falls). Nothing past the limit is
// rendered, however long the pattern or the separator.
[[nodiscard]] QString formatShortDate(const QDate& date, const ShortDateFormat& format,
                                      qsizetype limit = kWholeShortDate);

// The format read from a Qt locale, its pattern mapped to the letters above.
[[nodiscard]] ShortDateFormat shortDateFormatOf(const QLocale& locale);
[[nodiscard]] QString shortDatePatternFromQt(const QString& qtPattern);

// Today's date and its short date text, cheap enough to ask for many times a
// second: the clock is read on every call, but the local date is worked out
// again only when the clock's second has moved on (with the zone looked at
// afresh), and the text is rendered again only when the date differs from the
// one last rendered. A new reading of the locale settings forgets both.
class Calendar {
public:
    using Clock = std::function<QDate()>;
    using LocaleReader = std::function<ShortDateFormat()>;

    Calendar();

    // Today, from the local clock read afresh on every call.
    [[nodiscard]] QDate today() const;
    // Today in the user's short date format; the text stays valid until the
    // next call or reload.
    [[nodiscard]] const QString& todayAsShortDate() const;

    void reloadLocaleSettings();
    // Renders no more of the short date than its first `length` characters
    // (the whole of it until set), for a reader that looks no further:
    // todayAsShortDate then gives that beginning.
    void setShortDateLength(qsizetype length);

    // Seams for tests: a clock and a locale reader in place of the system's.
    void setClock(Clock clock);
    void setLocaleReader(LocaleReader reader);

private:
    struct ClockReading {
        std::time_t second;
        QDate date;
    };
    struct Rendering {
        QDate date;
        QString text;
    };

    [[nodiscard]] QDate systemToday() const;
    void forgetResults();

    Clock clock_;
    LocaleReader reader_;
    ShortDateFormat format_;
    qsizetype shortDateLength_ = kWholeShortDate;
    // What the last call found; valid until the locale settings are read again.
    mutable std::optional<ClockReading> lastReading_;
    mutable std::optional<Rendering> lastRendering_;
    mutable LocalZone zone_;
};

} // namespace tk
