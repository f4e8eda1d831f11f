// The local zone's rules: which file they come from, which files may be read
// without blocking or flooding, and that the calendar follows a zone only
// from such a file.
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include "toolkit/calendar.h"
#include "toolkit/zone_rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <future>
#include <optional>
#include <string>

namespace {

// Appends VALUE as WIDTH big-endian bytes.
void appendBigEndian(QByteArray& out, std::int64_t value, int width)
{
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// A zone file of fourteen hours ahead of UTC all year (TZif version 2: no
// transitions, one local time type, and the rule as its footer).
QByteArray fourteenHoursAheadZone()
{
    QByteArray zone;
    constexpr std::int64_t kOffset = std::int64_t{14} * 3600;
    // The 32-bit block, then the 64-bit one: alike when there are no transitions.
    for (int block = 0; block < 2; ++block) {
        zone += "TZif2";
        zone += QByteArray(15, '\0');
        for (const std::int64_t count : {0, 0, 0, 0, 1, 4}) // isut, isstd, leap, time, type, char
            appendBigEndian(zone, count, 4);
        appendBigEndian(zone, kOffset, 4); // the type: its offset, not DST, its name
        zone += '\0';
        zone += '\0';
        zone += QByteArray("+14", 4);
    }
    zone += "\n<+14>-14\n";
    return zone;
}

// TZ set for a test and restored after it, with the C library told.
class ZoneEnvironment {
public:
    ZoneEnvironment()
    {
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
    }
    ZoneEnvironment(const ZoneEnvironment&) = delete;
    ZoneEnvironment& operator=(const ZoneEnvironment&) = delete;
    ~ZoneEnvironment()
    {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void set(const QString& value) { setenv("TZ", value.toLocal8Bit().constData(), 1); }
    static void fileAt(const QString& path) { set(u':' + path); }

private:
    std::optional<std::string> saved_;
};

enum class FileKind { Regular, Fifo, TooLarge, Directory, SymlinkToFifo, Device, Missing, LargestSane };

// Makes the file of that kind at PATH (a device is /dev/null's; PATH is then
// returned in its place).
QString makeZoneFile(FileKind kind, const QString& dir)
{
    QString path = dir + QStringLiteral("/zone");
    const QByteArray native = path.toLocal8Bit();
    const auto writeZone = [&native](std::int64_t size) {
        QFile file(QString::fromLocal8Bit(native));
        if (!file.open(QIODevice::WriteOnly) || file.write(fourteenHoursAheadZone()) < 0 || !file.resize(size))
            qFatal("cannot write a zone file");
    };
    switch (kind) {
    case FileKind::Regular: writeZone(fourteenHoursAheadZone().size()); break;
    case FileKind::LargestSane: writeZone(tk::kMaxZoneFileBytes); break;
    case FileKind::TooLarge: // a valid zone followed by zeros, sparse on disk
        writeZone(tk::kMaxZoneFileBytes + 1);
        break;
    case FileKind::Fifo:
        if (mkfifo(native.constData(), 0600) != 0)
            qFatal("mkfifo failed");
        break;
    case FileKind::SymlinkToFifo:
        if (mkfifo((native + "-fifo").constData(), 0600) != 0 || symlink((native + "-fifo").constData(), native) != 0)
            qFatal("cannot make a link to a FIFO");
        break;
    case FileKind::Directory:
        if (mkdir(native.constData(), 0700) != 0)
            qFatal("mkdir failed");
        break;
    case FileKind::Device: return QStringLiteral("/dev/null");
    case FileKind::Missing: break;
    }
    return path;
}

// READ's result, or none when it had not returned within five seconds
// (blocked opening the FIFO at PATH, which is then let go on).
std::optional<QDate> unlessBlocked(const std::function<QDate()>& read, const QString& path)
{
    auto reading = std::async(std::launch::async, read);
    if (reading.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return reading.get();
    // A writer opening the FIFO lets the reader's open return; it then reads nothing.
    const int fd = open(path.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        close(fd);
    reading.wait();
    return std::nullopt;
}

} // namespace

class TestZoneRules : public QObject {
    Q_OBJECT
private slots:
    void rulesFile_data();
    void rulesFile();
    void whatMayBeRead_data();
    void whatMayBeRead();
    void stampFollowsChanges();
    void calendarFollowsOnlySafeFiles_data();
    void calendarFollowsOnlySafeFiles();
    void calendarFollowsEachNewTz();
    void utcBeforeAnyRules();
};

void TestZoneRules::rulesFile_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<QByteArray>("tzdir");
    QTest::addColumn<QString>("file");
    const QByteArray unset; // a null array stands for an unset variable
    QTest::newRow("no TZ") << unset << unset << "/etc/localtime";
    QTest::newRow("no TZ, TZDIR ignored") << unset << QByteArray("/z") << "/etc/localtime";
    QTest::newRow("name") << QByteArray("Europe/Moscow") << unset << "/usr/share/zoneinfo/Europe/Moscow";
    QTest::newRow("name under TZDIR") << QByteArray("Europe/Moscow") << QByteArray("/z") << "/z/Europe/Moscow";
    QTest::newRow("empty TZDIR") << QByteArray("Asia/Tokyo") << QByteArray("") << "/usr/share/zoneinfo/Asia/Tokyo";
    QTest::newRow("colon and name") << QByteArray(":Asia/Tokyo") << unset << "/usr/share/zoneinfo/Asia/Tokyo";
    QTest::newRow("absolute") << QByteArray("/srv/zone") << QByteArray("/z") << "/srv/zone";
    QTest::newRow("colon and absolute") << QByteArray(":/srv/zone") << unset << "/srv/zone";
    QTest::newRow("empty: UTC's file") << QByteArray("") << unset << "/usr/share/zoneinfo/Universal";
    QTest::newRow("colon alone: no file") << QByteArray(":") << unset << "";
    QTest::newRow("rule string") << QByteArray("EAST-14") << unset << "/usr/share/zoneinfo/EAST-14";
}

void TestZoneRules::rulesFile()
{
    QFETCH(QByteArray, tz);
    QFETCH(QByteArray, tzdir);
    QFETCH(QString, file);
    const std::string found =
        tk::zoneRulesFile(tz.isNull() ? nullptr : tz.constData(), tzdir.isNull() ? nullptr : tzdir.constData());
    QCOMPARE(QString::fromStdString(found), file);
}

void TestZoneRules::whatMayBeRead_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("safe");
    QTest::newRow("regular zone file") << FileKind::Regular << true << true;
    QTest::newRow("1 MiB, the largest taken") << FileKind::LargestSane << true << true;
    QTest::newRow("a byte more") << FileKind::TooLarge << true << false;
    QTest::newRow("FIFO") << FileKind::Fifo << true << false;
    QTest::newRow("link to a FIFO") << FileKind::SymlinkToFifo << true << false;
    QTest::newRow("directory") << FileKind::Directory << true << false;
    QTest::newRow("device") << FileKind::Device << true << false;
    QTest::newRow("missing: rules from TZ alone") << FileKind::Missing << false << true;
}

void TestZoneRules::whatMayBeRead()
{
    QFETCH(FileKind, kind);
    QFETCH(bool, exists);
    QFETCH(bool, safe);
    const ZoneEnvironment environment;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ZoneEnvironment::fileAt(makeZoneFile(kind, dir.path()));
    const tk::ZoneSource source = tk::inspectZoneSource();
    QCOMPARE(source.stamp.fileExists, exists);
    QCOMPARE(source.safeToRead, safe);
}

void TestZoneRules::stampFollowsChanges()
{
    // A rewrite, a new TZ and a file put in place of another all change what
    // the rules were read from; looking again at the same file does not.
    const ZoneEnvironment environment;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = makeZoneFile(FileKind::Regular, dir.path());
    ZoneEnvironment::fileAt(path);
    const tk::ZoneStamp first = tk::inspectZoneSource().stamp;
    QCOMPARE(tk::inspectZoneSource().stamp, first);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("\n") == 1);
    }
    const tk::ZoneStamp rewritten = tk::inspectZoneSource().stamp;
    QVERIFY(!(rewritten == first));
    QVERIFY(QFile::copy(path, path + QStringLiteral(".new")));
    QVERIFY(QFile::remove(path) && QFile::rename(path + QStringLiteral(".new"), path));
    const tk::ZoneStamp replaced = tk::inspectZoneSource().stamp;
    QVERIFY(!(replaced == rewritten));
    ZoneEnvironment::set(QStringLiteral("EAST-14"));
    QVERIFY(!(tk::inspectZoneSource().stamp == replaced));
}

void TestZoneRules::calendarFollowsOnlySafeFiles_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<bool>("follows");
    QTest::newRow("regular zone file") << FileKind::Regular << true;
    QTest::newRow("FIFO") << FileKind::Fifo << false;
    QTest::newRow("valid zone padded past 1 MiB") << FileKind::TooLarge << false;
}

void TestZoneRules::calendarFollowsOnlySafeFiles()
{
    // From twelve hours behind UTC to a file of fourteen ahead: always another
    // day. A file that may not be read leaves the rules as they were, and
    // returns at once; a regular file then put in its place is followed.
    QFETCH(FileKind, kind);
    QFETCH(bool, follows);
    const ZoneEnvironment environment;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ZoneEnvironment::set(QStringLiteral("WEST12"));
    tk::Calendar calendar;
    const QDate west = calendar.today();

    const QString path = makeZoneFile(kind, dir.path());
    ZoneEnvironment::fileAt(path);
    calendar.reloadLocaleSettings(); // forgets this second's date
    const std::optional<QDate> after = unlessBlocked([&calendar] { return calendar.today(); }, path);
    QVERIFY2(after, "the calendar waited for the zone file");
    QCOMPARE(*after != west, follows);

    QVERIFY(QFile::remove(path));
    makeZoneFile(FileKind::Regular, dir.path());
    calendar.reloadLocaleSettings();
    QVERIFY2(calendar.today() != west, "a regular zone file put in place was not followed");
}

void TestZoneRules::calendarFollowsEachNewTz()
{
    // The file of a TZ already read is not looked at again, but every new
    // value of TZ counts within a second, and so does the first one again:
    // fourteen hours ahead, twelve behind (always another day), and back.
    const ZoneEnvironment environment;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = makeZoneFile(FileKind::Regular, dir.path());
    ZoneEnvironment::fileAt(path);
    tk::Calendar calendar;
    const QDate east = calendar.today();
    ZoneEnvironment::set(QStringLiteral("WEST12"));
    QTRY_VERIFY_WITH_TIMEOUT(calendar.today() != east, 3000);
    const QDate west = calendar.today();
    ZoneEnvironment::fileAt(path);
    QTRY_VERIFY_WITH_TIMEOUT(calendar.today() != west, 3000);
}

void TestZoneRules::utcBeforeAnyRules()
{
    // A process whose first zone is a FIFO has no rules to keep: its dates
    // are UTC's, and reading them does not open the FIFO.
    const ZoneEnvironment environment;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = makeZoneFile(FileKind::Fifo, dir.path());
    ZoneEnvironment::fileAt(fifo);
    tk::LocalZone zone;
    const std::time_t now = std::time(nullptr);
    const std::optional<QDate> date = unlessBlocked([&zone, now] { return zone.dateAt(now); }, fifo);
    QVERIFY2(date, "the zone's date waited for the FIFO");
    // Qt's own UTC conversion, which asks the C library nothing.
    QCOMPARE(*date, QDateTime::fromSecsSinceEpoch(now, QTimeZone::utc()).date());
}

QTEST_APPLESS_MAIN(TestZoneRules)
#include "test_zone_rules.moc"
