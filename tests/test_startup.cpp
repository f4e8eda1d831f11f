// The start-up sequence as the program runs it: main() calls app::run, and so
// does this test, which meets the window from inside the running event loop,
// then closes it and checks how the run ends. Standard input is closed first,
// as some launchers start programs.
#include "app/startup.h"
#include "tests/window_test_main.h"
#include "pictures/painting.h"
#include "toolkit/image.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>

#ifdef _WIN32
namespace {
// A Windows GUI program has no console streams to guard (app/hardening.cpp).
constexpr bool kStreamsToGuard = false;
void closeStandardInput()
{
}
bool sigpipeIsIgnored()
{
    return false;
}
} // namespace
#else
#include <unistd.h>

namespace {
constexpr bool kStreamsToGuard = true;
void closeStandardInput()
{
    ::close(STDIN_FILENO);
}
bool sigpipeIsIgnored()
{
    struct sigaction pipe = {};
    return ::sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_IGN;
}
} // namespace
#endif

namespace {

TForm1* running = nullptr; // the window app::run created, while it runs
constexpr int kLoopOutlivedTheWindow = 99;
bool sigpipeIgnored = false; // as the run left it; QtTest installs handlers of its own

QImage startupPicture(QSize size)
{
    tk::TImage box(nullptr);
    box.resize(size);
    pictures::StartupPainting().paint(box.canvas());
    return box.canvas().bitmap();
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void windowIsTheGlobalMainWindowAndShown();
    void picturesAreWhereTheSequencePaintsThem();
    void exponentFieldHasTheFocusWithItsTextSelected();
    void restOfTheWindowStartsEmptyAndHidden();
    void applicationCarriesItsIdIconAndRussianTexts();
    void standardStreamsAreSafe();
};

void TestStartup::windowIsTheGlobalMainWindowAndShown()
{
    QCOMPARE(Form1, running);
    QVERIFY(running->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(running));
    QCOMPARE(running->windowTitle(), QStringLiteral("QOT 2009 (справочник по математике)"));
}

void TestStartup::picturesAreWhereTheSequencePaintsThem()
{
    QVERIFY2(running->Image2->hasPicture(), "Image2 holds no picture");
    QCOMPARE(running->Image2->canvas().bitmap(), startupPicture(running->Image2->size()));
    QVERIFY2(!running->Image1->hasPicture(), "Image1 holds a picture before the credits reveal");
}

void TestStartup::exponentFieldHasTheFocusWithItsTextSelected()
{
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(running->Edit1));
    QCOMPARE(running->Edit1->text(), QStringLiteral("1"));
    QCOMPARE(running->Edit1->selectedText(), QStringLiteral("1"));
}

void TestStartup::restOfTheWindowStartsEmptyAndHidden()
{
    QVERIFY(running->Memo1->toPlainText().isEmpty());
    for (const tk::TLabel* label :
         {running->Label4, running->Label5, running->Label6, running->Label7, running->Label8, running->Label9})
        QVERIFY2(label->isHidden(), qPrintable(label->objectName() + " is shown"));
    // The timer may have armed the reveal by now (it depends on today's date); nothing has shown it.
    QVERIFY(running->Button(8)->Tag() != TForm1::CreditsShown);
}

void TestStartup::applicationCarriesItsIdIconAndRussianTexts()
{
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(QOT_APP_ID));
    const QImage icon(QString::fromLatin1(app::kWindowIconResource));
    QVERIFY2(!icon.isNull(), "the window icon is not compiled in");
    QCOMPARE(QGuiApplication::windowIcon()
                 .pixmap(icon.size())
                 .toImage()
                 .convertToFormat(QImage::Format_ARGB32_Premultiplied),
             icon.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // Qt's own texts come from its Russian translation.
    QVERIFY(QLineEdit::tr("&Paste") != QStringLiteral("&Paste"));
}

void TestStartup::standardStreamsAreSafe()
{
    if (!kStreamsToGuard)
        QSKIP("no console streams on Windows");
    QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/0")), QStringLiteral("/dev/null"));
    QVERIFY2(sigpipeIgnored, "SIGPIPE would end the process");
}

int main(int argc, char** argv)
{
    // Run by hand, the suite gets what CTest gives it.
    QTemporaryDir runtimeDir;
    window_test::pinEnvironment(runtimeDir);
    closeStandardInput();
    int failures = -1;
    const int status = app::run(argc, argv, [&](TForm1& window) {
        running = &window;
        sigpipeIgnored = sigpipeIsIgnored();
        TestStartup tests;
        failures = QTest::qExec(&tests, argc, argv);
        running = nullptr;
        window.close();
        // Closing must end the loop; if it does not, end it with a status that says so.
        QTimer::singleShot(5000, [] { QCoreApplication::exit(kLoopOutlivedTheWindow); });
    });
    if (failures < 0) {
        std::fprintf(stderr, "FAIL: the event loop never ran with the window shown\n");
        return 1;
    }
    if (status != 0 || Form1 != nullptr) {
        std::fprintf(stderr, "FAIL: closing the window ended the run with status %d%s\n", status,
                     Form1 != nullptr ? ", Form1 still set" : "");
        return 1;
    }
    return failures;
}

#include "test_startup.moc"
