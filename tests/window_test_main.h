#pragma once
// main() for window tests: the application object is set up exactly as the
// program sets it up (style, palette, font substitutes, Qt's Russian texts).
#include "toolkit/application.h"

#include <QTest>

#define QOT_WINDOW_TEST_MAIN(TestObject)                                                                    \
    int main(int argc, char** argv)                                                                        \
    {                                                                                                      \
        tk::Application application(argc, argv);                                                           \
        application.loadQtTranslation(QLocale(QLocale::Russian, QLocale::Russia));                          \
        QTEST_SET_MAIN_SOURCE_PATH                                                                         \
        TestObject tc;                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                              \
    }
