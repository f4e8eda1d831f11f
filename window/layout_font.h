#pragma once
// The layout's font. The layout was drawn in "MS Sans Serif" (layout::kFaceName),
// which Linux lacks; the installed family that measures closest to it stands
// in for it, and every font of the window is made on that family.

#include <QFont>

namespace layout {

// Maps the layout's face to installed families with Cyrillic coverage. Fonts
// made by font() install the mapping themselves; call it directly only where
// the face is named to Qt by itself.
void installFaceSubstitutes();

// The layout's face at a pixel height, on the family that stands in for it.
[[nodiscard]] QFont font(int pixelSize);

} // namespace layout
