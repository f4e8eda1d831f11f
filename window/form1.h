#pragma once
// The main window: a heading, the exponent field, 26 base buttons, the list
// of powers, the startup picture and the credits panel.
//
// How the pieces meet:
//   Edit1Change   keeps the exponent text within 1..150 on every change.
//   ButtonClick   (each base button) lists base^1 .. base^N into Memo1, one
//                 stepen1 call per line, every call starting afresh from 1.
//   Timer1Timer   every 10 ms renders today's date in the user's short date
//                 format and arms the credits once characters 9-10 read 10 or
//                 more.
//   FormMouseMove at the first movement over the bare background while armed,
//                 paints the credits picture (reclama2) and shows Label4..Label9.
// The credits state lives in the Tag of Button8: 0 hidden, 8 armed, 9 shown.
// Handlers reach it, and every control, through this window's own members.

#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/image.h"
#include "window/layout.h"

#include <array>

class TForm1 : public tk::TForm {
    Q_OBJECT
public:
    enum CreditsState : int { CreditsHidden = 0, CreditsArmed = 8, CreditsShown = 9 };

    static constexpr int kMinExponent = 1;
    static constexpr int kMaxExponent = 150;

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    tk::TLabel* Label1 = nullptr;
    tk::TEdit* Edit1 = nullptr;
    tk::TLabel* Label2 = nullptr;
    std::array<tk::TButton*, layout::kBaseButtons.size()> Buttons{}; // Button1 .. Button26
    tk::TMemo* Memo1 = nullptr;
    tk::TLabel* Label3 = nullptr;
    tk::TImage* Image1 = nullptr;
    tk::TImage* Image2 = nullptr;
    tk::TLabel* Label4 = nullptr;
    tk::TLabel* Label5 = nullptr;
    tk::TLabel* Label6 = nullptr;
    tk::TLabel* Label7 = nullptr;
    tk::TLabel* Label8 = nullptr;
    tk::TLabel* Label9 = nullptr;
    tk::TTimer* Timer1 = nullptr;

    // ButtonN, counted from 1 as the buttons are named.
    [[nodiscard]] tk::TButton* Button(std::size_t number) const { return Buttons.at(number - 1); }
    // The base that ButtonN lists.
    [[nodiscard]] static int baseOfButton(std::size_t number);

    // Paints the credits picture into Image1.
    void reclama2();
    // result = base^exponent as a decimal digit string; empty for exponent <= 0.
    void stepen1(const qint32& base, const qint32& exponent, QString& result) const;

    // Event handlers.
    void ButtonClick(qint32 base);
    void Edit1Change();
    void Timer1Timer();
    void FormMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint position);

    [[nodiscard]] int creditsState() const { return Button(8)->Tag(); }

private:
    void createControls();
    void describeForAssistiveTechnology();
    void bindEvents();
    [[nodiscard]] tk::TLabel* createLabel(std::size_t index);

    // The date text last tested and the value its characters 9-10 gave: the
    // value depends on the text alone, and the calendar hands out the same
    // text until the date or the format changes.
    QString testedDate_;
    qint32 testedValue_ = 0;
};

// The one main window, set by the start-up sequence for the whole run.
extern TForm1* Form1;
