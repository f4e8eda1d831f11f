// Picture boxes and their canvases, and the two embedded pictures as painted.
#include "tests/form_fixture.h"
#include "tests/window_test_main.h"

#include "tests/support/paint_counter.h"
#include "tests/support/picture_pixels.h"

#include <QApplication>
#include <QGuiApplication>

namespace {

// A decoded pixel as a canvas holds it: red in the low byte, blue in the third.
quint32 colour(test_support::Rgb c)
{
    // The shifts bind tighter than the ors, and each channel is widened to 32 bits before it is
    // shifted. Red 0x12, green 0x34 and blue 0x56 give 0x00563412.
    return static_cast<quint32>(c.red) | static_cast<quint32>(c.green) << 8 | static_cast<quint32>(c.blue) << 16;
}

// Takes int coordinates so that it fits the function pointer of differenceFromRows. A negative
// coordinate would turn into a huge index, so callers stay at 1 or above.
quint32 expectedStartupPixel(int c, int r)
{
    return colour(test_support::startupPixel(static_cast<std::size_t>(c), static_cast<std::size_t>(r)));
}

quint32 expectedCreditsPixel(int c, int r)
{
    return colour(test_support::creditsPixel(static_cast<std::size_t>(c), static_cast<std::size_t>(r)));
}

// The two formats hold red and blue in opposite places: canvas value 0x000000FF, pure red, becomes
// 0xFFFF0000. qRgb sets the alpha byte to 0xFF, which is also what an RGB32 image returns from
// pixel(), so the two compare directly.
QRgb toRgb(quint32 c)
{
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c >> 16 & 0xFF));
}

// Where a picture box's canvas first differs from its picture decoded from the
// rows, over the shown data columns and rows (from 1), or nothing.
QString differenceFromRows(const tk::TCanvas& canvas, QSize boxSize, QSize shown, quint32 (*expected)(int, int))
{
    // The size goes first, so that a wrong canvas is reported as such and not as a pixel mismatch.
    // The box is one larger than the shown data each way, because data starts at 1: a 97 x 89 box
    // shows 96 x 88.
    if (canvas.width() != boxSize.width() || canvas.height() != boxSize.height())
        return QStringLiteral("the canvas is %1 x %2").arg(canvas.width()).arg(canvas.height());
    for (int r = 1; r <= shown.height(); ++r)
        for (int c = 1; c <= shown.width(); ++c)
            if (canvas.pixel(c, r) != expected(c, r))
                return QStringLiteral("pixel (%1, %2)").arg(c).arg(r);
    return {};
}

// The box as the screen shows it, one device pixel per image pixel.
QImage shown(QWidget* w)
{
    // At a device pixel ratio above 1 the grabbed image is larger than the box by that factor, so
    // callers must scale their coordinates.
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Qt Test runs the private slots as tests and feeds a slot from the _data slot that bears its
// name. The tests share no state: each makes its own box or its own FormFixture, so they can run
// alone or in another order.
class TestPictures : public QObject {
    Q_OBJECT
private slots:
    void canvasStartsWhiteAtBoxSize();
    void canvasReadsBackLastWrite_data();
    void canvasReadsBackLastWrite();
    void canvasOutsideIsInvalidAndIgnored_data();
    void canvasOutsideIsInvalidAndIgnored();
    void emptyBoxShowsBackground();
    void writesRepaintTheShownBox();

    void startupPictureMatchesRows();
    void startupPictureKeepsWhiteEdgesAndDropsHiddenData();
    void startupRowTableKeepsLastPass();
    void startupPictureShownPixelForPixel();

    void creditsPictureMatchesRows();
    void creditsPictureTwiceIsTheSame();
    void creditsPictureShownPixelForPixel();
};

void TestPictures::canvasStartsWhiteAtBoxSize()
{
    QWidget parent;
    tk::TImage box(&parent);
    // The size must be set before the first canvas() call, which makes the bitmap at the size the
    // box has then. Until that call the box has no picture.
    box.resize(7, 4);
    QVERIFY(!box.hasPicture());
    tk::TCanvas& canvas = box.canvas();
    QVERIFY(box.hasPicture());
    QCOMPARE(canvas.width(), 7);
    QCOMPARE(canvas.height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            QCOMPARE(canvas.pixel(x, y), kWhiteColor);
    // Resizing the box later keeps the bitmap it made.
    box.resize(20, 20);
    QCOMPARE(box.canvas().width(), 7);
}

void TestPictures::canvasReadsBackLastWrite_data()
{
    QTest::addColumn<quint32>("written");
    QTest::addColumn<quint32>("read");
    QTest::newRow("black") << 0u << 0u;
    QTest::newRow("white") << 0x00FFFFFFu << 0x00FFFFFFu;
    QTest::newRow("red") << 0x000000FFu << 0x000000FFu;
    QTest::newRow("green") << 0x0000FF00u << 0x0000FF00u;
    QTest::newRow("blue") << 0x00FF0000u << 0x00FF0000u;
    QTest::newRow("mixed") << 0x00563412u << 0x00563412u;
    // Only the low three bytes come back: 0xAB563412 reads as 0x00563412.
    QTest::newRow("top byte is not stored") << 0xAB563412u << 0x00563412u;
}

void TestPictures::canvasReadsBackLastWrite()
{
    QFETCH(quint32, written);
    QFETCH(quint32, read);
    QWidget parent;
    tk::TImage box(&parent);
    box.resize(3, 3);
    // A first colour other than white, so that the "white" row cannot pass on a pixel that was
    // never written.
    box.canvas().setPixel(1, 2, 0x00123456);
    box.canvas().setPixel(1, 2, written);
    QCOMPARE(box.canvas().pixel(1, 2), read);
    // The mirrored position must still be white, which would fail if x and y were swapped.
    QCOMPARE(box.canvas().pixel(2, 1), kWhiteColor);
}

void TestPictures::canvasOutsideIsInvalidAndIgnored_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::newRow("left") << QPoint(-1, 0);
    QTest::newRow("above") << QPoint(0, -1);
    // The box is 5 x 4, so valid x runs from 0 to 4 and x = 5 is the first column outside;
    // likewise y = 4 below.
    QTest::newRow("right edge") << QPoint(5, 0);
    QTest::newRow("bottom edge") << QPoint(0, 4);
    // Extreme values would overflow an offset worked out ahead of the bounds check.
    QTest::newRow("far") << QPoint(std::numeric_limits<int>::max(), std::numeric_limits<int>::min());
}

void TestPictures::canvasOutsideIsInvalidAndIgnored()
{
    QFETCH(QPoint, point);
    QWidget parent;
    tk::TImage box(&parent);
    box.resize(5, 4);
    tk::TCanvas& canvas = box.canvas();
    // A deep copy, so the later write cannot reach the image it is compared with.
    const QImage before = canvas.bitmap().copy();
    QCOMPARE(canvas.pixel(point.x(), point.y()), kInvalidColor);
    // Writes black, which would stand out on the white canvas if it landed on a neighbouring
    // pixel.
    canvas.setPixel(point.x(), point.y(), 0);
    QCOMPARE(canvas.bitmap(), before);
}

void TestPictures::emptyBoxShowsBackground()
{
    FormFixture f;
    // Grabs the client area behind Image1's place, not the box itself, so that what shows through
    // an empty box is in the image. Every third pixel each way is sampled.
    const QImage area =
        f.form.client()->grab(f.form.Image1->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb face = QApplication::palette().color(QPalette::Button).rgb();
    for (int y = 0; y < area.height(); y += 3)
        for (int x = 0; x < area.width(); x += 3)
            QCOMPARE(area.pixel(x, y), face);
}

void TestPictures::writesRepaintTheShownBox()
{
    // Writes after the window is shown reach the screen: each burst of writes
    // brings a repaint, however many pixels it changes.
    FormFixture f;
    test_support::PaintCounter counter;
    counter.watch(f.form.Image2);
    for (int round = 1; round <= 3; ++round) {
        // Read anew each round, so that paints from the round before, its grab included, cannot
        // satisfy the wait below.
        const int before = counter.count(f.form.Image2);
        for (int x = 1; x < 40; ++x)
            f.form.Image2->canvas().setPixel(x, 10 + round, 0x000000FFu * static_cast<quint32>(round));
        // Waits with the event loop running, since a repaint may arrive only after the writes
        // return. It comes before the grab, which would draw the box by itself and hide a missing
        // repaint.
        QTRY_VERIFY(counter.count(f.form.Image2) > before);
        const QImage image = shown(f.form.Image2);
        QCOMPARE(image.pixel(20 * qRound(f.form.Image2->devicePixelRatioF()),
                             (10 + round) * qRound(f.form.Image2->devicePixelRatioF())),
                 toRgb(0x000000FFu * static_cast<quint32>(round)));
    }
}

void TestPictures::startupPictureMatchesRows()
{
    FormFixture f;
    const tk::TCanvas& canvas = f.form.Image2->canvas();
    const QString difference = differenceFromRows(canvas, {97, 89}, {96, 88}, expectedStartupPixel);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // Odd and even rows take red and green from opposite passes.
    QCOMPARE(canvas.pixel(5, 45), expectedStartupPixel(5, 45));
    QCOMPARE(canvas.pixel(5, 46), expectedStartupPixel(5, 46));
    // The last data pixel that fits, in the bottom right corner of the 97 x 89 canvas.
    QCOMPARE(canvas.pixel(96, 88), expectedStartupPixel(96, 88));
}

void TestPictures::startupPictureKeepsWhiteEdgesAndDropsHiddenData()
{
    // Data column c lands on pixel c, so pixel column 0 and row 0 are never
    // painted, and data column 97+ and row 89 fall outside the 97 x 89 box.
    tk::TImage box(nullptr);
    box.resize(200, 200); // a larger box shows what a 97 x 89 one must hide
    pictures::StartupPainting painting;
    painting.paint(box.canvas());
    tk::TCanvas& big = box.canvas();
    FormFixture f;
    const tk::TCanvas& canvas = f.form.Image2->canvas();
    for (int i = 0; i < 97; ++i)
        QCOMPARE(canvas.pixel(i, 0), kWhiteColor);
    for (int i = 0; i < 89; ++i)
        QCOMPARE(canvas.pixel(0, i), kWhiteColor);
    // Data pixel (105, 89) is painted in the larger box although the shown one has no room for it,
    // and the next pixel diagonally stays white. The loop below then shows that the smaller box
    // cuts the picture off without shifting it.
    QCOMPARE(big.pixel(105, 89), expectedStartupPixel(105, 89));
    QCOMPARE(big.pixel(106, 90), kWhiteColor);
    for (int y = 0; y < 89; ++y)
        for (int x = 0; x < 97; ++x)
            QCOMPARE(canvas.pixel(x, y), big.pixel(x, y));
}

void TestPictures::startupRowTableKeepsLastPass()
{
    FormFixture f;
    // Index 2 is the third pass. Comparing as string_view compares the characters of a row, not
    // addresses.
    for (std::size_t r = 0; r < pictures::kStartupRows; ++r)
        QCOMPARE(std::string_view(f.painting.rowTable()[r]), pictures::kStartupPictureRows[2][r]);
}

void TestPictures::startupPictureShownPixelForPixel()
{
    FormFixture f;
    const QImage image = shown(f.form.Image2);
    const qreal dpr = f.form.Image2->devicePixelRatioF();
    const int scale = qRound(dpr);
    // An unset QT_SCALE_FACTOR reads as 0, which max turns into 1.
    QCOMPARE(scale, std::max(1, qEnvironmentVariableIntValue("QT_SCALE_FACTOR")));
    QCOMPARE(image.size(), QSize(97, 89) * scale);
    // Every device pixel is exactly its bitmap pixel: no smoothing at any scale.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != toRgb(f.form.Image2->canvas().pixel(x / scale, y / scale)))
                QFAIL(qPrintable(QStringLiteral("device pixel (%1, %2) at scale %3").arg(x).arg(y).arg(dpr)));
}

void TestPictures::creditsPictureMatchesRows()
{
    FormFixture f;
    // Image1 gets its picture from this call, so it must come before the canvas is read.
    f.form.reclama2();
    const tk::TCanvas& canvas = f.form.Image1->canvas();
    const QString difference = differenceFromRows(canvas, {51, 75}, {50, 74}, expectedCreditsPixel);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    for (int i = 0; i < 51; ++i)
        QCOMPARE(canvas.pixel(i, 0), kWhiteColor);
    for (int i = 0; i < 75; ++i)
        QCOMPARE(canvas.pixel(0, i), kWhiteColor);
    // Column 25 must hold no red in any data row, whatever its green and blue are.
    for (int r = 1; r <= 74; ++r)
        QCOMPARE(redOf(canvas.pixel(25, r)), std::uint8_t{0});
}

void TestPictures::creditsPictureTwiceIsTheSame()
{
    FormFixture f;
    f.form.reclama2();
    const QImage once = f.form.Image1->canvas().bitmap().copy();
    // Painting over the finished picture must give the same pixels, which would fail if a result
    // depended on what the canvas already held.
    f.form.reclama2();
    QCOMPARE(f.form.Image1->canvas().bitmap(), once);
}

void TestPictures::creditsPictureShownPixelForPixel()
{
    FormFixture f;
    f.form.reclama2();
    const QImage image = shown(f.form.Image1);
    const int scale = qRound(f.form.Image1->devicePixelRatioF());
    QCOMPARE(image.size(), QSize(51, 75) * scale);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixel(x, y), toRgb(f.form.Image1->canvas().pixel(x / scale, y / scale)));
}

// The .moc include after this line is needed because a Q_OBJECT class defined in a .cpp file has
// its meta-object code compiled with that file.
QOT_WINDOW_TEST_MAIN(TestPictures)
#include "test_pictures.moc"
