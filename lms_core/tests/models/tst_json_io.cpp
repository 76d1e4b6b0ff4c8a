/*
 * Compares the project's JSON reader and writer with the library's own whole-document parse and
 * dump, which serve as the reference. One sample text goes through the compact dump and through
 * the element-by-element parse, and both must give what the library gives. A table of bad inputs
 * must fail in the callback form as well as in the typed list form. The last cases carry Course
 * objects from bytes to a list and back through a device, and check how a bad element or a failing
 * device is reported.
 */
#include <QBuffer>
#include <QTest>

#include "models/course.h"
#include "models/json_stream.h"
#include "models/json_writer.h"

using namespace lms;
using namespace Qt::StringLiterals;

namespace {

// Every kind of value, escapes and non-ASCII text included.
const char* const sample =
    "[\n"
    "  {\"s\": \"quote \\\" backslash \\\\ slash / tab \\t nl \\n cr \\r bs \\b ff "
    "\\f c1 \\u0001 del \\u007f\",\n"
    "   \"fa\": \"سلام‌دنیا ۱۲۳\", \"emoji\": \"😀\", \"i\": -9223372036854775808, "
    "\"u\": 18446744073709551615,\n"
    "   \"f\": 12.5, \"g\": 1e-7, \"t\": true, \"n\": null, \"e\": {}, \"a\": [], "
    "\"nested\": [[1, [2, {\"k\": []}]], {\"x\": {\"y\": \"z\"}}]},\n"
    "  3, \"text\", null, [1, 2], false, {\"dup\": 1, \"other\": 2, \"dup\": 3}\n"
    "]\n";

} // namespace

class TestJsonIo : public QObject {
    Q_OBJECT

private slots:
    void compactDumpMatchesLibrary() {
        const Json doc = Json::parse(sample);
        QCOMPARE(json::dumpCompact(doc), doc.dump());
        QCOMPARE(json::toBytes(doc), QByteArray::fromStdString(doc.dump()));
        QCOMPARE(json::dumpCompact(Json("x")), std::string("\"x\""));
    }

    void compactDumpRefusesMalformedUtf8() {
        // The four texts break UTF-8 in different ways: a lead byte with nothing after it, a byte
        // that UTF-8 does not use, an encoded surrogate and an overlong form. The last two have
        // well-formed lead and continuation bytes, so a check of the byte pattern alone would miss
        // them.
        for (const char* bad : {"\xC3", "a\xFF", "\xED\xA0\x80", "\xE0\x80\x80"}) {
            const Json value = std::string(bad);
            QVERIFY_THROWS_EXCEPTION(nlohmann::json::exception, json::dumpCompact(value));
        }
    }

    void elementsMatchWholeParse() {
        const Json whole = Json::parse(sample);
        std::vector<Json> elements;
        json::forEachArrayElement(QByteArrayView(sample),
                                  [&](Json&& e) { elements.push_back(std::move(e)); });
        // The sizes are compared first because a failed QCOMPARE leaves the function, which keeps
        // whole[i] and elements.back() within bounds below.
        QCOMPARE(elements.size(), whole.size());
        for (std::size_t i = 0; i < elements.size(); ++i)
            QCOMPARE(elements[i].dump(), whole[i].dump());
        // A repeated key keeps its first place and its last value, as the library does.
        QCOMPARE(elements.back().dump(), std::string(R"({"dup":3,"other":2})"));
        QCOMPARE(json::parseBytes(QByteArrayView(sample)).dump(), whole.dump());
        QVERIFY_THROWS_EXCEPTION(DecodeError, json::parseBytes("[1,"));
    }

    void elementParsingRejects_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Valid JSON is not enough: the top level has to be an array, so this row and the next one
        // fail although the library could parse them.
        QTest::newRow("object at top") << R"({"a": 1})"_ba;
        QTest::newRow("scalar at top") << "5"_ba;
        // Breaks off after one complete element, so the error has to come out even when the
        // beginning of the array could be read.
        QTest::newRow("truncated") << R"([{"a": 1}, {"b": )"_ba;
        QTest::newRow("trailing garbage") << "[1] x"_ba;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("bad utf-8") << "[\"\xFF\"]"_ba;
    }
    void elementParsingRejects() {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(DecodeError, json::forEachArrayElement(bytes, [](Json&&) {}));
        // The typed form does not throw for bad bytes; it returns an empty optional and puts the
        // reason in the error string.
        QString error;
        QVERIFY(!json::listFromBytes<Course>(bytes, &error));
        QVERIFY(!error.isEmpty());
    }

    void courseListThroughBytes() {
        const QByteArray bytes =
            R"([{"id": 1, "title": "A", "fasls": [{"title": "F", "lessons": [{"title": "L"}]}]},
                                    {"id": "۲", "title": "B"}])"_ba;
        const std::optional<QList<Course>> courses = json::listFromBytes<Course>(bytes);
        QVERIFY(courses);
        QCOMPARE(courses->size(), 2);
        // The id was sent as text with a Persian digit and still has to arrive as the number 2.
        QCOMPARE(courses->at(1).id, qint64(2));
        QCOMPARE(courses->at(0).fasls.at(0).lessons.at(0).title, u"L"_s);

        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(json::writeList(buffer, *courses));
        Json expected = Json::array();
        for (const Course& c : *courses)
            expected.push_back(c.toJson());
        QCOMPARE(buffer.data(), QByteArray::fromStdString(expected.dump()));
        QCOMPARE(json::listFromBytes<Course>(buffer.data()), courses);

        // One bad element fails the whole list.
        QVERIFY(!json::listFromBytes<Course>(R"([{"title": "A"}, {"title": 1}])"_ba));
    }

    void writerReportsDeviceFailure() {
        QBuffer readOnly;
        // A buffer opened for reading refuses writes, and writeList has to pass that on as false.
        readOnly.open(QIODevice::ReadOnly);
        QVERIFY(!json::writeList(readOnly, QList<Course>{Course()}));
    }
};

QTEST_GUILESS_MAIN(TestJsonIo)
#include "tst_json_io.moc"
