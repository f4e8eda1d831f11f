// Exact powers against GMP, the worked examples and the carry-lifted steps.
#include <QTest>

#include "arith/exact_power.h"

#include "tests/gmp_power.h"

#include <array>
#include <string>

namespace {

constexpr std::array<int, 26> kTableBases{2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41,
                                          43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 91, 97};

} // namespace

class TestExactPower : public QObject {
    Q_OBJECT
private slots:
    void wholeTableMatchesGmp();
    void knownValues_data();
    void knownValues();
    void nonPositiveExponentGivesEmptyText_data();
    void nonPositiveExponentGivesEmptyText();
    void carryLiftedSteps_data();
    void carryLiftedSteps();
    void basesOutsideTable_data();
    void basesOutsideTable();
    void intoReplacesOldContent();
};

void TestExactPower::wholeTableMatchesGmp()
{
    for (const int base : kTableBases) {
        for (int k = 1; k <= 150; ++k) {
            const std::string got = arith::exactPower(base, k);
            if (got != gmpPower(base, static_cast<unsigned long>(k)))
                QFAIL(qPrintable(QStringLiteral("%1^%2 = %3").arg(base).arg(k).arg(QString::fromStdString(got))));
        }
    }
    QCOMPARE(arith::exactPower(2, 150).size(), std::size_t{46});
    QCOMPARE(arith::exactPower(97, 150).size(), std::size_t{299});
}

void TestExactPower::knownValues_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<QByteArray>("digits");
    QTest::newRow("2^1") << 2 << 1 << QByteArray("2");
    QTest::newRow("91^1") << 91 << 1 << QByteArray("91");
    QTest::newRow("97^1") << 97 << 1 << QByteArray("97");
    QTest::newRow("six digits 2^17") << 2 << 17 << QByteArray("131072");
    QTest::newRow("six digits 2^19") << 2 << 19 << QByteArray("524288");
    QTest::newRow("carry fills piece 2^20") << 2 << 20 << QByteArray("1048576");
    QTest::newRow("chunk with leading zero 2^21") << 2 << 21 << QByteArray("2097152");
    QTest::newRow("3^14") << 3 << 14 << QByteArray("4782969");
    QTest::newRow("twelve digits 2^39") << 2 << 39 << QByteArray("549755813888");
    QTest::newRow("not prime 91^5") << 91 << 5 << QByteArray("6240321451");
    QTest::newRow("91^3") << 91 << 3 << QByteArray("753571");
    QTest::newRow("2^150") << 2 << 150 << QByteArray("1427247692705959881058285969449495136382746624");
}

void TestExactPower::knownValues()
{
    QFETCH(int, base);
    QFETCH(int, exponent);
    QFETCH(QByteArray, digits);
    QCOMPARE(QByteArray::fromStdString(arith::exactPower(base, exponent)), digits);
}

void TestExactPower::nonPositiveExponentGivesEmptyText_data()
{
    QTest::addColumn<int>("exponent");
    QTest::newRow("0") << 0;
    QTest::newRow("-1") << -1;
    QTest::newRow("min") << (-2147483647 - 1);
}

void TestExactPower::nonPositiveExponentGivesEmptyText()
{
    QFETCH(int, exponent);
    QVERIFY(arith::exactPower(97, exponent).empty());
    QVERIFY(arith::exactPower(0, exponent).empty());
}

void TestExactPower::carryLiftedSteps_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<int>("length");
    QTest::newRow("97^63") << 97 << 63 << 126;
    QTest::newRow("71^106") << 71 << 106 << 197;
}

void TestExactPower::carryLiftedSteps()
{
    // The step into these powers has a chunk whose remainder the incoming carry lifts past 10^6.
    QFETCH(int, base);
    QFETCH(int, exponent);
    QFETCH(int, length);
    for (int k = exponent - 1; k <= 150; ++k)
        QCOMPARE(arith::exactPower(base, k), gmpPower(base, static_cast<unsigned long>(k)));
    QCOMPARE(arith::exactPower(base, exponent).size(), static_cast<std::size_t>(length));
}

void TestExactPower::basesOutsideTable_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("exponent");
    QTest::newRow("1") << 1 << 150;
    QTest::newRow("0") << 0 << 7;
    QTest::newRow("-1 odd") << -1 << 3;
    QTest::newRow("-1 even") << -1 << 4;
    QTest::newRow("-97 odd") << -97 << 149;
    QTest::newRow("-97 even") << -97 << 150;
    QTest::newRow("2147 widest 32-bit product") << 2147 << 60;
    QTest::newRow("2148") << 2148 << 60;
    QTest::newRow("999999") << 999999 << 40;
    QTest::newRow("1000000") << 1000000 << 9;
    QTest::newRow("1000001") << 1000001 << 9;
    QTest::newRow("int max") << 2147483647 << 20;
    QTest::newRow("int min") << (-2147483647 - 1) << 21;
}

void TestExactPower::basesOutsideTable()
{
    QFETCH(int, base);
    QFETCH(int, exponent);
    QCOMPARE(arith::exactPower(base, exponent), gmpPower(base, static_cast<unsigned long>(exponent)));
}

void TestExactPower::intoReplacesOldContent()
{
    std::string out = "stale text that must go";
    arith::exactPowerInto(5, 3, out);
    QCOMPARE(out, std::string("125"));
    arith::exactPowerInto(5, 0, out);
    QVERIFY(out.empty());
}

QTEST_APPLESS_MAIN(TestExactPower)
#include "test_exact_power.moc"
