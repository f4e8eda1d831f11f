#include "toolkit/calendar.h"

#ifdef Q_OS_WIN
#include "toolkit/locale_settings_win.h"
#endif

#include <algorithm>

namespace tk {
namespace {

bool isQuote(QChar c)
{
    return c == u'\'' || c == u'"';
}

qsizetype runLength(QStringView text, qsizetype from)
{
    const QChar c = text[from];
    qsizetype n = 1;
    while (from + n < text.size() && text[from + n] == c)
        ++n;
    return n;
}

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

// A run of one letter: the number as it is; of two: padded to two digits.
QString numberField(int value, qsizetype run)
{
    return run == 1 ? QString::number(value) : twoDigits(value);
}

QString dayField(const QDate& date, qsizetype run, const QLocale& names)
{
    if (run <= 2)
        return numberField(date.day(), run);
    return names.dayName(date.dayOfWeek(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
}

QString monthField(const QDate& date, qsizetype run, const QLocale& names)
{
    if (run <= 2)
        return numberField(date.month(), run);
    return names.monthName(date.month(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
}

QString yearField(const QDate& date, qsizetype run)
{
    const int year = date.year();
    if (run <= 2) // a year before 1 keeps its sign: -5, -10, as Qt writes it
        return QString::number(year % 100).rightJustified(2, u'0');
    const QString digits = QString::number(year < 0 ? -year : year).rightJustified(4, u'0');
    return year < 0 ? u'-' + digits : digits;
}

// Qt reads at most `chunk` letters as one field; the rest starts a new one,
// kept apart from the first by an empty quoted text.
void appendRuns(QString& out, QChar letter, qsizetype run, qsizetype chunk)
{
    for (bool first = true; run > 0; run -= chunk, first = false) {
        if (!first)
            out += QStringLiteral("\"\"");
        out += QString(std::min(run, chunk), letter);
    }
}

QString quoted(QStringView literal)
{
    if (literal.isEmpty())
        return {};
    if (!literal.contains(u'"'))
        return u'"' + literal.toString() + u'"';
    // A double quote cannot stand inside double quotes: single-quote each one.
    QString out;
    for (const QChar c : literal)
        out += c == u'"' ? QStringLiteral("'\"'") : QStringLiteral("\"") + c + u'"';
    return out;
}

bool isOurFieldLetter(QChar c)
{
    const QChar l = c.toLower();
    return l == u'd' || l == u'm' || l == u'y';
}

QString separatorOf(QStringView qtPattern)
{
    bool inQuote = false;
    for (const QChar c : qtPattern) {
        if (c == u'\'') {
            inQuote = !inQuote;
            continue;
        }
        if (!inQuote && (c.isPunct() || c.isSymbol()))
            return QString(c);
    }
    return QStringLiteral("/");
}

// The user's format as the platform keeps it.
ShortDateFormat systemShortDateFormat()
{
#ifdef Q_OS_WIN
    return regionShortDateFormat(); // Windows' own pattern, as the Region settings hold it
#else
    return shortDateFormatOf(QLocale::system());
#endif
}

} // namespace

QString formatShortDate(const QDate& date, const ShortDateFormat& format, qsizetype limit)
{
    const QStringView pattern = format.pattern;
    limit = std::max<qsizetype>(limit, 0);
    QString out;
    out.reserve(std::min(limit, pattern.size() + 8));
    // Each piece is cut where the limit falls; once it is reached the rest of
    // the pattern is not looked at.
    const auto append = [&out, limit](QStringView piece) {
        out += piece.first(std::min(piece.size(), limit - out.size()));
    };
    for (qsizetype i = 0; i < pattern.size() && out.size() < limit;) {
        const QChar c = pattern[i];
        if (isQuote(c)) {
            const qsizetype close = pattern.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            append(pattern.mid(i + 1, end - i - 1));
            i = close < 0 ? end : end + 1;
            continue;
        }
        if (c == u'/') {
            append(format.separator);
            ++i;
            continue;
        }
        if (!isOurFieldLetter(c)) {
            append(pattern.mid(i, 1));
            ++i;
            continue;
        }
        // Runs mix cases freely: "Dd" is a two-letter day field.
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run].toLower() == c.toLower())
            ++run;
        const QChar letter = c.toLower();
        if (letter == u'd')
            append(dayField(date, run, format.names));
        else if (letter == u'm')
            append(monthField(date, run, format.names));
        else
            append(yearField(date, run));
        i += run;
    }
    return out;
}

QString shortDatePatternFromQt(const QString& qtPattern)
{
    const QStringView p = qtPattern;
    // A literal "/" becomes the separator item when the separator is "/" anyway.
    const bool slashIsSeparator = separatorOf(p) == u"/";
    QString out;
    for (qsizetype i = 0; i < p.size();) {
        const QChar c = p[i];
        if (c == u'\'') {
            if (i + 1 < p.size() && p[i + 1] == u'\'') { // '' is one quote
                out += quoted(u"'");
                i += 2;
                continue;
            }
            // Quoted text runs to the next lone quote; '' inside it is a quote.
            QString literal;
            qsizetype j = i + 1;
            for (; j < p.size(); ++j) {
                if (p[j] != u'\'') {
                    literal += p[j];
                } else if (j + 1 < p.size() && p[j + 1] == u'\'') {
                    literal += u'\'';
                    ++j;
                } else {
                    break;
                }
            }
            i = j + 1;
            out += quoted(literal);
            continue;
        }
        const qsizetype run = runLength(p, i);
        if (c == u'd') {
            appendRuns(out, u'd', run, 4);
        } else if (c == u'M') {
            appendRuns(out, u'm', run, 4);
        } else if (c == u'y') {
            // Qt takes yyyy, then yy, and a y left over is literal.
            QStringList fields;
            qsizetype left = run;
            for (; left >= 4; left -= 4)
                fields << QStringLiteral("yyyy");
            for (; left >= 2; left -= 2)
                fields << QStringLiteral("yy");
            out += fields.join(QStringLiteral("\"\""));
            if (left == 1)
                out += quoted(u"y");
        } else if (c == u'/' && slashIsSeparator) {
            out += QString(run, u'/');
        } else if (isOurFieldLetter(c) || c == u'/' || c == u'"') {
            // Literal in Qt but a field, the separator or a quote in ours.
            out += quoted(p.mid(i, run));
        } else {
            out += p.mid(i, run);
        }
        i += run;
    }
    return out;
}

ShortDateFormat shortDateFormatOf(const QLocale& locale)
{
    ShortDateFormat format;
    const QString qtPattern = locale.dateFormat(QLocale::ShortFormat);
    if (!qtPattern.isEmpty()) {
        format.pattern = shortDatePatternFromQt(qtPattern);
        format.separator = separatorOf(qtPattern);
    }
    format.names = locale;
    return format;
}

Calendar::Calendar()
{
    reloadLocaleSettings();
}

QDate Calendar::today() const
{
    return clock_ ? clock_() : systemToday();
}

QDate Calendar::systemToday() const
{
    // The clock is read on every call; within one second the local date
    // cannot change, so the zone is looked at and the conversion made once a
    // second at most.
    const std::time_t now = std::time(nullptr);
    if (lastReading_ && lastReading_->second == now)
        return lastReading_->date;
    const QDate date = zone_.dateAt(now);
    lastReading_ = ClockReading{now, date};
    return date;
}

const QString& Calendar::todayAsShortDate() const
{
    const QDate date = today();
    if (!lastRendering_ || lastRendering_->date != date)
        lastRendering_ = Rendering{date, formatShortDate(date, format_, shortDateLength_)};
    return lastRendering_->text;
}

void Calendar::forgetResults()
{
    lastReading_.reset();
    lastRendering_.reset();
}

void Calendar::reloadLocaleSettings()
{
    format_ = reader_ ? reader_() : systemShortDateFormat();
    forgetResults();
}

void Calendar::setShortDateLength(qsizetype length)
{
    shortDateLength_ = length;
    lastRendering_.reset();
}

void Calendar::setClock(Clock clock)
{
    clock_ = std::move(clock);
    forgetResults();
}

void Calendar::setLocaleReader(LocaleReader reader)
{
    reader_ = std::move(reader);
    reloadLocaleSettings();
}

} // namespace tk
