/*
 * Gives parseRangeRequest a Range header, a stream length and a cap on the span, and compares the
 * first and last byte it grants, both inclusive. A header without a usable byte range counts as
 * absent and gets the span from 0, while a range that cannot be met gets no value. The rows of the
 * data table all run through the one check in spans().
 */
#include <QTest>

#include <limits>

#include "range_request.h"

using namespace lms;

namespace {

// With 1000 bytes the last valid offset is 999, and with a cap of 100 a full span ends 99 past its
// start: "bytes=100-" gives 100 to 199.
constexpr qint64 kLen = 1000;
constexpr qint64 kMax = 100;
constexpr qint64 kHuge = std::numeric_limits<qint64>::max();

} // namespace

class TestRangeRequest : public QObject {
    Q_OBJECT
private slots:
    void spans_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<qint64>("maxRange");
        QTest::addColumn<bool>("served");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::newRow("no header: the first span") << QByteArray() << kLen << kMax << true << 0LL << 99LL;
        QTest::newRow("closed") << QByteArray("bytes=10-19") << kLen << kMax << true << 10LL << 19LL;
        QTest::newRow("one byte") << QByteArray("bytes=5-5") << kLen << kMax << true << 5LL << 5LL;
        QTest::newRow("open end capped") << QByteArray("bytes=100-") << kLen << kMax << true << 100LL << 199LL;
        QTest::newRow("open end at the stream's end") << QByteArray("bytes=950-") << kLen << kMax << true << 950LL
                                                      << 999LL;
        QTest::newRow("exactly the cap") << QByteArray("bytes=0-99") << kLen << kMax << true << 0LL << 99LL;
        QTest::newRow("one past the cap") << QByteArray("bytes=0-100") << kLen << kMax << true << 0LL << 99LL;
        QTest::newRow("end beyond the stream") << QByteArray("bytes=990-5000") << kLen << kMax << true << 990LL
                                               << 999LL;
        // An end too large for 64 bits is cut to the stream's last byte, like any other end beyond
        // the stream. A start that is too large is refused instead, because no byte exists there.
        QTest::newRow("end of more digits than fit")
            << QByteArray("bytes=990-99999999999999999999999") << kLen << kMax << true << 990LL << 999LL;
        QTest::newRow("last byte") << QByteArray("bytes=999-") << kLen << kMax << true << 999LL << 999LL;
        // A multi-part answer is never built; the first range is served and the rest ignored.
        QTest::newRow("first match of several") << QByteArray("bytes=0-1,5-6") << kLen << kMax << true << 0LL << 1LL;
        QTest::newRow("found anywhere in the header") << QByteArray("xbytes=7-8 junk") << kLen << kMax << true << 7LL
                                                      << 8LL;
        QTest::newRow("leading zeros") << QByteArray("bytes=007-009") << kLen << kMax << true << 7LL << 9LL;
        QTest::newRow("suffix form ignored") << QByteArray("bytes=-500") << kLen << kMax << true << 0LL << 99LL;
        QTest::newRow("other unit ignored") << QByteArray("items=5-6") << kLen << kMax << true << 0LL << 99LL;
        QTest::newRow("case matters") << QByteArray("Bytes=5-6") << kLen << kMax << true << 0LL << 99LL;
        QTest::newRow("garbage") << QByteArray("\xff\x00 bytes=") << kLen << kMax << true << 0LL << 99LL;
        // A digit has to follow the equals sign directly, so this is treated like a missing header
        // and not like an invalid range.
        QTest::newRow("negative start is no match") << QByteArray("bytes=-5-6") << kLen << kMax << true << 0LL
                                                    << 99LL;
        QTest::newRow("start at the length") << QByteArray("bytes=1000-") << kLen << kMax << false << 0LL << 0LL;
        QTest::newRow("end before start") << QByteArray("bytes=500-400") << kLen << kMax << false << 0LL << 0LL;
        QTest::newRow("start of more digits than fit")
            << QByteArray("bytes=99999999999999999999999-") << kLen << kMax << false << 0LL << 0LL;
        QTest::newRow("empty stream") << QByteArray("bytes=0-") << 0LL << kMax << false << 0LL << 0LL;
        // A start near the largest length must not overflow the cap.
        QTest::newRow("largest length, open end near it")
            << "bytes=" + QByteArray::number(kHuge - 10) + "-" << kHuge << kMax << true << kHuge - 10 << kHuge - 1;
        QTest::newRow("largest length and largest cap")
            << QByteArray("bytes=5-") << kHuge << kHuge << true << 5LL << kHuge - 1;
        QTest::newRow("largest end") << "bytes=0-" + QByteArray::number(kHuge) << kHuge << kHuge << true << 0LL
                                     << kHuge - 1;
    }
    void spans() {
        QFETCH(QByteArray, header);
        QFETCH(qint64, length);
        QFETCH(qint64, maxRange);
        QFETCH(bool, served);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        const std::optional<ByteSpan> span = parseRangeRequest(header, length, maxRange);
        QCOMPARE(span.has_value(), served);
        // Refused rows carry 0 and 0 just to fill the columns. There is no span to read in that
        // case, and dereferencing the empty optional would be undefined.
        if (served) {
            QCOMPARE(span->first, first);
            QCOMPARE(span->last, last);
        }
    }
};

QTEST_GUILESS_MAIN(TestRangeRequest)
#include "tst_range_request.moc"
