#include "app/startup.h"

#include "app/hardening.h"
#include "pictures/painting.h"
#include "toolkit/application.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QTimer>

namespace app {
namespace {

// What a user sees when no graphical display can be opened. On Windows the
// desktop is always there and no variable chooses it.
QString noDisplayMessage()
{
#ifdef _WIN32
    return QStringLiteral("qot2009: не удалось открыть окно на рабочем столе Windows.\n"
                          "qot2009: could not open a window on the Windows desktop.");
#else
    return QStringLiteral("qot2009: не удалось открыть графический дисплей: задайте переменную окружения "
                          "DISPLAY (X11) или WAYLAND_DISPLAY (Wayland).\n"
                          "qot2009: could not open a graphical display: set the environment variable "
                          "DISPLAY (X11) or WAYLAND_DISPLAY (Wayland).");
#endif
}

// The window icon, read by Qt's built-in PNG reader alone. Qt loads each of
// its image-format plugins to ask whether it reads the data, for an icon
// made from a file name and even for a reader told the format, unless that
// reader is told not to detect it.
QIcon windowIcon()
{
    QImageReader reader(QString::fromLatin1(kWindowIconResource), QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}

// How the desktop knows the program: its desktop entry (the application id
// the build gives) and its window icon.
void setIdentity()
{
    QGuiApplication::setDesktopFileName(QStringLiteral(QOT_APP_ID));
    QGuiApplication::setWindowIcon(windowIcon());
    tk::Application::setDisplayName(QStringLiteral("Степени чисел")); // as the desktop entry names it
}

} // namespace

int run(int argc, char** argv, const WhileRunning& whileRunning)
{
    protectStandardStreams();
    useOneAllocatorArena();
    tk::Application application(argc, argv, noDisplayMessage());
    setIdentity();
    application.loadQtTranslation(QLocale(QLocale::Russian, QLocale::Russia));

    pictures::StartupPainting startupPainting; // outlives the window
    int status = 0;
    {
        TForm1 window;
        Form1 = &window;
        startupPainting.paint(Form1->Image2->canvas());
        Form1->show();
        if (whileRunning)
            QTimer::singleShot(0, &window, [&window, &whileRunning] { whileRunning(window); });
        status = application.run();
        Form1 = nullptr;
    }
    return status;
}

} // namespace app
