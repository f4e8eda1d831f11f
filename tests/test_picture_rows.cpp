// The picture rows: their text form, and known pixels of the drawings decoded
// straight from the passes, which catches a wrong channel split or a shifted row.
#include <QTest>

#include "pictures/picture_rows.h"
#include "tests/support/picture_pixels.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace {

using test_support::hexDigit;
using test_support::Rgb;

enum class Picture { Startup, Credits };

std::span<const std::string_view> passRows(Picture picture, int pass)
{
    if (picture == Picture::Startup)
        return pictures::kStartupPictureRows.at(static_cast<std::size_t>(pass));
    return pictures::kCreditsPictureRows.at(static_cast<std::size_t>(pass));
}

// Colours of the drawings, as tools/draw_pictures.py paints them.
constexpr Rgb kPaper{255, 255, 255};
constexpr Rgb kGrid{218, 230, 243};
constexpr Rgb kAxis{44, 54, 76};
constexpr Rgb kCurve{206, 44, 32};
constexpr Rgb kDot{150, 24, 18};
constexpr Rgb kTitle{28, 58, 138};
constexpr Rgb kFigure{0, 26, 62};
constexpr Rgb kShirt{0, 200, 212};
constexpr Rgb kTie{0, 70, 150};

void addPixel(Picture picture, const char* name, int column, int row, Rgb colour)
{
    QTest::addRow("%s: %s", picture == Picture::Startup ? "startup" : "credits", name)
        << picture << column << row << colour.red << colour.green << colour.blue;
}

} // namespace

Q_DECLARE_METATYPE(Picture)

class TestPictureRows : public QObject {
    Q_OBJECT
private slots:
    void rowsAreUpperCaseHexOfFullWidth_data();
    void rowsAreUpperCaseHexOfFullWidth();
    void pixels_data();
    void pixels();
    void startupAxisRowIsSolid();
};

void TestPictureRows::rowsAreUpperCaseHexOfFullWidth_data()
{
    QTest::addColumn<Picture>("picture");
    QTest::addColumn<int>("pass");
    QTest::addColumn<int>("columns");
    const int startupColumns = static_cast<int>(pictures::kStartupColumns);
    const int creditsColumns = static_cast<int>(pictures::kCreditsColumns);
    QTest::newRow("startup pass 1") << Picture::Startup << 0 << startupColumns;
    QTest::newRow("startup pass 2") << Picture::Startup << 1 << startupColumns;
    QTest::newRow("startup pass 3") << Picture::Startup << 2 << startupColumns;
    QTest::newRow("credits pass 1") << Picture::Credits << 0 << creditsColumns;
    QTest::newRow("credits pass 2") << Picture::Credits << 1 << creditsColumns;
}

void TestPictureRows::rowsAreUpperCaseHexOfFullWidth()
{
    QFETCH(Picture, picture);
    QFETCH(int, pass);
    QFETCH(int, columns);
    const std::span<const std::string_view> rows = passRows(picture, pass);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string_view row = rows[r];
        if (row.size() != 2 * static_cast<std::size_t>(columns))
            QFAIL(qPrintable(QStringLiteral("data row %1 has %2 characters").arg(r + 1).arg(row.size())));
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (hexDigit(row[i]) < 0)
                QFAIL(qPrintable(QStringLiteral("data row %1, character %2 is '%3'")
                                     .arg(r + 1)
                                     .arg(i + 1)
                                     .arg(QChar::fromLatin1(row[i]))));
        }
    }
}

// Solid-coloured pixels of the startup drawing on odd and even data rows; the
// dot, title and curve colours have red and green far apart, so a red/green
// mix-up on either parity of rows shows. In the credits drawing blue and green
// differ in every colour, so swapped passes show; it has no red pass, and its
// pixels decode with red 0.
void TestPictureRows::pixels_data()
{
    QTest::addColumn<Picture>("picture");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    constexpr Picture startup = Picture::Startup;
    constexpr Picture credits = Picture::Credits;
    addPixel(startup, "top-left paper", 1, 1, kPaper);
    addPixel(startup, "paper inside the plot", 41, 41, kPaper);
    addPixel(startup, "x-axis", 61, 80, kAxis);
    addPixel(startup, "y-axis", 35, 51, kAxis);
    addPixel(startup, "dot 2^0, odd row", 35, 71, kDot);
    addPixel(startup, "dot 2^1, even row", 53, 62, kDot);
    addPixel(startup, "dot 2^2, even row", 71, 44, kDot);
    addPixel(startup, "dot 2^3, even row", 89, 8, kDot);
    addPixel(startup, "title two, odd row", 11, 33, kTitle);
    addPixel(startup, "title two, even row", 13, 34, kTitle);
    addPixel(startup, "superscript n, even row", 24, 16, kCurve);
    addPixel(startup, "superscript n, odd row", 24, 17, kCurve);
    addPixel(startup, "grid past the shown columns", 98, 31, kGrid);
    addPixel(startup, "grid on the last data row", 105, 89, kGrid);
    addPixel(credits, "sky, top-left", 1, 1, Rgb{0, 169, 214});
    addPixel(credits, "head", 26, 25, kFigure);
    addPixel(credits, "shirt", 23, 47, kShirt);
    addPixel(credits, "tie knot", 26, 45, kTie);
    addPixel(credits, "tie", 26, 51, kTie);
    addPixel(credits, "jacket, bottom-left", 1, 74, kFigure);
    addPixel(credits, "jacket past the shown part", 51, 75, kFigure);
}

void TestPictureRows::pixels()
{
    QFETCH(Picture, picture);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    const auto c = static_cast<std::size_t>(column);
    const auto r = static_cast<std::size_t>(row);
    const Rgb got = picture == Picture::Startup ? test_support::startupPixel(c, r) : test_support::creditsPixel(c, r);
    QCOMPARE(got.red, red);
    QCOMPARE(got.green, green);
    QCOMPARE(got.blue, blue);
}

// The x-axis is one unbroken line over data columns 1..95 of data row 80; a
// row or column shift in the generator breaks it.
void TestPictureRows::startupAxisRowIsSolid()
{
    for (std::size_t column = 1; column <= 95; ++column) {
        const Rgb got = test_support::startupPixel(column, 80);
        if (got != kAxis)
            QFAIL(qPrintable(
                QStringLiteral("column %1 is %2,%3,%4").arg(column).arg(got.red).arg(got.green).arg(got.blue)));
    }
}

QTEST_APPLESS_MAIN(TestPictureRows)
#include "test_picture_rows.moc"
