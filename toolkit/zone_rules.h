#pragma once
// The local time zone's rules as the C library holds them: read again when
// their source changes, but never from a file whose reading could block the
// GUI thread or flood its memory.
//
// The C library takes the rules from a file: the one TZ names (a leading ":"
// dropped, a relative name under TZDIR, else /usr/share/zoneinfo), else
// /etc/localtime. It opens and reads that file as it finds it, so a FIFO or a
// terminal device there would block it for good, and a huge file would be
// read whole into memory. So the file is looked at first, with one stat(),
// and only when the C library would read it again: with TZ unset, whenever
// the rules are asked for (it reads /etc/localtime again once that has
// changed); with TZ set, only while TZ holds another value than the one the
// rules were last read under (it never reads again the file of a TZ it has
// already read, however that file changes). The rules are read again only
// when TZ or that file has changed since they were last read, and only when
// the file is a regular file of at most kMaxZoneFileBytes or there is no such
// file (the rules then come from TZ itself, or are UTC's). Otherwise the last
// rules stay; before any were read, dates are UTC's. A file put in place
// between that stat() and the C library's own open can still block it: at
// /etc/localtime or the system's zone folder only root can do that. On
// Windows the system keeps the zone and no file is read.

#include <QDate>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace tk {

// Far beyond any real zone file, which holds a few kilobytes.
inline constexpr std::int64_t kMaxZoneFileBytes = std::int64_t{1} << 20;

// POSIX only: the file the rules come from for these values of TZ and TZDIR (null when
// unset); empty when TZ names none (":" alone).
[[nodiscard]] std::string zoneRulesFile(const char* tz, const char* tzdir);

// TZ and the rules' file as they stood when looked at.
struct ZoneStamp {
    std::optional<std::string> tz;
    bool fileExists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    friend bool operator==(const ZoneStamp&, const ZoneStamp&) = default;
};

struct ZoneSource {
    ZoneStamp stamp;
    bool safeToRead = false; // a regular file of sane size, or no file at all
};

// POSIX only: TZ and the stat() of the file it leads to, with whether the C
// library may read that file now without blocking or flooding.
[[nodiscard]] ZoneSource inspectZoneSource();

// The local date of a moment by the rules above.
class LocalZone {
public:
    [[nodiscard]] QDate dateAt(std::time_t moment);

private:
    void refreshRules();

    std::optional<ZoneStamp> rulesReadFrom_; // none before the rules were first read
};

} // namespace tk
