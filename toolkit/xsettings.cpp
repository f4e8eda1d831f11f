#include "toolkit/xsettings.h"

#include <cstddef>

namespace tk {
namespace {

// Reads the property's fields in order; any read past the end fails the whole.
class Reader {
public:
    explicit Reader(std::string_view data)
        : data_(data)
    {
    }

    bool byteOrder()
    {
        const std::optional<std::uint8_t> order = card8();
        if (!order || *order > 1)
            return false;
        mostSignificantFirst_ = *order == 1; // LSBFirst 0, MSBFirst 1, as in the X protocol
        return skip(3);
    }

    std::optional<std::uint8_t> card8()
    {
        if (data_.size() - at_ < 1)
            return std::nullopt;
        return static_cast<std::uint8_t>(data_[at_++]);
    }

    std::optional<std::uint32_t> card(std::size_t bytes)
    {
        if (data_.size() - at_ < bytes)
            return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const auto byte = static_cast<std::uint8_t>(data_[at_ + (mostSignificantFirst_ ? i : bytes - 1 - i)]);
            value = (value << 8U) | byte;
        }
        at_ += bytes;
        return value;
    }

    // LENGTH bytes, then the padding to a multiple of four.
    std::optional<std::string> padded(std::uint32_t length)
    {
        const std::size_t whole = (static_cast<std::size_t>(length) + 3U) & ~std::size_t{3};
        if (data_.size() - at_ < whole)
            return std::nullopt;
        std::string text(data_.substr(at_, length));
        at_ += whole;
        return text;
    }

    bool skip(std::size_t bytes)
    {
        if (data_.size() - at_ < bytes)
            return false;
        at_ += bytes;
        return true;
    }

private:
    std::string_view data_;
    std::size_t at_ = 0;
    bool mostSignificantFirst_ = false;
};

enum class ValueType : std::uint8_t { Integer = 0, String = 1, Color = 2 };

// One setting: type, name, serial, value. False when the data ends early or
// the type is unknown.
bool readSetting(Reader& in, XSettings& into)
{
    const std::optional<std::uint8_t> type = in.card8();
    const std::optional<std::uint32_t> nameLength = type && in.skip(1) ? in.card(2) : std::nullopt;
    const std::optional<std::string> name = nameLength ? in.padded(*nameLength) : std::nullopt;
    if (!name || !in.card(4)) // the serial of its last change
        return false;
    switch (static_cast<ValueType>(*type)) {
    case ValueType::Integer: {
        const std::optional<std::uint32_t> value = in.card(4);
        if (!value)
            return false;
        into.integers[*name] = static_cast<std::int32_t>(*value);
        return true;
    }
    case ValueType::String: {
        const std::optional<std::uint32_t> length = in.card(4);
        const std::optional<std::string> value = length ? in.padded(*length) : std::nullopt;
        if (!value)
            return false;
        into.strings[*name] = *value;
        return true;
    }
    case ValueType::Color: return in.skip(8); // red, green, blue, alpha
    }
    return false;
}

} // namespace

std::optional<std::int32_t> XSettings::integer(std::string_view name) const
{
    const auto it = integers.find(name);
    if (it == integers.end())
        return std::nullopt;
    return it->second;
}

std::optional<XSettings> parseXSettings(std::string_view data)
{
    Reader in(data);
    if (!in.byteOrder() || !in.card(4)) // the serial
        return std::nullopt;
    const std::optional<std::uint32_t> count = in.card(4);
    if (!count)
        return std::nullopt;
    XSettings settings;
    // Each setting takes at least 12 bytes, so a count beyond the data fails
    // at its end, not after as many rounds as it claims.
    for (std::uint32_t i = 0; i < *count; ++i)
        if (!readSetting(in, settings))
            return std::nullopt;
    return settings;
}

} // namespace tk
