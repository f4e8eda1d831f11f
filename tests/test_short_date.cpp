// The short date format: rendering by pattern, and reading Qt's locale patterns.
#include <QScopeGuard>
#include <QTest>

#include "toolkit/calendar.h"

#include <algorithm>
#include <ctime>
#include <utility>

// Whether the C library reads the local zone from TZ, as POSIX systems do.
#ifdef _WIN32
constexpr bool kZoneFromTz = false;
#else
// A constant rather than a macro keeps the zone tests compiled on both kinds of platform; where it
// is false they skip at run time.
constexpr bool kZoneFromTz = true;
#endif

namespace {

// Builds a format from a row's values. The names default to the C locale, so an expected text does
// not depend on the locale of the machine running the suite.
tk::ShortDateFormat format(const QString& pattern, const QString& separator = QStringLiteral("/"),
                           const QLocale& names = QLocale::c())
{
    tk::ShortDateFormat f;
    f.pattern = pattern;
    f.separator = separator;
    f.names = names;
    return f;
}

} // namespace

// QtTest runs the private slots in the order declared and calls X once for each row that X_data
// adds. The tests share one process, so a test that changes the environment has to put it back for
// those after it.
class TestShortDate : public QObject {
    Q_OBJECT
private slots:
    void rendering_data();
    void rendering();
    void namesComeFromTheLocale();
    void renderingCutAtALimit_data();
    void renderingCutAtALimit();
    void calendarRendersOnlyItsLength_data();
    void calendarRendersOnlyItsLength();
    void qtPatternMapping_data();
    void qtPatternMapping();
    void qtLocaleRendersAsQtDoes_data();
    void qtLocaleRendersAsQtDoes();
    void qtPatternRendersAsQtDoes_data();
    void qtPatternRendersAsQtDoes();
    void separatorFromPattern_data();
    void separatorFromPattern();
    void defaultFormat();
    void calendarSeams();
    void renderingFollowsTheClock();
    void zoneIsReadAgainOnReload();
    void zoneIsReadAgainEachSecond();
    void systemClockCrossesMidnight();
};

// Rows for the pattern language itself: runs of d, m and y are fields, a slash stands for the
// separator, quotes protect text, and other characters are copied.
void TestShortDate::rendering_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");

    // The two days differ in their number of digits, so padding shows: d gives 5 and dd gives 05
    // on the fifth, while on the fifteenth both give 15.
    const QDate march15(2010, 3, 15);
    const QDate march5(2010, 3, 5);
    // clang-format off
    QTest::newRow("dd.MM.yyyy") << "dd.MM.yyyy" << "." << march15 << "15.03.2010";
    // Lower-case m is the month here, as is capital M in the row above. Qt's own patterns do tell
    // the two apart, which is why they go through shortDatePatternFromQt first.
    QTest::newRow("dd.mm.yyyy") << "dd.mm.yyyy" << "." << march15 << "15.03.2010";
    QTest::newRow("d.mm.yyyy one-digit day") << "d.mm.yyyy" << "." << march5 << "5.03.2010";
    QTest::newRow("mm/dd/yyyy") << "mm/dd/yyyy" << "/" << march15 << "03/15/2010";
    QTest::newRow("m/d/yyyy") << "m/d/yyyy" << "/" << march5 << "3/5/2010";
    QTest::newRow("default m/d/yy") << "m/d/yy" << "/" << march15 << "3/15/10";
    // A slash is a placeholder and comes out as the separator, here "-". A dot or a dash written
    // in the pattern is copied as it stands.
    QTest::newRow("slash is the separator") << "dd/mm/yyyy" << "-" << march15 << "15-03-2010";
    QTest::newRow("long separator") << "d/m" << ". " << march5 << "5. 3";
    QTest::newRow("upper case letters") << "DD.MM.YYYY" << "." << march15 << "15.03.2010";
    // Letters of either case count as one run: Dd is dd and gives 05, Yy is yy and gives 10.
    QTest::newRow("mixed case runs") << "Dd.mM.Yy" << "." << march5 << "05.03.10";
    // One or two y's give two digits; three or more give four.
    QTest::newRow("y alone") << "y" << "/" << march15 << "10";
    QTest::newRow("yyy is four digits") << "yyy" << "/" << march15 << "2010";
    QTest::newRow("yyyyy is four digits") << "yyyyy" << "/" << march15 << "2010";
    QTest::newRow("year 2005 two digits") << "yy" << "/" << QDate(2005, 1, 1) << "05";
    QTest::newRow("year 987 four digits") << "yyyy" << "/" << QDate(987, 1, 1) << "0987";
    // A two-digit year is the remainder by 100 with the year's sign kept, and the sign counts
    // towards the two places: -5 gives "-5" and not "-05", -2010 gives "-10", -100 leaves 0 and
    // gives "00". With four digits the sign comes on top, so -5 gives "-0005".
    QTest::newRow("year -5 two digits") << "yy" << "/" << QDate(-5, 3, 5) << "-5";
    QTest::newRow("year -2010 two digits") << "yy" << "/" << QDate(-2010, 3, 5) << "-10";
    QTest::newRow("year -100 two digits") << "yy" << "/" << QDate(-100, 3, 5) << "00";
    QTest::newRow("year -5 four digits") << "yyyy" << "/" << QDate(-5, 3, 5) << "-0005";
    QTest::newRow("single quotes") << "dd'г.'" << "/" << march15 << "15г.";
    QTest::newRow("double quotes") << "\"день \"d" << "/" << march5 << "день 5";
    // Inside quotes neither letters nor the slash have a meaning: the slash stays although the
    // separator is a dot.
    QTest::newRow("quoted letters stay") << "'dmy/'d" << "." << march5 << "dmy/5";
    // A quote left open runs to the end of the pattern, so mm is text here and not the month.
    QTest::newRow("unterminated quote") << "d'mm" << "." << march5 << "5mm";
    // Empty quotes render nothing, unlike Qt, where two single quotes mean one apostrophe. The
    // mapping from Qt's patterns relies on this to part two runs of the same letter.
    QTest::newRow("empty quotes") << "d''m" << "." << march5 << "53";
    QTest::newRow("other characters copied") << "d-m h:n #" << "/" << march5 << "5-3 h:n #";
    QTest::newRow("Cyrillic copied") << "d мес m" << "/" << march5 << "5 мес 3";
    QTest::newRow("empty pattern") << "" << "/" << march5 << "";
    // clang-format on
}

void TestShortDate::rendering()
{
    QFETCH(QString, pattern);
    QFETCH(QString, separator);
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QCOMPARE(tk::formatShortDate(date, format(pattern, separator)), text);
}

void TestShortDate::namesComeFromTheLocale()
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDate date(2010, 3, 15); // a Monday
    // Three letters give the short name and four the long one, for days and months alike.
    QCOMPARE(tk::formatShortDate(date, format("ddd dddd mmm mmmm", "/", english)), "Mon Monday Mar March");
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // Russian declines its month names, and monthName returns the form used inside a date, not the
    // standalone one. Asking QLocale for the expected text keeps the row true to the locale data
    // of the Qt in use.
    QCOMPARE(tk::formatShortDate(date, format("mmmm", "/", russian)), russian.monthName(3, QLocale::LongFormat));
}

void TestShortDate::renderingCutAtALimit_data()
{
    // Cut anywhere, the rendering is the whole rendering's beginning: inside a
    // quoted text, a name, a field, a separator of several characters.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QLocale>("names");
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<QString>("text");

    const QLocale c = QLocale::c();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // clang-format off
    QTest::newRow("within the year") << "dd.mm.yyyy" << "." << c << qsizetype{8} << "15.03.20";
    QTest::newRow("at the very end") << "dd.mm.yyyy" << "." << c << qsizetype{10} << "15.03.2010";
    QTest::newRow("past the end") << "dd.mm.yyyy" << "." << c << qsizetype{11} << "15.03.2010";
    QTest::newRow("nothing") << "dd.mm.yyyy" << "." << c << qsizetype{0} << "";
    // A negative limit acts as zero and gives an empty text.
    QTest::newRow("below nothing") << "dd.mm.yyyy" << "." << c << qsizetype{-1} << "";
    QTest::newRow("within a quoted text") << "dd'. день 'yyyy" << "." << c << qsizetype{9} << "15. день ";
    QTest::newRow("within an unterminated quote") << "d'mmyyyy" << "." << c << qsizetype{4} << "15mm";
    QTest::newRow("within a day name") << "dddd d" << "/" << english << qsizetype{3} << "Mon";
    // The limit counts characters of the output, not of the pattern: "15 " takes three of the
    // seven and leaves four for "March".
    QTest::newRow("within a month name") << "d mmmm yyyy" << "/" << english << qsizetype{7} << "15 Marc";
    // Day, separator and month take 2 + 4 + 2 = 8 of the ten characters, so half of the second
    // separator still fits.
    QTest::newRow("within a long separator") << "dd/mm/yyyy" << "-=-=" << c << qsizetype{10} << "15-=-=03-=";
    QTest::newRow("within a two-digit day") << "dd/mm" << "/" << c << qsizetype{1} << "1";
    // clang-format on
}

void TestShortDate::renderingCutAtALimit()
{
    QFETCH(QString, pattern);
    QFETCH(QString, separator);
    QFETCH(QLocale, names);
    QFETCH(qsizetype, limit);
    QFETCH(QString, text);
    const QDate date(2010, 3, 15); // a Monday
    const tk::ShortDateFormat f = format(pattern, separator, names);
    const QString cut = tk::formatShortDate(date, f, limit);
    QCOMPARE(cut, text);
    // Ties the cut to the uncut rendering as well as to the row's text. QString::left returns the
    // whole string for a negative count, so the limit is raised to zero first.
    QCOMPARE(cut, tk::formatShortDate(date, f).left(std::max<qsizetype>(limit, 0)));
}

void TestShortDate::calendarRendersOnlyItsLength_data()
{
    // Patterns and separators of any length: the calendar renders ten
    // characters, the ones a whole rendering would begin with.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("text");
    // Rendered whole, the first row would come to 10,000 times 10,000 characters, a hundred
    // million, so the limit has to act while the text is being built and not afterwards.
    const QString slashes(10'000, u'/');
    const QString dashes(10'000, u'-');
    // clang-format off
    QTest::newRow("10,000 separators of 10,000 characters") << slashes << dashes << QString(10, u'-');
    // Four or more d's in one run are a single day name, however long the run, so the text ends at
    // six characters and stays under the limit.
    QTest::newRow("a day of 1,000,000 letters") << QString(1'000'000, u'd') << "/" << "Monday";
    QTest::newRow("a date, then 10,000 separators") << "dd.mm.yyyy" + slashes << dashes << "15.03.2010";
    QTest::newRow("10,000 quoted characters") << "\"" + QString(10'000, u'x') + "\"d" << "/" << QString(10, u'x');
    // clang-format on
}

void TestShortDate::calendarRendersOnlyItsLength()
{
    QFETCH(QString, pattern);
    QFETCH(QString, separator);
    QFETCH(QString, text);
    tk::Calendar calendar;
    calendar.setClock([] { return QDate(2010, 3, 15); });
    // The reader refers to pattern and separator, which are declared before the calendar and so
    // outlive it. The reload below calls it again.
    calendar.setLocaleReader([&] { return format(pattern, separator, QLocale(QLocale::English)); });
    calendar.setShortDateLength(10);
    // The size is checked by itself first: a failure then reports a count and leaves the test
    // before an enormous text is compared and printed.
    QVERIFY2(calendar.todayAsShortDate().size() <= 10,
             qPrintable(QStringLiteral("%1 characters rendered").arg(calendar.todayAsShortDate().size())));
    QCOMPARE(calendar.todayAsShortDate(), text);
    // The length holds for the next reading of the settings too.
    calendar.reloadLocaleSettings();
    QCOMPARE(calendar.todayAsShortDate(), text);
}

// Rows pair a Qt pattern with ours. Whatever Qt takes as text has to come out quoted where our
// pattern language would give it a meaning.
void TestShortDate::qtPatternMapping_data()
{
    QTest::addColumn<QString>("qt");
    QTest::addColumn<QString>("ours");
    // clang-format off
    QTest::newRow("ru") << "dd.MM.yyyy" << "dd.mm.yyyy";
    QTest::newRow("en_US") << "M/d/yy" << "m/d/yy";
    QTest::newRow("C") << "d MMM yyyy" << "d mmm yyyy";
    QTest::newRow("ja") << "yyyy/MM/dd" << "yyyy/mm/dd";
    QTest::newRow("quoted text") << "d 'de' MMMM" << "d \"de\" mmmm";
    // Two single quotes are one apostrophe in Qt. Double quotes carry it over, since the same two
    // characters would render nothing in our patterns.
    QTest::newRow("two single quotes") << "d''M" << "d\"'\"m";
    QTest::newRow("quote inside quotes") << "'l''a'" << "\"l'a\"";
    QTest::newRow("lone y is literal in Qt") << "y.M" << "\"y\".m";
    // Qt takes years in fours and twos, so the third y is text. Unquoted, yyy would turn into a
    // four-digit year: 2010 instead of 10y.
    QTest::newRow("yyy is yy and y") << "yyy" << "yy\"y\"";
    QTest::newRow("lower-case m is literal in Qt dates") << "d m" << "d \"m\"";
    QTest::newRow("capital D and Y are literal in Qt") << "D Y" << "\"D\" \"Y\"";
    // The separator of this pattern is its first punctuation, the dot. A bare slash would be
    // rendered as that dot, 15.03.10 instead of 15.03/10, so it is quoted; in the en_US and ja
    // rows the slash is the separator and stays bare.
    QTest::newRow("slash other than the separator") << "dd.MM/yy" << "dd.mm\"/\"yy";
    // Text holding a double quote is wrapped in single quotes instead.
    QTest::newRow("double quote is literal in Qt") << "d\"M" << "d'\"'m";
    // Qt reads six d's as dddd and dd, for example Monday15. Unbroken, our run of six would be the
    // day name alone; the empty quotes split it and add nothing to the text.
    QTest::newRow("long day run splits like Qt") << "dddddd" << "dddd\"\"dd";
    QTest::newRow("long year run splits like Qt") << "yyyyyy" << "yyyy\"\"yy";
    // clang-format on
}

void TestShortDate::qtPatternMapping()
{
    QFETCH(QString, qt);
    QFETCH(QString, ours);
    QCOMPARE(tk::shortDatePatternFromQt(qt), ours);
}

void TestShortDate::qtLocaleRendersAsQtDoes_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("ru_RU") << QLocale(QLocale::Russian, QLocale::Russia);
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan);
    QTest::newRow("uk_UA") << QLocale(QLocale::Ukrainian, QLocale::Ukraine);
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France);
    QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China);
}

void TestShortDate::qtLocaleRendersAsQtDoes()
{
    // Mapped to our letters, a locale's pattern renders what Qt renders.
    QFETCH(QLocale, locale);
    const tk::ShortDateFormat f = tk::shortDateFormatOf(locale);
    // Between them the dates bring one-digit and two-digit days and months, and a year whose last
    // two digits are 00.
    for (const QDate date : {QDate(2010, 3, 15), QDate(2009, 12, 31), QDate(2100, 1, 5), QDate(2026, 12, 22)})
        QCOMPARE(tk::formatShortDate(date, f), locale.toString(date, QLocale::ShortFormat));
}

void TestShortDate::qtPatternRendersAsQtDoes_data()
{
    // Odd patterns too: whatever Qt's letters mean, the mapped pattern renders the same.
    QTest::addColumn<QString>("qt");
    for (const char* p :
         {"dddddd",  "yyyyyy", "yyyyy", "yyy",        "y",  "MMMMM", "MMMMMMMMM", "d'x''y'M", "'a''''b'", "d''''M",
          "hh:mm d", "ap d",   "D.M.Y", "dd\"MM\"yy", "''", "'",     "d'",        "/d/",      "M/d",      "g e"})
        QTest::newRow(p) << QString::fromLatin1(p);
}

void TestShortDate::qtPatternRendersAsQtDoes()
{
    QFETCH(QString, qt);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The separator can be fixed at "/" because the mapping quotes a slash that is not the
    // pattern's separator; a slash left bare is meant to render as itself.
    const tk::ShortDateFormat f = format(tk::shortDatePatternFromQt(qt), QStringLiteral("/"), english);
    // The negative years hold the sign rules of the rendering rows against Qt itself.
    for (const QDate date : {QDate(2010, 3, 15), QDate(2009, 12, 1), QDate(-5, 3, 5), QDate(-4165, 1, 16)})
        QCOMPARE(tk::formatShortDate(date, f), english.toString(date, qt));
}

void TestShortDate::separatorFromPattern_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("separator");
    QTest::newRow("ru_RU") << QLocale(QLocale::Russian, QLocale::Russia) << ".";
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "/";
    // Its pattern, d MMM yyyy, has nothing between the fields but spaces, so the separator falls
    // back to the slash that a default format has.
    QTest::newRow("C has no punctuation") << QLocale::c() << "/";
}

void TestShortDate::separatorFromPattern()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, separator);
    QCOMPARE(tk::shortDateFormatOf(locale).separator, separator);
}

void TestShortDate::defaultFormat()
{
    const tk::ShortDateFormat f;
    QCOMPARE(f.pattern, QStringLiteral("m/d/yy"));
    QCOMPARE(f.separator, QStringLiteral("/"));
}

void TestShortDate::calendarSeams()
{
    tk::Calendar calendar;
    // With no clock set, the calendar gives the system's local date.
    QCOMPARE(calendar.today(), QDate::currentDate());
    calendar.setClock([] { return QDate(2010, 1, 1); });
    calendar.setLocaleReader([] { return format("dd.mm.yyyy", "."); });
    QCOMPARE(calendar.todayAsShortDate(), QStringLiteral("01.01.2010"));
    // A reload reads the settings again through the reader.
    int reads = 0;
    // The reader counts its calls and changes its answer after the first. "1" below shows that the
    // new reader replaced the format read earlier and ran exactly once; a second call before the
    // reload would already give "2010".
    calendar.setLocaleReader([&reads] {
        ++reads;
        return format(reads == 1 ? "d" : "yyyy");
    });
    QCOMPARE(calendar.todayAsShortDate(), QStringLiteral("1"));
    calendar.reloadLocaleSettings();
    QCOMPARE(calendar.todayAsShortDate(), QStringLiteral("2010"));
}

void TestShortDate::renderingFollowsTheClock()
{
    // Every call renders the date the clock gives at that call, whatever the
    // calls before it rendered: the same day twice, the next day, back again.
    QDate today(2009, 12, 31);
    tk::Calendar calendar;
    // The clock reads the variable by reference, so assigning to it in the loop moves the
    // calendar's day without setting a new clock.
    calendar.setClock([&today] { return today; });
    calendar.setLocaleReader([] { return format("dd.mm.yyyy", "."); });
    // The last date shares its day, month and final two digits with 2010-01-01, so a text kept by
    // anything less than the full date would show as the wrong year.
    const std::pair<QDate, const char*> readings[] = {
        {{2009, 12, 31}, "31.12.2009"}, {{2009, 12, 31}, "31.12.2009"}, {{2010, 1, 1}, "01.01.2010"},
        {{2009, 12, 31}, "31.12.2009"}, {{2110, 1, 1}, "01.01.2110"},
    };
    for (const auto& [date, text] : readings) {
        today = date;
        QCOMPARE(calendar.todayAsShortDate(), QString::fromLatin1(text));
    }
}

void TestShortDate::zoneIsReadAgainOnReload()
{
    if (!kZoneFromTz)
        QSKIP("Windows takes the zone from the system, never from TZ");
    // Twelve hours behind UTC and fourteen ahead are always a day or two
    // apart, so a reading kept from before the reload would show at once.
    const QByteArray savedZone = qgetenv("TZ");
    // qgetenv returns an empty array both for an unset variable and for an empty one. The flag
    // tells them apart, so TZ can be removed again rather than left empty.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    tk::Calendar calendar;
    // POSIX writes the offset as what is added to local time to reach UTC, so 12 lies behind UTC
    // and -14 ahead. At noon UTC it is midnight at the start of the same day in the west and two
    // in the morning of the next day in the east.
    qputenv("TZ", "WEST12");
    calendar.reloadLocaleSettings();
    const QDate west = calendar.today();
    qputenv("TZ", "EAST-14");
    calendar.reloadLocaleSettings();
    const QDate east = calendar.today();
    // TZ is put back before the check, because a failing QVERIFY2 returns at once and would leave
    // the changed zone to the tests that follow.
    if (hadZone)
        qputenv("TZ", savedZone);
    else
        qunsetenv("TZ");
    calendar.reloadLocaleSettings();
    QVERIFY2(east.toJulianDay() - west.toJulianDay() >= 1,
             qPrintable(west.toString(Qt::ISODate) + QStringLiteral(" ") + east.toString(Qt::ISODate)));
}

void TestShortDate::zoneIsReadAgainEachSecond()
{
    if (!kZoneFromTz)
        QSKIP("Windows takes the zone from the system, never from TZ");
    // No reload in between: the next second's reading must see the new zone.
    const QByteArray savedZone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "WEST12");
    tk::Calendar calendar;
    const QDate west = calendar.today();
    qputenv("TZ", "EAST-14");
    // The check below returns from the test when it times out, so the zone is restored by a guard
    // that runs on either way out.
    const auto restore = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", savedZone);
        else
            qunsetenv("TZ");
        // Nothing reloads the settings after this, so the C library has to be told to take up the
        // restored zone itself.
        tzset();
    });
    // The expression is evaluated again and again until it holds. Three seconds leave room for a
    // reading that is renewed once a second.
    QTRY_VERIFY_WITH_TIMEOUT(calendar.today().toJulianDay() - west.toJulianDay() >= 1, 3000);
}

void TestShortDate::systemClockCrossesMidnight()
{
    // Run with the clock faked to start at 2009-12-31 23:59:59 UTC and run on
    // (tests/CMakeLists.txt): the date turns within about a second.
    const QDateTime start = QDateTime::currentDateTimeUtc();
    // The guard looks at UTC while the calendar gives a local date, so the expected texts need a
    // local zone whose midnight falls together with that of UTC.
    if (start.date() != QDate(2009, 12, 31) || start.time() < QTime(23, 59, 55))
        QSKIP("needs the clock started just before midnight of 2009-12-31");
    tk::Calendar calendar;
    calendar.setLocaleReader([] { return format("dd.mm.yyyy", "."); });
    QCOMPARE(calendar.todayAsShortDate(), QStringLiteral("31.12.2009"));
    // No reload and no new clock: the calendar has to notice the new day by itself. The earliest
    // start let through is five seconds before midnight, hence the timeout.
    QTRY_COMPARE_WITH_TIMEOUT(calendar.todayAsShortDate(), QStringLiteral("01.01.2010"), 5000);
}

QTEST_APPLESS_MAIN(TestShortDate)
#include "test_short_date.moc"
