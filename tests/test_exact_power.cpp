// Exact powers against GMP, the worked examples and the carry-lifted steps.
#include <QTest>

#include "arith/exact_power.h"

#include "tests/support/gmp_power.h"

#include <array>
#include <string>

namespace {

constexpr std::array<int, 26> kTableBases{2,  3,  5,  7,  11, 13, 17, 19, 23, 29, 31, 37, 41,
                                          43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 91, 97};

struct Power {
    int base;
    int exponent;
};

// For each base up to 2147 whose powers below the 150th have one, the first
// step in which the top chunk's product alone stays below 10^6 but the carry
// from the chunk below lifts it past: the step carries out of the top chunk
// only through that carry. None is a table base. Found with a model of the
// step, cutting chunks from the product of Python's big integers.
constexpr std::array<Power, 78> kTopChunkLiftedByCarry{{
    {269, 121},  {379, 75},   {421, 103},  {439, 19},   {447, 148},  {483, 56},   {569, 57},  {651, 9},    {731, 70},
    {748, 109},  {776, 13},   {786, 63},   {936, 73},   {949, 69},   {967, 81},   {989, 35},  {991, 149},  {1037, 66},
    {1092, 78},  {1100, 139}, {1103, 148}, {1145, 20},  {1160, 116}, {1178, 116}, {1199, 98}, {1207, 28},  {1263, 72},
    {1269, 29},  {1291, 78},  {1309, 101}, {1327, 24},  {1352, 33},  {1381, 60},  {1385, 67}, {1415, 14},  {1437, 101},
    {1450, 118}, {1482, 72},  {1489, 93},  {1509, 133}, {1526, 85},  {1546, 10},  {1550, 89}, {1585, 141}, {1596, 34},
    {1627, 88},  {1637, 94},  {1652, 25},  {1669, 138}, {1686, 41},  {1696, 118}, {1713, 64}, {1714, 73},  {1757, 100},
    {1764, 91},  {1766, 100}, {1789, 93},  {1816, 133}, {1829, 127}, {1833, 57},  {1845, 32}, {1855, 105}, {1871, 76},
    {1876, 112}, {1882, 123}, {1908, 139}, {1923, 99},  {1936, 52},  {1985, 133}, {1997, 86}, {2033, 133}, {2052, 75},
    {2077, 69},  {2087, 123}, {2111, 87},  {2113, 6},   {2141, 89},  {2144, 24},
}};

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
    void carryOutOfTopChunk_data();
    void carryOutOfTopChunk();
    void basesOutsideTable_data();
    void basesOutsideTable();
    void intoReplacesOldContent();
};

void TestExactPower::wholeTableMatchesGmp()
{
    for (const int base : kTableBases) {
        for (int k = 1; k <= 150; ++k) {
            const std::string got = arith::exactPower(base, k);
            if (got != reference::gmpPower(base, k))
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
        QCOMPARE(arith::exactPower(base, k), reference::gmpPower(base, k));
    QCOMPARE(arith::exactPower(base, exponent).size(), static_cast<std::size_t>(length));
}

void TestExactPower::carryOutOfTopChunk_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("exponent");
    for (const Power& p : kTopChunkLiftedByCarry)
        QTest::addRow("%d^%d", p.base, p.exponent) << p.base << p.exponent;
}

void TestExactPower::carryOutOfTopChunk()
{
    // The power the step makes, and the next one, built on it.
    QFETCH(int, base);
    QFETCH(int, exponent);
    QCOMPARE(arith::exactPower(base, exponent), reference::gmpPower(base, exponent));
    QCOMPARE(arith::exactPower(base, exponent + 1), reference::gmpPower(base, exponent + 1));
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
    // A chunk times the base passes 2^32 from the base 4295 on, first in the
    // step to 4295^639, where a chunk of 999993 or more appears; 4294 stays
    // within it however long the number grows.
    QTest::newRow("4294^639") << 4294 << 639;
    QTest::newRow("4294^1000") << 4294 << 1000;
    QTest::newRow("4295^638 last below 2^32") << 4295 << 638;
    QTest::newRow("4295^639 first past 2^32") << 4295 << 639;
    QTest::newRow("4295^640") << 4295 << 640;
    QTest::newRow("4295^1000") << 4295 << 1000;
    QTest::newRow("-4295^639") << -4295 << 639;
}

void TestExactPower::basesOutsideTable()
{
    QFETCH(int, base);
    QFETCH(int, exponent);
    QCOMPARE(arith::exactPower(base, exponent), reference::gmpPower(base, exponent));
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
