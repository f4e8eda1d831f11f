#pragma once
// The application object: one per process, on the GUI thread.
//
// It takes no command line: Qt sees only the program name (and on X11 the
// platform theme the toolkit names, below), so options such as -style or
// -reverse cannot change the window. On Windows it takes the
// platform's own style and the system colours; elsewhere it pins the Fusion
// style with that style's own light palette, so the fixed colours of a
// window (button face, text boxes, coloured label bands) stay readable under
// any desktop theme.
//
// On Linux it takes no desktop theme on X11 and follows the user's text cursor
// blink, double-click interval and drag distance itself (desktop_settings.h).
//
// A process that cannot open any display does not abort: Qt's messages that
// name the display that failed are kept, its advice to reinstall is replaced
// by the caller's message, and the process exits with status 1.

#include <QApplication>
#include <QTranslator>

#include "toolkit/desktop_settings.h"

#include <array>
#include <memory>

namespace tk {

// Where a build that embeds Qt's translations puts them in its resources.
inline constexpr QLatin1StringView kEmbeddedTranslations{":/translations"};

class Application {
public:
    // `noDisplayMessage` is printed, on a line of its own, when no display
    // can be opened; empty gives a plain English line.
    Application(int& argc, char** argv, QString noDisplayMessage = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Qt's own texts (context menus, scroll bar menus) in the given language,
    // whatever the user's locale: from Qt's translations folder, else from
    // the program's resources under kEmbeddedTranslations (a build that
    // carries them, such as a static one whose Qt folder is not on the
    // user's machine). Returns false when the translation is missing.
    bool loadQtTranslation(const QLocale& language);

    int run();

    // The name users know the program by, as screen readers announce the
    // application. Unlike Qt's display name it is never appended to window
    // captions, which stay exactly as each window sets them.
    static void setDisplayName(const QString& name);
    [[nodiscard]] static QString displayName();

    // The family that stands in for a face name, after substitution.
    static QString resolvedFamily(const QString& faceName);

private:
    int argc_ = 1;
    std::array<char*, 4> argv_{}; // the program name, the options Qt is given, a null
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<DesktopSettings> desktopSettings_; // dies before the app
    std::unique_ptr<QTranslator> qtTranslator_; // outlives every widget, dies before the app
};

// A font of a face at a pixel height, built directly on the family that
// stands in for the face (QFont::insertSubstitutions, set by the caller
// before the first such font). The face is resolved once; fonts made this way
// skip the substitution search each time a widget takes them.
[[nodiscard]] QFont faceFont(const QString& faceName, int pixelSize);

} // namespace tk
