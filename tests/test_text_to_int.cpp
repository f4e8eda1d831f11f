// The integer text conversion, rule by rule, over UTF-8 bytes, UTF-16 text and Qt strings.
#include <QTest>

#include "common/text_to_int.h"
#include "toolkit/text_to_int_qt.h"

#include <string>

// The conversion is usable in constant expressions.
static_assert(TextToInt(std::string_view("$FF")).value == 255);
// The digits reach 2147483648, one more than an int holds, before the sign applies. Signed
// overflow is an error in a constant expression, so this also proves the arithmetic avoids it.
static_assert(TextToInt(std::string_view("-2147483648")).ok);

// One table of rules serves bytes, UTF-16 and Qt strings, so a row added to rules_data is checked
// three times.
class TestTextToInt : public QObject {
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void utf16AgreesWithBytes_data() { rules_data(); }
    void utf16AgreesWithBytes();
    void qtStringAgreesWithBytes_data() { rules_data(); }
    void qtStringAgreesWithBytes();
    void zeroCharacterEndsText_data();
    void zeroCharacterEndsText();
    void nonAsciiIsNoDigit();
};

// On a failure the value is still defined: it is what was read up to the stop. The sign is applied
// only when the digits run to the end of the text.
void TestTextToInt::rules_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("ok");

    // Blanks and empties.
    QTest::newRow("empty") << QByteArray("") << 0 << false;
    QTest::newRow("three blanks") << QByteArray("   ") << 0 << false;
    QTest::newRow("leading blank") << QByteArray(" 7") << 7 << true;
    QTest::newRow("several leading blanks") << QByteArray("   7") << 7 << true;
    QTest::newRow("blanks before sign") << QByteArray("  -7") << -7 << true;
    // Blanks are skipped in front only; behind the digits a blank ends the conversion like any
    // other character, with 7 kept and ok false.
    QTest::newRow("trailing blank stops") << QByteArray("7 ") << 7 << false;
    QTest::newRow("tab is no blank") << QByteArray("\t7") << 0 << false;
    // Signs.
    QTest::newRow("plus") << QByteArray("+5") << 5 << true;
    QTest::newRow("minus") << QByteArray("-3") << -3 << true;
    QTest::newRow("minus zero") << QByteArray("-0") << 0 << true;
    QTest::newRow("lone minus") << QByteArray("-") << 0 << false;
    QTest::newRow("lone plus") << QByteArray("+") << 0 << false;
    QTest::newRow("two signs") << QByteArray("--5") << 0 << false;
    QTest::newRow("blank after sign") << QByteArray("- 5") << 0 << false;
    // Decimal digits and early stops.
    QTest::newRow("zero") << QByteArray("0") << 0 << true;
    QTest::newRow("leading zeros") << QByteArray("007") << 7 << true;
    QTest::newRow("150") << QByteArray("150") << 150 << true;
    QTest::newRow("letters") << QByteArray("abc") << 0 << false;
    QTest::newRow("digits then letters") << QByteArray("12abc") << 12 << false;
    // The conversion stops at x before the sign is applied, so the value is 5 and not -5.
    QTest::newRow("early stop drops sign") << QByteArray("-5x") << 5 << false;
    QTest::newRow("decimal point") << QByteArray("3.5") << 3 << false;
    // Hexadecimal prefixes.
    QTest::newRow("dollar") << QByteArray("$10") << 16 << true;
    QTest::newRow("x") << QByteArray("x10") << 16 << true;
    QTest::newRow("X") << QByteArray("X1f") << 31 << true;
    QTest::newRow("0x") << QByteArray("0x10") << 16 << true;
    QTest::newRow("0X") << QByteArray("0XfF") << 255 << true;
    // 9 * 16 + 6 = 150.
    QTest::newRow("$96") << QByteArray("$96") << 150 << true;
    QTest::newRow("$97") << QByteArray("$97") << 151 << true;
    QTest::newRow("minus hex") << QByteArray("-$10") << -16 << true;
    QTest::newRow("lone dollar") << QByteArray("$") << 0 << false;
    QTest::newRow("lone 0x") << QByteArray("0x") << 0 << false;
    QTest::newRow("hex then junk") << QByteArray("$1G") << 1 << false;
    QTest::newRow("hex early stop drops sign") << QByteArray("-$1G") << 1 << false;
    // The sign belongs before the prefix; after it, a minus is no digit and nothing has been read
    // yet.
    QTest::newRow("sign after prefix") << QByteArray("$-1") << 0 << false;
    QTest::newRow("digit pair") << QByteArray("$A7") << 167 << true;
    // 32-bit limits, decimal.
    QTest::newRow("max") << QByteArray("2147483647") << 2147483647 << true;
    QTest::newRow("min") << QByteArray("-2147483648") << (-2147483647 - 1) << true;
    // The last digit is taken and the result wraps: 214748364 * 10 + 8 is 2^31, which reads as the
    // smallest int. Without a minus that is a failure.
    QTest::newRow("wrap 2^31") << QByteArray("2147483648") << (-2147483647 - 1) << false;
    QTest::newRow("wrap 2^31+1") << QByteArray("2147483649") << -2147483647 << false;
    // All digits are read here, so the sign still applies although ok is false: 2147483649 wraps
    // to -2147483647, and negated gives 2147483647.
    QTest::newRow("wrap negated") << QByteArray("-2147483649") << 2147483647 << false;
    // Another digit is taken only while the value is at most 214748364, a tenth of the largest
    // int. Nine nines are above that, so the tenth is left unread.
    QTest::newRow("ten nines stop at limit") << QByteArray("9999999999") << 999999999 << false;
    // 214748364 is exactly the limit, so one more digit still goes in; in the next row 214748365
    // is past it.
    QTest::newRow("limit then digit") << QByteArray("2147483640") << 2147483640 << true;
    QTest::newRow("above limit stops") << QByteArray("2147483650") << 214748365 << false;
    // After 2147483648 the value has wrapped, and the zero that follows is refused instead of
    // being multiplied in.
    QTest::newRow("wrapped stops next digit") << QByteArray("21474836480") << (-2147483647 - 1) << false;
    QTest::newRow("leading zeros before max") << QByteArray("0002147483647") << 2147483647 << true;
    // 32-bit limits, hexadecimal.
    QTest::newRow("hex all ones") << QByteArray("$FFFFFFFF") << -1 << true;
    // Hexadecimal digits may fill all 32 bits, so a set sign bit is no failure, unlike the same
    // number in decimal.
    QTest::newRow("hex sign bit") << QByteArray("$80000000") << (-2147483647 - 1) << true;
    // The digits give -1, and the minus turns it into 1.
    QTest::newRow("hex negated all ones") << QByteArray("-$FFFFFFFF") << 1 << true;
    // The hexadecimal limit is 0x0FFFFFFF, above which another digit would push bits out at the
    // top. 0x12345678 is past it, so the 9 is not taken.
    QTest::newRow("hex nine digits stop") << QByteArray("$123456789") << 0x12345678 << false;
    // The limit is on the value, not on the count of digits: after the leading zero and seven F,
    // one more F still fits and fills the 32 bits.
    QTest::newRow("hex 0FFFFFFF then digit") << QByteArray("$0FFFFFFFF") << -1 << true;
    QTest::newRow("hex above limit stops") << QByteArray("$1FFFFFFFF") << 0x1FFFFFFF << false;
}

void TestTextToInt::rules()
{
    QFETCH(QByteArray, text);
    QFETCH(int, value);
    QFETCH(bool, ok);
    const auto r = TextToInt(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    QCOMPARE(r.value, value);
    QCOMPARE(r.ok, ok);
}

void TestTextToInt::utf16AgreesWithBytes()
{
    QFETCH(QByteArray, text);
    QFETCH(int, value);
    QFETCH(bool, ok);
    // Each byte becomes one UTF-16 unit, which is right only while the rows in rules_data stay
    // ASCII.
    const std::u16string wide(text.begin(), text.end());
    const TextToIntResult expected{value, ok};
    QCOMPARE(TextToInt(std::u16string_view(wide)), expected);
}

void TestTextToInt::qtStringAgreesWithBytes()
{
    QFETCH(QByteArray, text);
    QFETCH(int, value);
    QFETCH(bool, ok);
    const TextToIntResult expected{value, ok};
    const QString whole = QString::fromLatin1(text);
    QCOMPARE(tk::TextToInt(whole), expected);
    // A view into a longer text ends where the view ends.
    const QString padded = QLatin1Char('x') + whole + QLatin1Char('9');
    // For the row "7" the longer text is x79: reading past the view would give 79, and starting
    // before it would meet a hexadecimal prefix.
    QCOMPARE(tk::TextToInt(QStringView(padded).mid(1, whole.size())), expected);
}

void TestTextToInt::zeroCharacterEndsText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("ok");
    // clang-format off
    QTest::newRow("after digits") << QByteArray("15\0" "99", 5) << 15 << true;
    // The x stops the conversion first, so the zero behind it cannot turn the result into a
    // success.
    QTest::newRow("after junk is never reached") << QByteArray("1x\0" "9", 4) << 1 << false;
    // The literal is split because \012 would be a single octal escape. The explicit length keeps
    // the characters behind the zero in the array.
    QTest::newRow("first") << QByteArray("\0" "12", 3) << 0 << false;
    QTest::newRow("after sign") << QByteArray("-\0" "1", 3) << 0 << false;
    QTest::newRow("after hex digits") << QByteArray("$FF\0" "F", 5) << 255 << true;
    // clang-format on
}

void TestTextToInt::zeroCharacterEndsText()
{
    QFETCH(QByteArray, text);
    QFETCH(int, value);
    QFETCH(bool, ok);
    const TextToIntResult expected{value, ok};
    // The view gets its length from the array, so the zero and what follows it do reach the
    // conversion.
    QCOMPARE(TextToInt(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))), expected);
}

// The unit U+0131 has the low byte 0x31, the digit 1, so narrowing it to a byte before the
// comparison would read a 1.
void TestTextToInt::nonAsciiIsNoDigit()
{
    // Cyrillic letters and full-width digits are no digits; the conversion stops there.
    QCOMPARE(TextToInt(std::u16string_view(u"12\u0437")), (TextToIntResult{12, false}));
    QCOMPARE(TextToInt(std::u16string_view(u"\uFF11")), (TextToIntResult{0, false}));
    // A UTF-16 unit whose low byte is a digit must not pass for that digit.
    QCOMPARE(TextToInt(std::u16string_view(u"\u0131")), (TextToIntResult{0, false}));
    // The letter's two UTF-8 bytes are above 0x7F, and negative where char is signed; the first of
    // them ends the number after 7.
    QCOMPARE(TextToInt(std::string_view("7\xD0\xB7")), (TextToIntResult{7, false}));
}

QTEST_APPLESS_MAIN(TestTextToInt)
#include "test_text_to_int.moc"
