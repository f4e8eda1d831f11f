// Checks a screenshot of the program's window, taken on another platform,
// against the same window rendered here, on the offscreen platform: the
// heading band, the startup picture and the 26 base buttons, pixel for pixel.
// The window may stand anywhere in the screenshot; it is found by its heading.
//
//   wayland_screen_check --find SCREENSHOT   exit 0 once the heading is in the picture
//   wayland_screen_check SCREENSHOT          one PASS/FAIL line per part, exit 1 if any failed
//   wayland_screen_check --write OUT.png     the client area rendered here, as a PNG
#include "window/form1.h"
#include "window/layout.h"
#include "pictures/painting.h"
#include "toolkit/application.h"

#include <QCoreApplication>
#include <QImage>

#include <cstdio>
#include <optional>

namespace {

constexpr QRgb kAqua = qRgb(0, 255, 255);

bool isAqua(const QImage& image, int x, int y)
{
    return image.valid(x, y) && (image.pixel(x, y) & RGB_MASK) == (kAqua & RGB_MASK);
}

// The top-left pixel of the first aqua band at least 40 × 10 pixels large.
std::optional<QPoint> headingCorner(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isAqua(image, x, y) && isAqua(image, x + 39, y) && isAqua(image, x, y + 9) && !isAqua(image, x - 1, y)
                && !isAqua(image, x, y - 1))
                return QPoint(x, y);
    return std::nullopt;
}

struct Part {
    QString name;
    QRect rect; // client coordinates
};

// How many pixels of `rect` differ between the two client images, and the first that does.
std::pair<int, QPoint> compare(const QImage& want, const QImage& got, QPoint gotOrigin, const QRect& rect)
{
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QPoint at = gotOrigin + QPoint(x, y);
            if (got.valid(at) && (got.pixel(at) & RGB_MASK) == (want.pixel(x, y) & RGB_MASK))
                continue;
            if (differing++ == 0)
                first = QPoint(x, y);
        }
    return {differing, first};
}

// The window as the start-up sequence leaves it, shown here.
struct StartedForm {
    pictures::StartupPainting painting;
    TForm1 form;

    StartedForm()
    {
        painting.paint(form.Image2->canvas());
        form.show();
        QCoreApplication::processEvents();
    }

    [[nodiscard]] QImage clientImage() const
    {
        return form.client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

int check(const QImage& shot)
{
    const StartedForm started;
    const TForm1& form = started.form;
    const QImage want = started.clientImage();

    const std::optional<QPoint> wantCorner = headingCorner(want);
    const std::optional<QPoint> gotCorner = headingCorner(shot);
    if (!wantCorner || !gotCorner) {
        std::printf("FAIL the heading band is %s\n", wantCorner ? "not in the screenshot" : "not in the reference");
        return 1;
    }
    const QPoint origin = *gotCorner - *wantCorner; // the client's top-left in the screenshot
    std::printf("PASS the window's client area found at %d,%d in the screenshot\n", origin.x(), origin.y());

    std::vector<Part> parts{{QStringLiteral("heading band"), form.Label1->geometry()},
                            {QStringLiteral("startup picture"), form.Image2->geometry()}};
    for (std::size_t n = 1; n <= layout::kBaseButtons.size(); ++n)
        parts.push_back({QStringLiteral("button %1").arg(form.Button(n)->text()), form.Button(n)->geometry()});

    int failures = 0;
    for (const Part& part : parts) {
        const auto [differing, first] = compare(want, shot, origin, part.rect);
        if (differing == 0) {
            std::printf("PASS %s, pixel for pixel\n", qPrintable(part.name));
        } else {
            ++failures;
            std::printf("FAIL %s: %d of %d pixels differ, the first at %d,%d\n", qPrintable(part.name), differing,
                        part.rect.width() * part.rect.height(), first.x(), first.y());
        }
    }
    return failures == 0 ? 0 : 1;
}

// Writes the client area's rendering to `path`, for a comparison made elsewhere.
int writeRendering(const QString& path)
{
    return StartedForm().clientImage().save(path, "PNG") ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const bool find = argc == 3 && qstrcmp(argv[1], "--find") == 0;
    const bool write = argc == 3 && qstrcmp(argv[1], "--write") == 0;
    if (argc != 2 && !find && !write) {
        std::fprintf(stderr, "usage: %s [--find] SCREENSHOT | --write RENDERING.png\n", argv[0]);
        return 2;
    }
    tk::Application application(argc, argv);
    if (write)
        return writeRendering(QString::fromLocal8Bit(argv[2]));
    const QImage shot = QImage(QString::fromLocal8Bit(argv[argc - 1])).convertToFormat(QImage::Format_RGB32);
    if (shot.isNull()) {
        std::printf("FAIL cannot read the screenshot %s\n", argv[argc - 1]);
        return 1;
    }
    if (find)
        return headingCorner(shot) ? 0 : 1;
    return check(shot);
}
