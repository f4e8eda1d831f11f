#pragma once
// TextToInt over Qt's strings: the text's UTF-16 code units, read as they
// are, with no copy. A QString converts to the view implicitly.
#include "common/text_to_int.h"

#include <QStringView>

#include <cstddef>
#include <string_view>

namespace tk {

[[nodiscard]] inline TextToIntResult TextToInt(QStringView text)
{
    return ::TextToInt(std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())));
}

} // namespace tk
