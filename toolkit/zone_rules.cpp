#include "toolkit/zone_rules.h"

#ifdef _WIN32

#include <QDateTime>
#include <QTimeZone>

#include <windows.h>

namespace tk {

// Windows keeps the zone itself and SystemTimeToTzSpecificLocalTime() looks
// it up on every call, so a change of zone counts at once; no file is read.
QDate LocalZone::dateAt(std::time_t moment)
{
    constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000; // 100 ns ticks from 1601
    const auto ticks = static_cast<std::uint64_t>(kUnixEpochAsFileTime + std::int64_t{moment} * 10000000);
    const FILETIME fileTime{static_cast<DWORD>(ticks & 0xFFFFFFFFU), static_cast<DWORD>(ticks >> 32U)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    if (FileTimeToSystemTime(&fileTime, &utc) == 0 || SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) == 0)
        return QDateTime::fromSecsSinceEpoch(moment, QTimeZone::utc()).date();
    return {local.wYear, local.wMonth, local.wDay};
}

} // namespace tk

#else

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

namespace tk {
namespace {

std::int64_t nanoseconds(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The C library's own conversion needs the rules; this one needs none.
QDate utcDate(std::time_t moment)
{
    using namespace std::chrono;
    const year_month_day day{floor<days>(system_clock::from_time_t(moment))};
    return {static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
            static_cast<int>(static_cast<unsigned>(day.day()))};
}

} // namespace

std::string zoneRulesFile(const char* tz, const char* tzdir)
{
    if (tz == nullptr)
        return "/etc/localtime";
    std::string_view name(tz);
    if (name.empty())
        name = "Universal"; // the C library's reading of an empty TZ
    else if (name.front() == ':')
        name.remove_prefix(1);
    if (name.empty() || name.front() == '/')
        return std::string(name);
    const std::string_view dir = tzdir != nullptr && *tzdir != '\0' ? tzdir : "/usr/share/zoneinfo";
    return std::string(dir) + '/' + std::string(name);
}

ZoneSource inspectZoneSource()
{
    ZoneSource source;
    const char* tz = std::getenv("TZ");
    if (tz != nullptr)
        source.stamp.tz = tz;
    const std::string file = zoneRulesFile(tz, std::getenv("TZDIR"));
    struct stat st = {};
    if (file.empty() || stat(file.c_str(), &st) != 0) {
        // No file to open (or none that opens): the rules come from TZ alone.
        source.safeToRead = true;
        return source;
    }
    ZoneStamp& stamp = source.stamp;
    stamp.fileExists = true;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.modifiedNs = nanoseconds(st.st_mtim);
    stamp.changedNs = nanoseconds(st.st_ctim);
    source.safeToRead = S_ISREG(st.st_mode) && stamp.size <= kMaxZoneFileBytes;
    return source;
}

QDate LocalZone::dateAt(std::time_t moment)
{
    refreshRules();
    if (!rulesReadFrom_)
        return utcDate(moment);
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr)
        return utcDate(moment);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void LocalZone::refreshRules()
{
    // With TZ set, the C library reads its file again only for a value of TZ
    // other than the one it last read the rules under; looking at that file
    // again would gain nothing. With TZ unset it reads /etc/localtime again
    // whenever that file has changed, so that one is looked at every time.
    const char* tz = std::getenv("TZ");
    if (tz != nullptr && rulesReadFrom_ && rulesReadFrom_->tz == tz)
        return;
    const ZoneSource source = inspectZoneSource();
    if (!source.safeToRead || source.stamp == rulesReadFrom_)
        return;
    tzset();
    rulesReadFrom_ = source.stamp;
}

} // namespace tk

#endif
