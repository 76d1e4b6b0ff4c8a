/*
 * Checks the two limits JsonShapeGuard sets on JSON text: how deep brackets nest and how many
 * values there are. Each row holds a text and whether it fits; limits() judges it whole through
 * fits(), then through a new guard fed in small pieces, and both answers must agree.
 */
#include "api/json_shape_guard.h"

#include <QTest>

using namespace lms;

namespace {

QByteArray nested(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// A list of `values` values in all, the list itself included.
QByteArray listOf(qint64 values) {
    // "[0" already holds two values, the list and one zero, so the loop starts at 2: listOf(4)
    // gives "[0,0,0]". `values` must be at least 2.
    QByteArray text = "[0";
    text.reserve(values * 2 + 2);
    for (qint64 i = 2; i < values; ++i)
        text += ",0";
    return text + ']';
}

} // namespace

class TestJsonShapeGuard : public QObject {
    Q_OBJECT
private slots:
    // Fed in pieces of every small size, so a string, an escape or a run of
    // brackets split between two reads counts as one read whole.
    void limits_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fits");
        QTest::newRow("64 deep") << nested(JsonShapeGuard::kDeepest) << true;
        QTest::newRow("65 deep") << nested(JsonShapeGuard::kDeepest + 1) << false;
        // The outer list and 63 levels make 64. The second sibling fits only if closing brackets
        // lower the depth again.
        QTest::newRow("deep siblings") << QByteArray("[") + nested(63) + ',' + nested(63) + ']' << true;
        QTest::newRow("brackets in a string") << "[\"" + QByteArray(200, '[') + "\"]" << true;
        QTest::newRow("escaped quote keeps the string open")
            << "{\"k\":\"a\\\"" + QByteArray(100, '{') + "\"}" << true;
        // The text reads ["a\\", so the quote ends the string and the 70 brackets count, 71 deep
        // with the outer one. Taking that quote as escaped would hide them.
        QTest::newRow("escaped backslash closes it") << "[\"a\\\\\"," + nested(70) + "]" << false;
        QTest::newRow("values at the limit") << listOf(JsonShapeGuard::kMostValues) << true;
        QTest::newRow("one value more") << listOf(JsonShapeGuard::kMostValues + 1) << false;
        QTest::newRow("commas in strings") << "[\"" + QByteArray(2000000, ',') + "\"]" << true;
    }
    void limits() {
        QFETCH(QByteArray, text);
        QFETCH(bool, fits);
        QCOMPARE(JsonShapeGuard::fits(text), fits);
        for (const qsizetype piece : {1, 2, 3, 7}) {
            // Large texts are fed only in pieces of 7, which spares millions of one-byte calls.
            if (text.size() > 100000 && piece < 7)
                continue;
            JsonShapeGuard guard;
            bool ok = true;
            for (qsizetype at = 0; at < text.size() && ok; at += piece)
                ok = guard.feed(text.constData() + at, std::min(piece, text.size() - at));
            QCOMPARE(ok, fits);
            QCOMPARE(guard.exceeded(), !fits);
            QCOMPARE(guard.reason().isEmpty(), fits);
            QVERIFY(!guard.exceeded() || !guard.feed("0", 1)); // refused for good
        }
    }
};

QTEST_GUILESS_MAIN(TestJsonShapeGuard)
#include "tst_json_shape_guard.moc"
