// The settings daemon's property as the X11 settings protocol lays it out:
// both byte orders, each value type, and data that is cut short or claims
// more than it holds.
#include <QTest>

#include "toolkit/xsettings.h"

#include <cstdint>
#include <string>

namespace {

// The bytes of a property: the header, then settings added in order.
class Property {
public:
    // The count is written as given and not worked out from what is added, so a row can claim more
    // settings than it holds. An order of 0xFF means the byte that matches mostSignificantFirst;
    // another value is written as it is, while the numbers keep the layout of the flag.
    Property(bool mostSignificantFirst, std::uint32_t count, std::uint8_t order = 0xFF)
        : msb_(mostSignificantFirst)
    {
        bytes_ += static_cast<char>(order != 0xFF ? order : (msb_ ? 1 : 0));
        bytes_.append(3, '\0');
        card32(7); // the serial
        card32(count);
    }

    // The type can be overridden to put an unknown one in front of an otherwise ordinary integer.
    Property& integer(const std::string& name, std::int32_t value, std::uint8_t type = 0)
    {
        head(type, name);
        // A negative value goes out in two's complement: -8 is written as 0xFFFFFFF8.
        card32(static_cast<std::uint32_t>(value));
        return *this;
    }
    Property& text(const std::string& name, const std::string& value)
    {
        head(1, name);
        // The length is that of the text without its padding; the reader has to skip the padding
        // by itself.
        card32(static_cast<std::uint32_t>(value.size()));
        padded(value);
        return *this;
    }
    Property& colour(const std::string& name)
    {
        head(2, name);
        // Four 16-bit channels. With equal bytes throughout, they read the same in either byte
        // order.
        bytes_.append(8, '\x7F');
        return *this;
    }
    // Ends right after the length, so a string length other than zero promises data that is not
    // there.
    Property& lengthOnly(std::uint8_t type, const std::string& name, std::uint32_t length)
    {
        head(type, name);
        card32(length);
        return *this;
    }

    [[nodiscard]] QByteArray bytes() const { return QByteArray::fromStdString(bytes_); }

private:
    // What every setting starts with: type, one unused byte, the name's unpadded length, the name
    // padded to four bytes, and a serial. The caller adds the value.
    void head(std::uint8_t type, const std::string& name)
    {
        bytes_ += static_cast<char>(type);
        bytes_ += '\0';
        card16(static_cast<std::uint16_t>(name.size()));
        padded(name);
        card32(3); // the serial of its last change
    }
    void card(std::uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i) {
            // The most significant byte first means shifts of 24, 16, 8, 0 for four bytes,
            // otherwise 0, 8, 16, 24. For example, 1200 is 0x4B0 and becomes 00 00 04 B0 or B0 04
            // 00 00.
            const int shift = 8 * (msb_ ? size - 1 - i : i);
            bytes_ += static_cast<char>((value >> shift) & 0xFFU);
        }
    }
    void card16(std::uint16_t value) { card(value, 2); }
    void card32(std::uint32_t value) { card(value, 4); }
    void padded(const std::string& text)
    {
        bytes_ += text;
        // Five characters get three zero bytes. The outer remainder turns the 4 that a full group
        // would get into 0.
        bytes_.append((4 - text.size() % 4) % 4, '\0');
    }

    bool msb_;
    std::string bytes_;
};

// The settings as one line: "name=integer" and "name='text'", in name order.
QString dump(const tk::XSettings& settings)
{
    QStringList parts;
    for (const auto& [name, value] : settings.integers)
        parts << QStringLiteral("%1=%2").arg(QString::fromStdString(name)).arg(value);
    for (const auto& [name, value] : settings.strings)
        parts << QStringLiteral("%1='%2'").arg(QString::fromStdString(name), QString::fromStdString(value));
    // Integers and strings are gathered one after the other, so sorting is what puts Gtk/FontName
    // ahead of the Net names.
    parts.sort();
    return parts.join(u';');
}

// One property with integers, a string and a colour; the count of 4 has to match the calls below.
// The colour comes last, so cutting the end tests that its eight bytes are checked too, although
// dump does not show them.
QByteArray daemonLike(bool msb)
{
    return Property(msb, 4)
        .integer("Net/CursorBlink", 1)
        .integer("Net/CursorBlinkTime", 1200)
        .text("Gtk/FontName", "Cantarell 11")
        .colour("Gtk/Color")
        .bytes();
}

} // namespace

class TestXSettings : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void everyCutIsRejected_data();
    void everyCutIsRejected();
    void integerLookup();
};

void TestXSettings::parse_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<QString>("settings");

    // Both byte orders must give the same settings. The colour is stepped over and does not
    // appear.
    const QString daemon = QStringLiteral("Gtk/FontName='Cantarell 11';Net/CursorBlink=1;Net/CursorBlinkTime=1200");
    QTest::newRow("least significant byte first") << daemonLike(false) << true << daemon;
    QTest::newRow("most significant byte first") << daemonLike(true) << true << daemon;
    // A property without settings is well formed: the result holds an empty XSettings, which is
    // different from no result.
    QTest::newRow("no settings") << Property(false, 0).bytes() << true << QString();
    QTest::newRow("names of four and five letters padded")
        << Property(false, 2).integer("Abcd", 1).integer("Abcde", 2).bytes() << true
        << QStringLiteral("Abcd=1;Abcde=2");
    QTest::newRow("negative integer") << Property(true, 1).integer("Net/DndDragThreshold", -8).bytes() << true
                                      << QStringLiteral("Net/DndDragThreshold=-8");
    QTest::newRow("empty string") << Property(false, 1).text("Net/ThemeName", "").bytes() << true
                                  << QStringLiteral("Net/ThemeName=''");
    QTest::newRow("a later setting of the same name wins")
        << Property(false, 2).integer("Net/CursorBlink", 1).integer("Net/CursorBlink", 0).bytes() << true
        << QStringLiteral("Net/CursorBlink=0");

    QTest::newRow("nothing") << QByteArray() << false << QString();
    QTest::newRow("unknown byte order") << Property(false, 0, 2).bytes() << false << QString();
    QTest::newRow("more settings counted than held")
        << Property(false, 2).integer("Net/CursorBlink", 0).bytes() << false << QString();
    // Nothing follows the header, so reading must stop at the first setting, whatever the count
    // promises.
    QTest::newRow("a count of four thousand million") << Property(false, 0xFFFFFFFFU).bytes() << false << QString();
    // The size of an unknown value cannot be told, so there is no way to find the next setting and
    // the whole property is refused.
    QTest::newRow("unknown value type") << Property(false, 1).integer("Net/CursorBlink", 0, 3).bytes() << false
                                        << QString();
    QTest::newRow("string longer than the data")
        << Property(false, 1).lengthOnly(1, "Gtk/FontName", 64).bytes() << false << QString();
    // Rounding this length up to a multiple of four wraps to 0 in 32 bits, and a check made on the
    // rounded value would let it through.
    QTest::newRow("string length at the top of its range")
        << Property(false, 1).lengthOnly(1, "Gtk/FontName", 0xFFFFFFFFU).bytes() << false << QString();
}

void TestXSettings::parse()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, wellFormed);
    QFETCH(QString, settings);
    // The size is passed along because the data is full of zero bytes, where a view made from the
    // pointer alone would end. The view borrows from data, which has to outlive the parsing.
    const std::optional<tk::XSettings> parsed = tk::parseXSettings(std::string_view(data.constData(), data.size()));
    QCOMPARE(parsed.has_value(), wellFormed);
    if (parsed)
        QCOMPARE(dump(*parsed), settings);
}

void TestXSettings::everyCutIsRejected_data()
{
    QTest::addColumn<bool>("mostSignificantFirst");
    QTest::newRow("least significant byte first") << false;
    QTest::newRow("most significant byte first") << true;
}

// A property cut anywhere, as one a daemon is still writing would be read, is
// no setting at all.
void TestXSettings::everyCutIsRejected()
{
    QFETCH(bool, mostSignificantFirst);
    const QByteArray whole = daemonLike(mostSignificantFirst);
    // Stops one byte short of the whole, which parse() expects to succeed. The property has 136
    // bytes, so lengths 0 to 135 are tried.
    for (qsizetype length = 0; length < whole.size(); ++length) {
        const bool parsed = tk::parseXSettings(std::string_view(whole.constData(), length)).has_value();
        QVERIFY2(!parsed, qPrintable(QStringLiteral("the first %1 of %2 bytes parsed").arg(length).arg(whole.size())));
    }
}

void TestXSettings::integerLookup()
{
    const QByteArray data = daemonLike(false);
    const std::optional<tk::XSettings> parsed = tk::parseXSettings(std::string_view(data.constData(), data.size()));
    QVERIFY(parsed);
    // Comparing optionals makes a missing setting fail the comparison instead of being
    // dereferenced.
    QCOMPARE(parsed->integer("Net/CursorBlinkTime"), std::optional<std::int32_t>(1200));
    QCOMPARE(parsed->integer("Gtk/FontName"), std::nullopt); // a string, not an integer
    // A name the property does not hold gives no value, rather than a zero that could be taken for
    // a setting.
    QCOMPARE(parsed->integer("Net/DoubleClickTime"), std::nullopt);
}

QTEST_APPLESS_MAIN(TestXSettings)
#include "test_xsettings.moc"
