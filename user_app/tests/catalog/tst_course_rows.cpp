/*
 * Checks how CourseListModel goes from one set of shown rows to another. A test fills a model
 * through setRows with a course list and the row numbers to show, attaches a Follower that replays
 * the model's signals, calls setRows again and compares the replayed ids with the expected ones.
 * The Follower has to be attached after the first setRows, because it copies the ids present at
 * that moment and records only later changes. The last test puts the model behind the
 * CourseShowcase view and checks that cards stay with their courses. The QML engine is shared
 * through the test object and lives from initTestCase to cleanupTestCase.
 */
#include "qml_pages.h"

#include "catalog/course_list_model.h"

#include <QAbstractItemModelTester>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// A statically linked QML plugin is kept and registered only if something refers to it; without
// these two lines the page's imports could fail at run time.
Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_AppPlugin)

using namespace lms;
using namespace lms::test;

namespace {

// The fields set here follow from the index, so data read from a wrong row is noticed: i = 3 gives
// id 103, a purchase, price 30000 and 3 lessons. Two calls with different prefixes give the same
// ids under different titles.
QList<Course> numbered(int count, const QString& prefix = QStringLiteral("دوره")) {
    QList<Course> out;
    for (int i = 0; i < count; ++i) {
        Course c;
        c.id = 100 + i;
        c.title = QStringLiteral("%1 %2").arg(prefix).arg(i);
        c.hasPurchase = i % 3 == 0;
        c.priceToman = 10000 * i;
        c.lessonCount = i;
        out << c;
    }
    return out;
}

// Reads the ids through data() and the role, as a view would, in row order.
QList<qint64> idsOf(const CourseListModel& model) {
    QList<qint64> out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i), CourseListModel::CourseIdRole).toLongLong();
    return out;
}

// The rows are positions in courses, not ids: {0, 4, 7} of numbered(12) gives 100, 104, 107. They
// must be in range, as nothing checks them here.
QList<qint64> idsAt(const QList<Course>& courses, const QList<qsizetype>& rows) {
    QList<qint64> out;
    for (qsizetype r : rows)
        out << courses[r].id;
    return out;
}

// What a view that held the old rows has after it followed every signal.
struct Follower {
    // The replayed list; it should equal the model's rows once a setRows call has returned.
    QList<qint64> ids;
    QList<qint64> removed;
    QList<qint64> inserted;
    int resets = 0;

    // The lambdas hold this while the connections end with the model, so a Follower must stay
    // alive and uncopied as long as the model can still change.
    explicit Follower(CourseListModel& model) : ids(idsOf(model)) {
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, &model,
                         [this](const QModelIndex&, int first, int last) {
                             // Both ends are inclusive, so first 2 and last 4 take three ids,
                             // hence the + 1.
                             removed << ids.mid(first, last - first + 1);
                             ids.remove(first, last - first + 1);
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this, &model](const QModelIndex&, int first, int last) {
                             // rowsInserted comes after the model has the new rows, so their ids
                             // can be read from it. Going upwards puts each id at its final index,
                             // since the ones before it are already in place.
                             for (int i = first; i <= last; ++i) {
                                 const qint64 id = model.data(model.index(i), CourseListModel::CourseIdRole).toLongLong();
                                 ids.insert(i, id);
                                 inserted << id;
                             }
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this, &model] {
            // A reset names no rows, so the list is read anew; removed and inserted stay as they
            // were.
            ++resets;
            ids = idsOf(model);
        });
    }
};

// Lets removed and inserted ids be compared as sets, because the order in which the model signals
// its ranges is left open.
QList<qint64> sorted(QList<qint64> v) {
    std::sort(v.begin(), v.end());
    return v;
}

QList<qint64> without(const QList<qint64>& from, const QList<qint64>& drop) {
    QList<qint64> out;
    for (qint64 id : from)
        if (!drop.contains(id))
            out << id;
    return out;
}

} // namespace

// The catalog's rows when a filter or a search changes them: only the rows
// that leave or arrive are signalled, and the list view keeps the cards of the
// rows that stay.
class TestCourseRows : public QObject {
    Q_OBJECT
    std::unique_ptr<QQmlEngine> _engine;

private slots:
    void initTestCase() {
        _engine = std::make_unique<QQmlEngine>();
        _engine->addImportPath(QStringLiteral("qrc:/"));
    }
    void cleanupTestCase() { _engine.reset(); }

    void rowChanges_data() {
        QTest::addColumn<QList<qsizetype>>("before");
        QTest::addColumn<QList<qsizetype>>("after");
        const QList<qsizetype> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        QTest::newRow("narrowed") << all << QList<qsizetype>{1, 5, 6, 11};
        QTest::newRow("widened") << QList<qsizetype>{1, 5, 6, 11} << all;
        QTest::newRow("disjoint") << QList<qsizetype>{0, 1, 2} << QList<qsizetype>{3, 4, 5};
        // Rows 2 and 6 stay, 0, 4 and 8 leave, and 1, 3, 7 and 10 arrive, so removals and
        // insertions alternate along the list.
        QTest::newRow("interleaved") << QList<qsizetype>{0, 2, 4, 6, 8} << QList<qsizetype>{1, 2, 3, 6, 7, 10};
        QTest::newRow("from none") << QList<qsizetype>{} << QList<qsizetype>{0, 4, 7};
        QTest::newRow("to none") << QList<qsizetype>{0, 4, 7} << QList<qsizetype>{};
        QTest::newRow("unchanged") << QList<qsizetype>{1, 2, 3} << QList<qsizetype>{1, 2, 3};
        QTest::newRow("both ends leave") << all << QList<qsizetype>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        QTest::newRow("one arrives in the middle") << QList<qsizetype>{0, 1, 3, 4} << QList<qsizetype>{0, 1, 2, 3, 4};
        // Course 102 leaves and 111 arrives, but the size stays 3, so no countChanged is expected.
        QTest::newRow("last swapped") << QList<qsizetype>{0, 1, 2} << QList<qsizetype>{0, 1, 11};
    }
    void rowChanges() {
        QFETCH(QList<qsizetype>, before);
        QFETCH(QList<qsizetype>, after);
        const QList<Course> courses = numbered(12);
        CourseListModel model;
        // The tester checks the model's consistency as its signals arrive and turns a broken rule
        // into a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(courses, before);
        Follower view(model);
        // Made after the first setRows, so only the second change is counted.
        QSignalSpy counted(&model, &CourseListModel::countChanged);

        model.setRows(courses, after);

        // The view that followed the signals holds what a fresh model holds.
        CourseListModel fresh;
        fresh.setRows(courses, after);
        QCOMPARE(view.resets, 0);
        QCOMPARE(view.ids, idsAt(courses, after));
        QCOMPARE(idsOf(model), idsOf(fresh));
        // A row that stayed must match a fresh model in each role, not just in its id.
        const QHash<int, QByteArray> roles = fresh.roleNames();
        for (int row = 0; row < fresh.rowCount(); ++row)
            for (auto role = roles.keyBegin(); role != roles.keyEnd(); ++role)
                QCOMPARE(model.data(model.index(row), *role), fresh.data(fresh.index(row), *role));

        // Only rows that left were removed and only rows that arrived were inserted.
        const QList<qint64> old = idsAt(courses, before), now = idsAt(courses, after);
        QCOMPARE(sorted(view.removed), sorted(without(old, now)));
        QCOMPARE(sorted(view.inserted), sorted(without(now, old)));
        // One signal for the whole change, even when rows leave in two places, as 0 and 11 do in
        // "both ends leave".
        QCOMPARE(counted.count(), before.size() == after.size() ? 0 : 1);
        QCOMPARE(model.count(), int(after.size()));
    }

    // Both lists carry ids 100 to 104 and differ in their titles, so equal ids are not enough for
    // the model to treat them as the same list.
    void anotherCourseListResets() {
        CourseListModel model;
        const QList<Course> first = numbered(5);
        model.setRows(first, {0, 1, 2});
        Follower view(model);
        const QList<Course> second = numbered(5, QStringLiteral("Python"));
        model.setRows(second, {1, 2});
        QCOMPARE(view.resets, 1);
        QCOMPARE(model.data(model.index(0), CourseListModel::TitleRole).toString(), QStringLiteral("Python 1"));

        // The same courses read again (an equal copy) are no new list: rows move as usual.
        const QList<Course> copy(second.begin(), second.end());
        // Building from iterators gives the copy its own storage, where a plain assignment would
        // share it. That makes the next step prove a comparison by content rather than by pointer.
        QVERIFY(copy.constData() != second.constData());
        model.setRows(copy, {0, 1, 2});
        QCOMPARE(view.resets, 1);
        QCOMPARE(view.ids, (QList<qint64>{100, 101, 102}));
    }

    // The showcase re-binds its cards: each shown card is the course of its
    // row, and a card whose course stays is the same card.
    void showcaseKeepsTheCardsOfRowsThatStay() {
        const QList<Course> courses = numbered(40);
        CourseListModel model;
        QQuickWindow window;
        window.resize(900, 700);
        std::unique_ptr<QQuickItem> view = createPage(*_engine, {"catalog"}, "CourseShowcase {}", {900, 700});
        QVERIFY(view);
        view->setParentItem(window.contentItem());
        // The view gets a plain pointer, so the model is declared before the view and outlives it.
        view->setProperty("model", QVariant::fromValue(static_cast<QObject*>(&model)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Gives null for a row the view has built no card for, which is normal for rows outside
        // its visible area.
        const auto cardAt = [&](int row) {
            QQuickItem* card = nullptr;
            QMetaObject::invokeMethod(view.get(), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, card), Q_ARG(int, row));
            return card;
        };
        // Every card the view holds shows its row's course; returns how many it holds.
        const auto checkCards = [&](const QList<qsizetype>& rows) {
            int shown = 0;
            for (int row = 0; row < rows.size(); ++row) {
                QQuickItem* card = cardAt(row);
                if (!card)
                    continue;
                ++shown;
                const Course& c = courses[rows[row]];
                if (card->property("courseId").toLongLong() != c.id || card->property("title").toString() != c.title
                    || card->property("purchased").toBool() != c.hasPurchase) {
                    qWarning() << "row" << row << "shows" << card->property("courseId") << "not" << c.id;
                    // -1 fails the ">= 3" checks as well as the "== 2" one.
                    return -1;
                }
            }
            return shown;
        };

        QList<qsizetype> all;
        for (qsizetype i = 0; i < courses.size(); ++i)
            all << i;
        model.setRows(courses, all);
        QTRY_VERIFY(cardAt(0));
        QVERIFY(checkCards(all) >= 3);
        // The pointer turns null if the view destroys the card, so a new card at a reused address
        // is not mistaken for the old one.
        QPointer<QQuickItem> second = cardAt(1);

        // A search that keeps the second course: it keeps its card, now first.
        const QList<qsizetype> found{1, 7, 12, 13, 20, 33};
        model.setRows(courses, found);
        QCOMPARE(cardAt(0), second.data());
        QVERIFY(checkCards(found) >= 3);
        // Looks again after the event loop has run, in case a deferred layout step changes the
        // cards.
        QTest::qWait(50);
        QVERIFY(checkCards(found) >= 3);

        model.setRows(courses, {});
        QCOMPARE(view->property("count").toInt(), 0);
        model.setRows(courses, {5, 6});
        // Both rows must have a card here, which shows that the view recovers after having been
        // empty.
        QCOMPARE(checkCards({5, 6}), 2);
        model.setRows(courses, all);
        QVERIFY(checkCards(all) >= 3);
    }
};

QTEST_MAIN(TestCourseRows)
#include "tst_course_rows.moc"
