#pragma once
// main() for window tests: the environment CTest gives every test, for a
// suite run by hand, then the application object set up exactly as the
// program sets it up (style, palette, Qt's Russian texts). The window's own
// font comes with the window (window/layout_font.h).
#include "toolkit/application.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <utility>

namespace window_test {

// What tests/CMakeLists.txt pins for every test. A variable already set is
// kept, so CTest's variants (twice the density, an English desktop) hold.
inline constexpr std::array<std::pair<const char*, const char*>, 5> kPinnedEnvironment{{
    {"QT_QPA_PLATFORM", "offscreen"},
    {"QT_SCALE_FACTOR", "1"},
    {"LC_ALL", "ru_RU.UTF-8"},
    {"LANG", "ru_RU.UTF-8"},
    {"QT_LOGGING_RULES", "qt.qpa.*=false"},
}};

// Sets what is unset; without a runtime directory of its own, Qt gets a
// private one that lasts as long as `runtimeDir`.
inline void pinEnvironment(QTemporaryDir& runtimeDir)
{
    for (const auto& [name, value] : kPinnedEnvironment)
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, value);
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") && runtimeDir.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
}

} // namespace window_test

#define QOT_WINDOW_TEST_MAIN(TestObject)                                           \
    int main(int argc, char** argv)                                                \
    {                                                                              \
        QTemporaryDir runtimeDir;                                                  \
        window_test::pinEnvironment(runtimeDir);                                   \
        tk::Application application(argc, argv);                                   \
        application.loadQtTranslation(QLocale(QLocale::Russian, QLocale::Russia)); \
        QTEST_SET_MAIN_SOURCE_PATH                                                 \
        TestObject tc;                                                             \
        return QTest::qExec(&tc, argc, argv);                                      \
    }
