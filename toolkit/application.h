#pragma once
// The application object: one per process, on the GUI thread.
//
// It takes no command line: Qt sees only the program name, so options such
// as -style or -reverse cannot change the window. It pins the Fusion style
// with that style's own light palette, so the fixed colours of a window
// (button face, text boxes, coloured label bands) stay readable under any
// desktop theme, and it maps the classic Windows face names that window
// layouts name to installed fonts with Cyrillic coverage.
//
// A process that cannot open any display does not abort: Qt's messages that
// name the display that failed are kept, its advice to reinstall is replaced
// by the caller's message, and the process exits with status 1.

#include <QApplication>
#include <QTranslator>

#include <memory>

namespace tk {

class Application {
public:
    // `noDisplayMessage` is printed, on a line of its own, when no display
    // can be opened; empty gives a plain English line.
    Application(int& argc, char** argv, QString noDisplayMessage = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Qt's own texts (context menus, scroll bar menus) in the given language,
    // whatever the user's locale. Returns false when the translation is missing.
    bool loadQtTranslation(const QLocale& language);

    int run();

    // The name users know the program by, as screen readers announce the
    // application. Unlike Qt's display name it is never appended to window
    // captions, which stay exactly as each window sets them.
    static void setDisplayName(const QString& name);
    [[nodiscard]] static QString displayName();

    // The family that stands in for a classic face name, after substitution.
    static QString resolvedFamily(const QString& faceName);

private:
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QTranslator> qtTranslator_; // outlives every widget, dies before the app
};

// Makes the standard streams safe for a process started by a launcher:
// any of fds 0, 1 and 2 that is closed is opened onto /dev/null, so that no
// file or socket opened later (such as the display connection) takes its
// number and receives what is written to it; and SIGPIPE is ignored, so a
// write to a stream whose reader has gone fails quietly instead of ending
// the process. Call it first, before anything opens a file.
void protectStandardStreams();

// Gives the process one malloc arena. glibc gives each thread that allocates
// an arena of its own, with 64 MiB of address space reserved for it; Qt's
// helper threads allocate little, so their arenas only multiply the virtual
// size (about 680 MiB instead of 150 MiB on an X server), which is what a
// virtual-memory limit (ulimit -v) counts. Call it before any thread starts.
void useOneAllocatorArena();

// Maps the classic face names to installed families.
void installFontSubstitutes();

// A font of a classic face at a pixel height, built directly on the family
// that stands in for the face. The face is resolved once; fonts made this way
// skip the substitution search each time a widget takes them.
[[nodiscard]] QFont faceFont(const QString& faceName, int pixelSize);

} // namespace tk
