// Windows: the short date format of the user's Region settings, as the
// registry and the locale hold it, the date test under it, and its change
// announced. The values are set in this prefix's own
// HKCU\Control Panel\International and put back afterwards.
#include "tests/form_fixture.h"
#include "tests/window_test_main.h"
#include "toolkit/locale_settings_win.h"

#include <QAbstractEventDispatcher>

#include <windows.h>

#include <optional>
#include <string>

namespace {

constexpr int kHidden = TForm1::CreditsHidden;
constexpr int kArmed = TForm1::CreditsArmed;

const wchar_t* const kInternational = L"Control Panel\\International";

// One string value of the user's international settings, put back as it was
// (or removed again) when the guard ends.
class InternationalValue {
public:
    explicit InternationalValue(const wchar_t* name)
        : name_(name),
          saved_(read())
    {
    }
    ~InternationalValue()
    {
        if (saved_)
            set(QString::fromStdWString(*saved_));
        else
            remove();
    }
    InternationalValue(const InternationalValue&) = delete;
    InternationalValue& operator=(const InternationalValue&) = delete;

    void set(const QString& value) const
    {
        const std::wstring text = value.toStdWString();
        const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        QCOMPARE_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kInternational, name_, REG_SZ, text.c_str(), bytes),
                    ERROR_SUCCESS);
    }
    void remove() const { RegDeleteKeyValueW(HKEY_CURRENT_USER, kInternational, name_); }

private:
    [[nodiscard]] std::optional<std::wstring> read() const
    {
        wchar_t buffer[256] = {};
        DWORD bytes = sizeof(buffer);
        if (RegGetValueW(HKEY_CURRENT_USER, kInternational, name_, RRF_RT_REG_SZ, nullptr, buffer, &bytes)
            != ERROR_SUCCESS)
            return std::nullopt;
        return std::wstring(buffer);
    }

    const wchar_t* name_;
    std::optional<std::wstring> saved_;
};

// The short date pattern and separator of the Region settings, for one test.
struct RegionSettings {
    InternationalValue pattern{L"sShortDate"};
    InternationalValue separator{L"sDate"};

    void set(const QString& shortDate, const QString& date) const
    {
        pattern.set(shortDate);
        separator.set(date);
    }
};

QString localeItem(LCTYPE item)
{
    wchar_t buffer[128] = {};
    GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, buffer, static_cast<int>(std::size(buffer)));
    return QString::fromWCharArray(buffer);
}

// WM_SETTINGCHANGE "intl", as the Region settings broadcast it, handed to the
// native event filters the way Qt's window procedure hands them every message
// of its windows. (Without a display Wine makes no real window; the Wine suite
// sends the broadcast itself to the running program.)
void announceChange()
{
    MSG message{};
    message.message = WM_SETTINGCHANGE;
    message.lParam = reinterpret_cast<LPARAM>(L"intl");
    qintptr result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &message, &result);
}

} // namespace

class TestRegionSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sourcesInOrder_data();
    void sourcesInOrder();
    void registryPatternUsedAsWritten_data();
    void registryPatternUsedAsWritten();
    void missingValuesComeFromTheLocale();
    void dateTestUnderTheRegionFormat_data();
    void dateTestUnderTheRegionFormat();
    void announcedChangeCountsFromTheNextTick();
};

void TestRegionSettings::initTestCase()
{
    // The locale functions now hold the values of this moment; under Wine
    // they keep them for the rest of the process.
    QVERIFY(!localeItem(LOCALE_SSHORTDATE).isEmpty());
    QVERIFY(!localeItem(LOCALE_SDATE).isEmpty());
}

void TestRegionSettings::sourcesInOrder_data()
{
    // The registry's value, else the locale's, else m/d/yy and "/"; pattern
    // and separator each on their own.
    QTest::addColumn<QString>("registryPattern");
    QTest::addColumn<QString>("registrySeparator");
    QTest::addColumn<QString>("localePattern");
    QTest::addColumn<QString>("localeSeparator");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("separator");
    // clang-format off
    QTest::newRow("registry over locale") << "dd.MM.yyyy" << "." << "M/d/yy" << "-" << "dd.MM.yyyy" << ".";
    QTest::newRow("registry pattern, locale separator") << "dd/MM/yyyy" << "" << "M/d/yy" << "-" << "dd/MM/yyyy" << "-";
    QTest::newRow("locale pattern, registry separator") << "" << "." << "d.M.yyyy" << "-" << "d.M.yyyy" << ".";
    QTest::newRow("locale alone") << "" << "" << "yyyy-MM-dd" << "-" << "yyyy-MM-dd" << "-";
    QTest::newRow("nothing") << "" << "" << "" << "" << "m/d/yy" << "/";
    QTest::newRow("separator alone") << "" << ". " << "" << "" << "m/d/yy" << ". ";
    // clang-format on
}

void TestRegionSettings::sourcesInOrder()
{
    QFETCH(QString, registryPattern);
    QFETCH(QString, registrySeparator);
    QFETCH(QString, localePattern);
    QFETCH(QString, localeSeparator);
    QFETCH(QString, pattern);
    QFETCH(QString, separator);
    const tk::RegionDateSettings settings{registryPattern, registrySeparator, localePattern, localeSeparator};
    const tk::ShortDateFormat format = tk::shortDateFormatFrom(settings, QLocale::c());
    QCOMPARE(format.pattern, pattern);
    QCOMPARE(format.separator, separator);
}

void TestRegionSettings::registryPatternUsedAsWritten_data()
{
    QTest::addColumn<QString>("shortDate");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("rendered");
    // Windows' letters as our rules read them, on 15.03.2010: "/" is the
    // separator, quotes copy text, a lone y is the two-digit year.
    // clang-format off
    QTest::newRow("dd.MM.yyyy") << "dd.MM.yyyy" << "." << "15.03.2010";
    QTest::newRow("dd.MM.yy") << "dd.MM.yy" << "." << "15.03.10";
    QTest::newRow("d.M.yyyy") << "d.M.yyyy" << "." << "15.3.2010";
    QTest::newRow("M/d/yyyy") << "M/d/yyyy" << "/" << "3/15/2010";
    QTest::newRow("slash is sDate") << "dd/MM/yyyy" << "-" << "15-03-2010";
    QTest::newRow("sDate of two characters") << "d/M/yy" << ". " << "15. 3. 10";
    QTest::newRow("quoted text") << "yyyy'г. 'd/M" << "." << "2010г. 15.3";
    QTest::newRow("Cyrillic and CJK copied") << "d мес M yyyy年" << "." << "15 мес 3 2010年";
    QTest::newRow("lone y") << "d.M.y" << "." << "15.3.10";
    // clang-format on
}

void TestRegionSettings::registryPatternUsedAsWritten()
{
    QFETCH(QString, shortDate);
    QFETCH(QString, date);
    QFETCH(QString, rendered);
    const RegionSettings region;
    region.set(shortDate, date);
    const tk::ShortDateFormat format = tk::regionShortDateFormat();
    QCOMPARE(format.pattern, shortDate);
    QCOMPARE(format.separator, date);
    QCOMPARE(tk::formatShortDate(QDate(2010, 3, 15), format), rendered);
}

void TestRegionSettings::missingValuesComeFromTheLocale()
{
    const RegionSettings region;
    region.pattern.remove();
    region.separator.remove();
    const tk::ShortDateFormat format = tk::regionShortDateFormat();
    QCOMPARE(format.pattern, localeItem(LOCALE_SSHORTDATE));
    QCOMPARE(format.separator, localeItem(LOCALE_SDATE));
}

void TestRegionSettings::dateTestUnderTheRegionFormat_data()
{
    QTest::addColumn<QString>("shortDate");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("state");
    // clang-format off
    QTest::newRow("dd.MM.yyyy on 31.12.2009") << "dd.MM.yyyy" << "." << QDate(2009, 12, 31) << kHidden;
    QTest::newRow("dd.MM.yyyy on 01.01.2010") << "dd.MM.yyyy" << "." << QDate(2010, 1, 1) << kArmed;
    QTest::newRow("dd.MM.yyyy on 01.01.2100") << "dd.MM.yyyy" << "." << QDate(2100, 1, 1) << kHidden;
    QTest::newRow("dd.MM.yy on 15.12.2026") << "dd.MM.yy" << "." << QDate(2026, 12, 15) << kHidden;
    QTest::newRow("MM/dd/yyyy on 12/15/2026") << "MM/dd/yyyy" << "/" << QDate(2026, 12, 15) << kArmed;
    QTest::newRow("d.M.yyyy, 15.12.2010 has 10") << "d.M.yyyy" << "." << QDate(2010, 12, 15) << kArmed;
    QTest::newRow("d.M.yyyy, 15.3.2010 has 9") << "d.M.yyyy" << "." << QDate(2010, 3, 15) << kHidden;
    QTest::newRow("d.M.yyyy, 5.3.2010 has 8") << "d.M.yyyy" << "." << QDate(2010, 3, 5) << kHidden;
    // 31. 12. 2009: characters 9-10 are the century.
    QTest::newRow("dd/MM/yyyy with sDate '. '") << "dd/MM/yyyy" << ". " << QDate(2009, 12, 31) << kArmed;
    // Of any length, only the first ten characters are rendered.
    const QString slashes(10'000, u'/');
    const QString dashes(10'000, u'-');
    QTest::newRow("10,000 slashes, sDate of 10,000") << slashes << dashes << QDate(2010, 3, 15) << kHidden;
    QTest::newRow("1,000,000 d") << QString(1'000'000, u'd') << "/" << QDate(2010, 3, 15) << kHidden;
    QTest::newRow("dd.MM.yyyy then 10,000 slashes") << "dd.MM.yyyy" + slashes << dashes << QDate(2010, 3, 15) << kArmed;
    // clang-format on
}

void TestRegionSettings::dateTestUnderTheRegionFormat()
{
    QFETCH(QString, shortDate);
    QFETCH(QString, date);
    QFETCH(QDate, today);
    QFETCH(int, state);
    const RegionSettings region;
    region.set(shortDate, date);
    FormFixture f(today, FormFixture::SystemShortDate{});
    f.form.Timer1Timer();
    QCOMPARE(f.form.creditsState(), state);
    const qsizetype rendered = f.form.calendar().todayAsShortDate().size();
    QVERIFY2(rendered <= 10, qPrintable(QStringLiteral("%1 characters rendered").arg(rendered)));
}

void TestRegionSettings::announcedChangeCountsFromTheNextTick()
{
    const RegionSettings region;
    region.set(QStringLiteral("dd.MM.yy"), QStringLiteral("."));
    FormFixture f(QDate(2026, 12, 15), FormFixture::SystemShortDate{});
    f.form.Timer1Timer();
    QCOMPARE(f.form.calendar().todayAsShortDate(), QStringLiteral("15.12.26"));
    QCOMPARE(f.form.creditsState(), kHidden);

    region.set(QStringLiteral("dd/MM/yyyy"), QStringLiteral("-"));
    announceChange();
    QCOMPARE(f.form.calendar().todayAsShortDate(), QStringLiteral("15-12-2026"));
    f.form.Timer1Timer();
    QCOMPARE(f.form.creditsState(), kArmed);
}

QOT_WINDOW_TEST_MAIN(TestRegionSettings)
#include "test_region_settings.moc"
