#pragma once
// main() for window tests: the environment CTest gives every test, for a
// suite run by hand, then the application object set up exactly as the
// program sets it up (style, palette, Qt's Russian texts). The window's own
// font comes with the window (window/layout_font.h).
#include "pinned_environment.h"
#include "toolkit/application.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace window_test {

// Sets what is unset of what CTest pins for every test (kPinnedEnvironment),
// so that CTest's variants (twice the density, an English desktop) hold.
// Without a runtime directory of its own, Qt gets a private one that lasts
// as long as `runtimeDir`.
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
