#pragma once
// The settings an X11 settings daemon publishes (the XSETTINGS protocol): the
// owner of the selection _XSETTINGS_S<screen> keeps them in the property
// _XSETTINGS_SETTINGS of its window, in the byte order the data names.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tk {

struct XSettings {
    std::map<std::string, std::int32_t, std::less<>> integers;
    std::map<std::string, std::string, std::less<>> strings; // colours are skipped

    [[nodiscard]] std::optional<std::int32_t> integer(std::string_view name) const;
};

// The settings in the property's bytes, or nothing when the data is not
// well formed (too short for what it says it holds, an unknown byte order or
// value type): a daemon that half-wrote it is then not half-believed.
[[nodiscard]] std::optional<XSettings> parseXSettings(std::string_view data);

} // namespace tk
