#pragma once
// A main window as the start-up sequence leaves it, with today's date and the
// short date format under the test's control, shown on the offscreen platform.

#include "window/form1.h"
#include "pictures/painting.h"

#include <QDate>
#include <QTest>
#include <QWindow>

#include <memory>

struct FormFixture {
    // The system's own short date format in place of one the test gives.
    struct SystemShortDate {};

    explicit FormFixture(QDate today = QDate(2009, 12, 31), const QString& pattern = QStringLiteral("dd.mm.yyyy"),
                         const QString& separator = QStringLiteral("."))
        : FormFixture(today, [pattern, separator] {
              tk::ShortDateFormat f;
              f.pattern = pattern;
              f.separator = separator;
              return f;
          })
    {
    }
    FormFixture(QDate today, SystemShortDate)
        : FormFixture(today, tk::Calendar::LocaleReader{})
    {
    }
    ~FormFixture() { Form1 = nullptr; }
    FormFixture(const FormFixture&) = delete;
    FormFixture& operator=(const FormFixture&) = delete;

    void setToday(QDate date) { *today_ = date; }

    // Pointer movement through the platform's routing, as a real pointer
    // arrives; `clientPoint` is in the window's client coordinates.
    void moveMouse(QPoint clientPoint) { QTest::mouseMove(form.windowHandle(), windowPoint(clientPoint)); }
    // A button pressed or released at a client point, through the same routing.
    void pressMouse(QPoint clientPoint, Qt::MouseButton button)
    {
        QTest::mousePress(form.windowHandle(), button, {}, windowPoint(clientPoint));
    }
    void releaseMouse(QPoint clientPoint, Qt::MouseButton button)
    {
        QTest::mouseRelease(form.windowHandle(), button, {}, windowPoint(clientPoint));
    }
    [[nodiscard]] QPoint windowPoint(QPoint clientPoint) const
    {
        return form.windowHandle()->mapFromGlobal(form.client()->mapToGlobal(clientPoint));
    }

private:
    // Both set before the window shows, since its timer ticks from then on.
    FormFixture(QDate today, tk::Calendar::LocaleReader reader)
        : today_(std::make_shared<QDate>(today))
    {
        form.calendar().setClock([date = today_] { return *date; });
        form.calendar().setLocaleReader(std::move(reader));
        Form1 = &form;
        painting.paint(Form1->Image2->canvas());
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the window was never exposed");
        // Qt drops a move to the position the pointer already has, even into a
        // new window; park the pointer over the heading, which takes moves.
        moveMouse(kParkingPoint);
    }

public:
    static constexpr QPoint kParkingPoint{400, 15};

    std::shared_ptr<QDate> today_;
    pictures::StartupPainting painting;
    TForm1 form;
};
