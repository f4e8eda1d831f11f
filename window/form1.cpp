#include "window/form1.h"

#include "arith/exact_power.h"
#include "window/layout.h"
#include "window/layout_font.h"
#include "pictures/painting.h"
#include "toolkit/text_to_int_qt.h"

#include <QFont>

#include <chrono>
#include <string>

TForm1* Form1 = nullptr;

namespace {

// The date test reads characters 9 and 10 of the short date, counted from 1.
constexpr qsizetype kDateTestFrom = 8;
constexpr qsizetype kDateTestCharacters = 2;

} // namespace

TForm1::TForm1(QWidget* parent)
    : tk::TForm(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setCaption(layout::kCaption.toString());
    setFont(layout::font(layout::kWindowFontPixels));
    setClientExtent(layout::kClientExtent);
    setOuterGeometry(layout::kOuterGeometry);
    // Nothing of the date past what the date test reads is rendered.
    calendar().setShortDateLength(kDateTestFrom + kDateTestCharacters);
    createControls();
    describeForAssistiveTechnology();
    bindEvents();
}

TForm1::~TForm1() = default;

// The table counts from 0 and the names from 1: number 8 reads entry 7, base 19. Number 0 wraps to
// a huge index, so at() throws std::out_of_range, as it does for 27.
int TForm1::baseOfButton(std::size_t number)
{
    return layout::kBaseButtons.at(number - 1).base;
}

// The index is the label's number less one. Rows with the window's font size keep the font they
// already have; only Label1 (21 px) and Label2 (16 px) get their own.
tk::TLabel* TForm1::createLabel(std::size_t index)
{
    const layout::LabelLayout& row = layout::kLabels.at(index);
    auto* label = new tk::TLabel(client()); // owned by the window
    label->setObjectName(row.name.toString());
    if (row.fontPixels != layout::kWindowFontPixels)
        label->setFont(layout::font(row.fontPixels));
    label->setCaption(row.text.toString());
    label->setBounds(row.rect);
    label->setVisible(row.visibleAtStart);
    return label;
}

// Creation order is the drawing order and the keyboard order: labels and
// pictures first, then Edit1, Button1..Button12, Memo1, Button13..Button26.
void TForm1::createControls()
{
    QWidget* const parent = client();

    Label1 = createLabel(0);
    Label1->setBackgroundColor(layout::kHeadingBand);
    // Dark text on the aqua band whatever the palette, so a dark theme's light
    // window text cannot make the heading unreadable.
    Label1->setTextColor(Qt::black);
    Label2 = createLabel(1);
    Label3 = createLabel(2);

    Image1 = new tk::TImage(parent);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(layout::kImage1);
    Image2 = new tk::TImage(parent);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(layout::kImage2);

    Label4 = createLabel(3);
    Label5 = createLabel(4);
    Label6 = createLabel(5);
    Label7 = createLabel(6);
    Label8 = createLabel(7);
    Label9 = createLabel(8);

    // Edit1 receives its text before its change event is bound: no event yet.
    Edit1 = new tk::TEdit(parent);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(layout::kEdit1);
    Edit1->setText(QStringLiteral("1"));

    // The slot in Buttons follows the index, not the moment of creation, so making Memo1 between
    // the two loops leaves the numbering intact: index 12 becomes Button13 with base 41.
    const auto createButton = [&](std::size_t index) {
        auto* button = new tk::TButton(parent);
        button->setObjectName(QStringLiteral("Button%1").arg(index + 1));
        button->setText(QString::number(layout::kBaseButtons[index].base));
        button->setGeometry(QRect(layout::kBaseButtons[index].topLeft, layout::kButtonSize));
        Buttons[index] = button;
    };
    for (std::size_t i = 0; i < layout::kButtonsBeforeMemo; ++i)
        createButton(i);

    Memo1 = new tk::TMemo(parent);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(layout::kMemo1);

    for (std::size_t i = layout::kButtonsBeforeMemo; i < layout::kBaseButtons.size(); ++i)
        createButton(i);

    Timer1 = new tk::TTimer(this, std::chrono::milliseconds(layout::kTimerIntervalMs));
    Timer1->setObjectName(QStringLiteral("Timer1"));
}

// Names and descriptions a screen reader announces; labels speak their text.
void TForm1::describeForAssistiveTechnology()
{
    Label2->setBuddy(Edit1);
    Edit1->setAccessibleName(QStringLiteral("Показатель степени"));
    Edit1->setAccessibleDescription(QStringLiteral("Сколько степеней выписать: число от 1 до 150"));
    for (std::size_t n = 1; n <= layout::kBaseButtons.size(); ++n) {
        const QString base = QString::number(baseOfButton(n));
        Button(n)->setAccessibleName(QStringLiteral("Степени числа %1").arg(base));
        Button(n)->setAccessibleDescription(
            QStringLiteral("Выписать степени числа %1 с первой по указанную в поле «степень»").arg(base));
    }
    Memo1->setAccessibleName(QStringLiteral("Список степеней"));
    Memo1->setAccessibleDescription(QStringLiteral("Степени выбранного числа, по одной в строке, начиная с первой"));
    Image2->setAccessibleName(QStringLiteral("Рисунок: график показательной функции"));
    Image2->setAccessibleDescription(QStringLiteral("Кривая y = 2 в степени x на координатной сетке"));
    Image1->setAccessibleName(QStringLiteral("Портрет автора"));
}

void TForm1::bindEvents()
{
    connect(this, &tk::TForm::mouseMove, this, &TForm1::FormMouseMove);
    connect(Edit1, &tk::TEdit::change, this, &TForm1::Edit1Change);
    for (std::size_t i = 0; i < layout::kBaseButtons.size(); ++i) {
        // Copied into each connection's lambda, since this local is gone by the time a click
        // arrives.
        const qint32 base = layout::kBaseButtons[i].base;
        connect(Buttons[i], &QPushButton::clicked, this, [this, base] { ButtonClick(base); });
    }
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

void TForm1::reclama2()
{
    pictures::paintCreditsPicture(Image1->canvas());
}

// The power passes through a digit string because it soon outgrows any built-in integer: 97^150
// has 299 digits.
void TForm1::stepen1(const qint32& base, const qint32& exponent, QString& result) const
{
    std::string digits;
    arith::exactPowerInto(base, exponent, digits);
    result = QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
}

void TForm1::ButtonClick(qint32 base)
{
    const QString exponentText = Edit1->text();
    // Leaving before the memo is cleared keeps the previous list when the field is empty.
    if (exponentText.isEmpty())
        return;
    const auto update = Memo1->beginUpdate(); // the area takes the lines at once, view at the top
    Memo1->clearLines();
    const qint32 count = tk::TextToInt(exponentText).value;
    QString line;
    for (qint32 k = 1; k <= count; ++k) {
        stepen1(base, k, line);
        Memo1->appendLine(line);
    }
}

// An empty field is left alone so the user can clear it before typing a new number. The value is
// read once, before any correction, so at most one branch runs: "0" becomes 1, "200" becomes 150.
void TForm1::Edit1Change()
{
    const QString text = Edit1->text();
    const qint32 value = tk::TextToInt(text).value;
    // Each setText raises this handler once more, nested; that run finds the
    // text within bounds and sets nothing.
    if (value < kMinExponent && !text.isEmpty())
        Edit1->setText(QString::number(kMinExponent));
    if (value > kMaxExponent)
        Edit1->setText(QString::number(kMaxExponent));
}

void TForm1::Timer1Timer()
{
    const QString& date = calendar().todayAsShortDate();
    // Characters 9 and 10 (from 1): both, the ninth alone, or none, taken in
    // place.
    const qint32 value = tk::TextToInt(QStringView(date).mid(kDateTestFrom, kDateTestCharacters)).value;
    if (value >= 10 && Button(8)->Tag() != CreditsShown)
        Button(8)->setTag(CreditsArmed);
}

// Moving the state on to CreditsShown makes this a one-time step: later movements return at the
// first test.
void TForm1::FormMouseMove(Qt::MouseButtons /*buttons*/, Qt::KeyboardModifiers /*modifiers*/, QPoint /*position*/)
{
    if (Button(8)->Tag() != CreditsArmed)
        return;
    reclama2();
    Button(8)->setTag(CreditsShown);
    for (tk::TLabel* label : {Label4, Label5, Label6, Label7, Label8, Label9})
        label->show();
}
