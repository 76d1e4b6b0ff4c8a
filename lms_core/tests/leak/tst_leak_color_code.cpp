/*
 * Pins down the ten palette indices made from an id, and the colours they turn into. The rows fit
 * one layout: 14 and 1 in front, seven 4-bit digits with the lowest first, then the digit sum
 * modulo 16.
 */
#include <QTest>

#include "leak/leak_color_code.h"

using namespace lms;

class TestLeakColorCode : public QObject {
    Q_OBJECT

private slots:
    void encode_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QList<int>>("indices");
        QTest::newRow("0") << qint64(0) << QList<int>{14, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        // Negative ids count as 0; the low bits of -5 would otherwise give digits of 11 and 15.
        QTest::newRow("negative like 0") << qint64(-5) << QList<int>{14, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        // 300 is 0x12C, so the digits are 12, 2, 1, and their sum is 15.
        QTest::newRow("300") << qint64(300) << QList<int>{14, 1, 12, 2, 1, 0, 0, 0, 0, 15};
        QTest::newRow("2^28 like 0") << (qint64(1) << 28) << QList<int>{14, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        // Seven digits of 15 add up to 105, and 105 modulo 16 is 9.
        QTest::newRow("2^28 - 1") << (qint64(1) << 28) - 1
                                  << QList<int>{14, 1, 15, 15, 15, 15, 15, 15, 15, 9};
        QTest::newRow("high bits ignored")
            << ((qint64(1) << 40) | 300) << QList<int>{14, 1, 12, 2, 1, 0, 0, 0, 0, 15};
    }
    void encode() {
        QFETCH(qint64, id);
        QFETCH(QList<int>, indices);
        QCOMPARE(LeakColorCode::encodeIndices(id), indices);
    }

    void colors() {
        const QList<QColor> colors = LeakColorCode::encodeColors(300);
        QCOMPARE(colors.size(), 10);
        // For 300 the places 0, 1, 2 and 9 hold the indices 14, 1, 12 and 15, so these lines also
        // fix four palette entries.
        QCOMPARE(colors.at(0).name(), QStringLiteral("#334155"));
        QCOMPARE(colors.at(1).name(), QStringLiteral("#16a34a"));
        QCOMPARE(colors.at(2).name(), QStringLiteral("#1e3a8a"));
        QCOMPARE(colors.at(9).name(), QStringLiteral("#f59e0b"));
        QCOMPARE(LeakColorCode::paletteColor(0).name(), QStringLiteral("#2563eb"));
        // name() leaves out the alpha value, so opacity needs its own check.
        QCOMPARE(colors.at(0).alpha(), 255);
    }
};

QTEST_GUILESS_MAIN(TestLeakColorCode)
#include "tst_leak_color_code.moc"
