// The window icon compiled into the program: a 32 x 32 picture of at most 16
// colours on a transparent ground, and the icon the main window shows when the
// application carries it, as the start-up sequence sets it.
#include "app/startup.h"
#include "tests/form_fixture.h"
#include "tests/window_test_main.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QSet>

#include <cstdlib>

namespace {

const QString kIconResource = QString::fromLatin1(app::kWindowIconResource);

QImage resourceImage()
{
    return QImage(kIconResource).convertToFormat(QImage::Format_ARGB32);
}

// Where the icon's 32 x 32 picture first differs from `expected`, or nothing.
// Pixmaps are premultiplied, so a partly transparent pixel's colour may come
// back a step or two off; opaque pixels and every alpha must be exact.
QString firstDifference(const QIcon& icon, const QImage& expected)
{
    const QImage got = icon.pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32);
    if (got.size() != expected.size())
        return QStringLiteral("the icon is %1 x %2").arg(got.width()).arg(got.height());
    for (int y = 0; y < got.height(); ++y) {
        for (int x = 0; x < got.width(); ++x) {
            const QRgb g = got.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            const int slack = qAlpha(e) == 255 ? 0 : 3;
            const bool same = qAlpha(g) == qAlpha(e)
                && (qAlpha(e) == 0
                    || (std::abs(qRed(g) - qRed(e)) <= slack && std::abs(qGreen(g) - qGreen(e)) <= slack
                        && std::abs(qBlue(g) - qBlue(e)) <= slack));
            if (!same)
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(g, 8, 16, QLatin1Char('0'))
                    .arg(e, 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}

} // namespace

class TestWindowIcon : public QObject {
    Q_OBJECT
private slots:
    void pictureIs32By32In16Colours();
    void cornersAreTransparentAndMiddleOpaque();
    void windowShowsTheApplicationIcon();
};

void TestWindowIcon::pictureIs32By32In16Colours()
{
    const QImage image = resourceImage();
    QVERIFY2(!image.isNull(), qPrintable(kIconResource + " is not in the resources"));
    QCOMPARE(image.size(), QSize(32, 32));

    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() <= 16, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));
    // A picture, not a flat square.
    QVERIFY2(colours.size() >= 4, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));
}

void TestWindowIcon::cornersAreTransparentAndMiddleOpaque()
{
    // A rounded square: a panel's own colour shows in the corners.
    const QImage image = resourceImage();
    QVERIFY(image.hasAlphaChannel());
    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    for (const QPoint inside : {QPoint(16, 16), QPoint(3, 16), QPoint(28, 16), QPoint(16, 3), QPoint(16, 28)})
        QCOMPARE(qAlpha(image.pixel(inside)), 255);
}

void TestWindowIcon::windowShowsTheApplicationIcon()
{
    QGuiApplication::setWindowIcon(QIcon(kIconResource));
    FormFixture fixture;

    const QImage expected = resourceImage();
    const QIcon widgetIcon = fixture.form.windowIcon();
    QVERIFY(!widgetIcon.isNull());
    QString difference = firstDifference(widgetIcon, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // What the platform window hands to the window manager.
    QWindow* window = fixture.form.windowHandle();
    QVERIFY(window);
    QVERIFY(!window->icon().isNull());
    difference = firstDifference(window->icon(), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

QOT_WINDOW_TEST_MAIN(TestWindowIcon)
#include "test_window_icon.moc"
