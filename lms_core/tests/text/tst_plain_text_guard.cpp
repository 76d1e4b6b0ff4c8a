/*
 * Checks the reduction of rich or hostile-looking input to plain text: tags, links, listed words,
 * symbols and control characters go, white space collapses, and the result is cut to a length
 * limit. Qt Test calls sanitize() once for each row that sanitize_data() adds, so a new case needs
 * only a row. The length limit has a test of its own with generated input.
 */
#include <QTest>

#include "text/plain_text_guard.h"

using namespace lms;
using namespace Qt::StringLiterals;

class TestPlainTextGuard : public QObject {
    Q_OBJECT

private slots:
    void sanitize_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tag and double space") << u"<b>سلام</b>  دنیا"_s << u"سلام دنیا"_s;
        QTest::newRow("tag over lines") << u"a<div\nclass=x>b"_s << u"a b"_s;
        QTest::newRow("www link with its run") << u"see www.example.com/a?b=1 now"_s << u"see now"_s;
        QTest::newRow("scheme any case") << u"go HTTPS://x.y/z ok"_s << u"go ok"_s;
        QTest::newRow("bare domain with path") << u"visit shop.ir/offer today"_s << u"visit today"_s;
        // A link takes everything up to the next white space with it, so the Persian word glued to
        // the domain disappears too.
        QTest::newRow("persian letter ends the domain word") << u"سایت xyz.comفروش"_s << u"سایت"_s;
        QTest::newRow("not a listed ending") << u"file.txt stays"_s << u"file.txt stays"_s;
        QTest::newRow("ending must end a word") << u"a.community"_s << u"a.community"_s;
        QTest::newRow("link run stops at a unicode space") << u"www.a.b\u00A0rest"_s << u"rest"_s;
        QTest::newRow("sql words, semicolon, dashes") << u"DROP table; --"_s << u"table"_s;
        // Only the ASCII letters count as the word here, and a space takes its place so that the
        // neighbours do not merge.
        QTest::newRow("persian letters do not shield words") << u"سلامselectدنیا"_s << u"سلام دنیا"_s;
        QTest::newRow("word inside a longer word stays") << u"selection updated"_s << u"selection updated"_s;
        QTest::newRow("digit glued to a word shields it") << u"select1"_s << u"select1"_s;
        QTest::newRow("comment marks and symbols") << u"a/*b*/c{d}$e`f\\g"_s << u"a b c d e f g"_s;
        // Everything from < to the next > counts as one tag, so the 2 between them is lost; the
        // next row has no such pair and keeps its digits.
        QTest::newRow("angle brackets form a tag") << u"1 < 2 > 0"_s << u"1 0"_s;
        QTest::newRow("lone angle brackets") << u"2 > 1 and 0 <"_s << u"2 1 and 0"_s;
        // The three control characters vanish without leaving a space, while the tab counts as
        // white space and becomes one.
        QTest::newRow("control characters removed") << u"a\u0001b\u000Bc\u001Fd\te"_s << u"abcd e"_s;
        QTest::newRow("blank lines shrink to one") << u"p1\n\n\n\n\np2\n\np3"_s << u"p1\n\np2\n\np3"_s;
        QTest::newRow("outer white space trimmed") << u"\n\n  hi \t\n"_s << u"hi"_s;
        QTest::newRow("only markup empties") << u"<p></p> <br/>"_s << QString();
        QTest::newRow("lone surrogate does not stop cleaning")
            << (u"<b>x</b>;"_s + QChar(0xD800)) << (u"x "_s + QChar(QChar::ReplacementCharacter));
        // Unicode case folding maps U+017F to s, so a case-insensitive match that folds it would
        // wrongly remove this word.
        QTest::newRow("long s is not s") << u"\u017Felect"_s << u"\u017Felect"_s;
    }
    void sanitize() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(PlainTextGuard::sanitize(input), expected);
    }

    void cutToMaxLengthInCodeUnits() {
        // Without a second argument the limit is 5000 code units.
        QCOMPARE(PlainTextGuard::sanitize(QString(6000, u'ب')).size(), 5000);
        const QString subject = PlainTextGuard::sanitize(QString(300, u'x'), 180);
        QCOMPARE(subject, QString(180, u'x'));
        // Emoji are two code units each.
        QCOMPARE(PlainTextGuard::sanitize(u"😀😀😀"_s, 4), u"😀😀"_s);
    }
};

QTEST_GUILESS_MAIN(TestPlainTextGuard)
#include "tst_plain_text_guard.moc"
