/*
 * Checks the helpers that turn typed or computed numbers into text and back: digits of three
 * scripts, national ID numbers and grouped money amounts. The digit tests build on one another,
 * from converting digits, through dropping everything else, to parsing an integer and filtering an
 * input field. Most tests are tables of input and expected result, with rows chosen at the limits.
 */
#include <QTest>

#include "text/ascii_digits.h"
#include "text/bidi_isolate.h"
#include "text/national_id.h"
#include "text/toman_format.h"

using namespace lms;
using namespace Qt::StringLiterals;

// Each _data slot fills the table for the slot of the same name, which QtTest then runs once per
// row.
class TestNumberTexts : public QObject {
    Q_OBJECT

private slots:
    void convert_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Persian and Arabic-Indic digits are separate ranges in Unicode even where they look
        // alike, so both must be mapped. Here 1 is Persian and 2 is Arabic-Indic.
        QTest::newRow("mixed scripts") << u"a۱b٢c 3 ۹٩"_s << u"a1b2c 3 99"_s;
        QTest::newRow("every persian digit") << u"۰۱۲۳۴۵۶۷۸۹"_s << u"0123456789"_s;
        QTest::newRow("every arabic-indic digit") << u"٠١٢٣٤٥٦٧٨٩"_s << u"0123456789"_s;
        QTest::newRow("persian letters kept") << u"تومان ۴۲"_s << u"تومان 42"_s;
        // The emoji takes two UTF-16 units, and a conversion that works unit by unit must pass
        // both through unchanged.
        QTest::newRow("surrogate pair kept") << u"😀۵"_s << u"😀5"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void convert() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(AsciiDigits::convert(input), expected);
    }

    void digitsOnly_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mobile with dashes and spaces") << u"۰۹۱۲-۳۴۵ ۶۷ ۸۹"_s << u"09123456789"_s;
        // Signs and decimal points are dropped like any other character, so the value changes:
        // -12.5 becomes 125. parseInt behaves the same way, as its rows show.
        QTest::newRow("signs and points dropped") << u"-12.5"_s << u"125"_s;
        QTest::newRow("letters only") << u"abc تومان"_s << QString();
    }
    void digitsOnly() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(AsciiDigits::digitsOnly(input), expected);
    }

    void parseInt_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("empty") << QString() << false << qint64(0);
        QTest::newRow("letters only") << u"abc"_s << false << qint64(0);
        QTest::newRow("persian 42 with word") << u"۴۲ تومان"_s << true << qint64(42);
        QTest::newRow("minus dropped") << u"-5"_s << true << qint64(5);
        QTest::newRow("decimal point dropped") << u"12.5"_s << true << qint64(125);
        QTest::newRow("thousands separators") << u"1,200,000"_s << true << qint64(1200000);
        // The largest value must still parse, and the next one up must give no value instead of
        // wrapping around.
        QTest::newRow("int64 max") << u"9223372036854775807"_s << true << std::numeric_limits<qint64>::max();
        QTest::newRow("one past int64 max") << u"9223372036854775808"_s << false << qint64(0);
        QTest::newRow("far too large") << u"123456789012345678901234567890"_s << false << qint64(0);
        // 27 characters, more than the 19 digits of the largest value, but the number is just 7.
        // The limit is on the value and not on the length.
        QTest::newRow("leading zeros") << u"000000000000000000000000007"_s << true << qint64(7);
    }
    void parseInt() {
        QFETCH(QString, input);
        QFETCH(bool, hasValue);
        QFETCH(qint64, expected);
        const std::optional<qint64> v = AsciiDigits::parseInt(input);
        QCOMPARE(v.has_value(), hasValue);
        // The expected column means nothing in rows without a value, and reading an empty optional
        // would be undefined.
        if (hasValue)
            QCOMPARE(*v, expected);
    }

    void digitFormatterFiltersWholeTextAndPutsCaretAtEnd() {
        const DigitFieldEdit edit = AsciiDigitFormatter::filter(u"۰۹۱۲ ۳۴۵ abc ۶۷۸۹"_s);
        QCOMPARE(edit.text, u"09123456789"_s);
        // Four, three and four digits remain, so the caret goes after the eleventh character. When
        // nothing remains it goes to 0.
        QCOMPARE(edit.cursorPosition, 11);
        QCOMPARE(AsciiDigitFormatter::filter(u"x"_s).cursorPosition, 0);
    }

    void nationalId_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("valid");
        // The first nine digits are weighted 10 down to 2: 10+18+24+28+30+30+28+24+18 is 210, and
        // 210 mod 11 leaves 1. A remainder below 2 is itself the check digit.
        QTest::newRow("checksum r=1") << u"1234567891"_s << true;
        QTest::newRow("same digits, wrong check") << u"1234567890"_s << false;
        // The weighted sum is 101, which leaves 2 when divided by 11, so the check digit is 11 - 2
        // = 9.
        QTest::newRow("r >= 2 uses 11 - r") << u"0013542419"_s << true;
        QTest::newRow("r >= 2 wrong check") << u"0013542418"_s << false;
        QTest::newRow("persian digits") << u"۱۲۳۴۵۶۷۸۹۱"_s << true;
        QTest::newRow("outer spaces trimmed") << u"  1234567891 "_s << true;
        QTest::newRow("all zeros") << u"0000000000"_s << false;
        // The sum is 54 and the remainder 10, so the check digit 1 would be right. Ten equal
        // digits have to be refused by a rule of their own, and the same goes for all zeros.
        QTest::newRow("ten equal digits with a working checksum") << u"1111111111"_s << false;
        QTest::newRow("nine digits") << u"123456789"_s << false;
        QTest::newRow("eleven digits") << u"12345678912"_s << false;
        QTest::newRow("inner space") << u"12345 67891"_s << false;
        QTest::newRow("letter") << u"123456789a"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void nationalId() {
        QFETCH(QString, input);
        QFETCH(bool, valid);
        QCOMPARE(NationalIdInput::isValid(input), valid);
    }

    void grouped_data() {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << u"0"_s;
        QTest::newRow("999") << qint64(999) << u"999"_s;
        QTest::newRow("1000") << qint64(1000) << u"1,000"_s;
        // Groups are counted from the right, so the first one may have fewer than three digits.
        QTest::newRow("1234567") << qint64(1234567) << u"1,234,567"_s;
        QTest::newRow("100000") << qint64(100000) << u"100,000"_s;
        QTest::newRow("negative") << qint64(-25000) << u"-25,000"_s;
        // The sign must not count as a digit, or a comma would appear right after it.
        QTest::newRow("negative short") << qint64(-999) << u"-999"_s;
        // This value has no positive counterpart in 64 bits, so grouping can't simply negate the
        // amount and format the result.
        QTest::newRow("int64 min") << std::numeric_limits<qint64>::min() << u"-9,223,372,036,854,775,808"_s;
    }
    void grouped() {
        QFETCH(qint64, amount);
        QFETCH(QString, expected);
        QCOMPARE(TomanFormat::grouped(amount), expected);
    }

    void labeledAppendsTheWord() {
        // Only the number is isolated as left-to-right. The word follows outside the isolate and
        // keeps the direction of the text around it.
        QCOMPARE(TomanFormat::labeled(120000), ltrIsolate(u"120,000") + u" تومان"_s);
    }
};

// These tests need no window, so the generated main creates only a QCoreApplication.
QTEST_GUILESS_MAIN(TestNumberTexts)
#include "tst_number_texts.moc"
