// The short date format: tk::formatShortDate against a second reading of the
// pattern rules in calendar.h, and tk::shortDatePatternFromQt against Qt.
//
// Input layout:
//   byte 0     mode: bit 0 picks how the pattern is made, bit 1 what is checked
//                bit 0 = 0  the pattern bytes as little-endian UTF-16 units
//                bit 0 = 1  each pattern byte picks a token of kAlphabet
//                bit 1 = 0  formatShortDate(pattern) against the model below
//                bit 1 = 1  formatShortDate(shortDatePatternFromQt(pattern))
//                           against QLocale(en_US).toString(date, pattern)
//   bytes 1-2  the year, little-endian, modulo 19998: -9999 .. -1, 1 .. 9999
//   byte 3     the month (modulo 12); byte 4 the day (modulo the month's days)
//   byte 5     bits 0-2 the separator, bits 3-4 the locale of the names
//   the rest   the pattern
// Missing bytes read as 0. Every rendering must also stay within
// 40 characters a pattern character plus 64, and a rendering cut at a limit
// must be the whole rendering's beginning.

#include "toolkit/calendar.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::size_t left() const { return at < size ? size - at : 0; }
};

// Tokens for the alphabet mode: our field letters and Qt's in both cases,
// runs of them, quotes, separators, time letters Qt knows, digits, Cyrillic,
// characters whose case mapping is unusual, a surrogate pair and U+0000.
const std::array<QString, 32> kAlphabet{
    QStringLiteral("d"),          QStringLiteral("D"),   QStringLiteral("m"),      QStringLiteral("M"),
    QStringLiteral("y"),          QStringLiteral("Y"),   QStringLiteral("/"),      QStringLiteral("'"),
    QStringLiteral("\""),         QStringLiteral("."),   QStringLiteral("-"),      QStringLiteral(" "),
    QStringLiteral("dd"),         QStringLiteral("MM"),  QStringLiteral("yyyy"),   QStringLiteral("''"),
    QStringLiteral("a"),          QStringLiteral("h"),   QStringLiteral("t"),      QStringLiteral("AP"),
    QStringLiteral("0"),          QStringLiteral("5"),   QStringLiteral("9"),      QStringLiteral("д"),
    QStringLiteral("М"),          QStringLiteral("г."),  QStringLiteral("\u0130"), QStringLiteral("\u212A"),
    QStringLiteral("\U0001D41D"), QString(QChar(u'\0')), QStringLiteral(","),      QStringLiteral(":"),
};

const std::array<QString, 6> kSeparators{
    QStringLiteral("/"), QStringLiteral("."), QStringLiteral("-"), QString(), QStringLiteral(". "), QStringLiteral("г"),
};

QLocale namesLocale(int choice)
{
    switch (choice % 3) {
    case 0: return QLocale::c();
    case 1: return QLocale(QLocale::English, QLocale::UnitedStates);
    default: return QLocale(QLocale::Russian, QLocale::Russia);
    }
}

QDate readDate(Reader& in)
{
    const int lo = in.byte();
    const int hi = in.byte();
    const int index = (lo | hi << 8) % 19998;
    const int year = index < 9999 ? index - 9999 : index - 9998; // there is no year 0
    const int month = in.byte() % 12 + 1;
    const int day = in.byte() % QDate(year, month, 1).daysInMonth() + 1;
    return QDate(year, month, day);
}

QString readPattern(Reader& in, bool fromAlphabet)
{
    QString pattern;
    if (fromAlphabet) {
        while (in.left() > 0)
            pattern += kAlphabet[in.byte() % kAlphabet.size()];
        return pattern;
    }
    while (in.left() >= 2) {
        const int lo = in.byte();
        const int hi = in.byte();
        pattern += QChar(static_cast<char16_t>(lo | hi << 8));
    }
    return pattern;
}

// ---------------------------------------------------------------------------
// The model: the rules read again from calendar.h, on plain code units,
// with numbers written by snprintf.

std::string padded(int value, int width)
{
    std::array<char, 16> buf{};
    std::snprintf(buf.data(), buf.size(), "%0*d", width, value);
    return buf.data();
}

bool isFieldLetter(char16_t c)
{
    return c == u'd' || c == u'D' || c == u'm' || c == u'M' || c == u'y' || c == u'Y';
}

char16_t lowered(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

struct ModelResult {
    QString text;
    bool decided = true; // false where the rules do not say what to render
};

ModelResult model(const QDate& date, const QString& pattern, const QString& separator, const QLocale& names)
{
    ModelResult r;
    const std::u16string p = pattern.toStdU16String();
    const std::size_t n = p.size();
    std::size_t i = 0;
    while (i < n) {
        const char16_t c = p[i];
        if (c == u'\'' || c == u'"') { // quoted text, to the same quote or the end
            std::size_t j = i + 1;
            while (j < n && p[j] != c)
                r.text += QChar(p[j++]);
            i = j < n ? j + 1 : n;
        } else if (c == u'/') {
            r.text += separator;
            ++i;
        } else if (!isFieldLetter(c)) {
            r.text += QChar(c);
            ++i;
        } else {
            const char16_t letter = lowered(c);
            std::size_t run = 0;
            while (i + run < n && lowered(p[i + run]) == letter)
                ++run;
            i += run;
            if (letter == u'd' || letter == u'm') {
                const bool day = letter == u'd';
                const int number = day ? date.day() : date.month();
                if (run <= 2) {
                    r.text += QString::fromStdString(padded(number, static_cast<int>(run)));
                } else {
                    const auto form = run == 3 ? QLocale::ShortFormat : QLocale::LongFormat;
                    r.text += day ? names.dayName(date.dayOfWeek(), form) : names.monthName(number, form);
                }
            } else if (run <= 2) {
                // "The last two digits of the year": a negative year is not covered.
                if (date.year() < 0)
                    r.decided = false;
                r.text += QString::fromStdString(padded(date.year() % 100, 2));
            } else {
                const int year = date.year();
                r.text += QString::fromStdString((year < 0 ? "-" : "") + padded(year < 0 ? -year : year, 4));
            }
        }
    }
    return r;
}

// ---------------------------------------------------------------------------

void dumpUnits(const char* what, const QString& text)
{
    std::fprintf(stderr, "  %s (%lld units):", what, static_cast<long long>(text.size()));
    for (const QChar c : text)
        std::fprintf(stderr, " %04X", static_cast<unsigned>(c.unicode()));
    std::fprintf(stderr, "\n  %s as UTF-8: \"%s\"\n", what, text.toUtf8().constData());
}

[[noreturn]] void report(const char* what, const QDate& date, const QString& pattern, const QString& separator,
                         const QString& got, const QString& want)
{
    std::fprintf(stderr, "MISMATCH (%s)\n  date %d-%02d-%02d, separator \"%s\"\n", what, date.year(), date.month(),
                 date.day(), separator.toUtf8().constData());
    dumpUnits("pattern", pattern);
    dumpUnits("got", got);
    dumpUnits("want", want);
    std::abort();
}

void checkBounded(const char* what, const QDate& date, const QString& pattern, const QString& separator,
                  const QString& out)
{
    if (out.size() > 40 * pattern.size() + 64)
        report(what, date, pattern, separator, out, QStringLiteral("(at most 40 per pattern character + 64)"));
}

// Cut anywhere (within it, at its end, past it, before it), the rendering is
// the beginning of the whole one.
void checkCuts(const QDate& date, const tk::ShortDateFormat& format, const QString& whole)
{
    for (const qsizetype limit : {qsizetype{-1}, qsizetype{0}, qsizetype{1}, qsizetype{9}, qsizetype{10},
                                  whole.size() / 2, whole.size() - 1, whole.size(), whole.size() + 1}) {
        const QString cut = tk::formatShortDate(date, format, limit);
        if (cut != whole.left(std::max<qsizetype>(limit, 0)))
            report("formatShortDate cut at a limit", date, format.pattern, format.separator, cut,
                   whole.left(std::max<qsizetype>(limit, 0)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in{data, size};
    const int mode = in.byte();
    const QDate date = readDate(in);
    const int choice = in.byte();
    const QString pattern = readPattern(in, (mode & 1) != 0);

    if ((mode & 2) == 0) {
        tk::ShortDateFormat format;
        format.pattern = pattern;
        format.separator = kSeparators[static_cast<std::size_t>(choice & 7) % kSeparators.size()];
        format.names = namesLocale(choice >> 3);
        const QString got = tk::formatShortDate(date, format);
        checkBounded("formatShortDate output bound", date, pattern, format.separator, got);
        checkCuts(date, format, got);
        const ModelResult want = model(date, pattern, format.separator, format.names);
        if (want.decided && got != want.text)
            report("formatShortDate against the model", date, pattern, format.separator, got, want.text);
        return 0;
    }

    // A Qt pattern mapped to our letters renders what Qt renders. The mapping
    // leaves "/" unquoted only when "/" is the pattern's separator, so "/" is
    // the separator to render with.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    tk::ShortDateFormat format;
    format.pattern = tk::shortDatePatternFromQt(pattern);
    format.separator = QStringLiteral("/");
    format.names = english;
    if (format.pattern.size() > 4 * pattern.size() + 8)
        report("shortDatePatternFromQt length", date, pattern, format.separator, format.pattern,
               QStringLiteral("(at most 4 per Qt pattern character + 8)"));
    const QString got = tk::formatShortDate(date, format);
    checkBounded("mapped pattern output bound", date, pattern, format.separator, got);
    const QString want = english.toString(date, pattern);
    if (got != want)
        report("mapped Qt pattern against QLocale::toString", date, pattern, format.separator, got, want);
    return 0;
}
