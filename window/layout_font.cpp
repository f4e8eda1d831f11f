#include "window/layout_font.h"

#include "toolkit/application.h"
#include "window/layout.h"

#include <QDir>
#include <QFontDatabase>

namespace layout {

void installFaceSubstitutes()
{
    static bool installed = false; // GUI thread only
    if (installed)
        return;
    installed = true;
    // A build for a system without the fonts below carries one (Windows:
    // Liberation Sans) in its resources.
    const QDir embedded(QStringLiteral(":/fonts"));
    for (const QString& name : embedded.entryList(QDir::Files))
        QFontDatabase::addApplicationFont(embedded.filePath(name));
    // "MS Sans Serif" has no Linux counterpart. Liberation Sans (metric twin of
    // Arial) matches the classic face's widths most closely among the fonts with
    // Cyrillic: 79/79/30 px against 80/78/29 px for the 11 px credits labels;
    // DejaVu Sans, fontconfig's default, runs 91/91/34 and overflows layouts.
    // The rest of the list is what fontconfig falls back to if it is missing.
    QFont::insertSubstitutions(
        kFaceName.toString(),
        {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans")});
}

QFont font(int pixelSize)
{
    installFaceSubstitutes();
    return tk::faceFont(kFaceName.toString(), pixelSize);
}

} // namespace layout
