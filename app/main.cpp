// Process entry: the start-up sequence and the end of the run.
//
//  1. The application object is initialised; it names the desktop entry
//     and carries the window icon.
//  2. The main window is created from its layout; its timer runs, but ticks
//     come only through the event loop.
//  3. The startup picture is painted into Image2, with no event delivered.
//  4. The window is shown and Edit1 takes the focus with its text selected.
//  5. The event loop runs until the window is closed.
//  6. The window and its controls are destroyed, then the startup row table
//     and the conversion text; the process ends with status 0.

#include "window/form1.h"
#include "pictures/painting.h"
#include "toolkit/application.h"

#include <QGuiApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    tk::Application application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("ru.qot2009.Stepeni"));
    tk::Application::setDisplayName(QStringLiteral("Степени чисел")); // as the desktop entry names it
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/ru.qot2009.Stepeni.png")));
    application.loadQtTranslation(QLocale(QLocale::Russian, QLocale::Russia));

    pictures::StartupPainting startupPainting; // outlives the window
    int status = 0;
    {
        TForm1 window;
        Form1 = &window;
        startupPainting.paint(Form1->Image2->canvas());
        Form1->show();
        status = application.run();
        Form1 = nullptr;
    }
    return status;
}
