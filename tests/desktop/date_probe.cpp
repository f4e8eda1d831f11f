// Prints today's date as Qt renders it in the system locale's short format,
// for the environment the probe runs in. test_hostile_env.py compares it with
// the date it expects for that environment before it judges the program.
#include <QCoreApplication>
#include <QDate>
#include <QLocale>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QLocale locale = QLocale::system();
    std::printf("%s\n", qPrintable(locale.toString(QDate::currentDate(), QLocale::ShortFormat)));
    std::fprintf(stderr, "locale %s, short date pattern %s\n", qPrintable(locale.name()),
                 qPrintable(locale.dateFormat(QLocale::ShortFormat)));
    return 0;
}
