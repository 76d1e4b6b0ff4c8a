// The player page's drawing rules: area heights, the picture rectangle, the
// mark slots, the speed chips, the seek bar's drag and the watermark's motion.
#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include "media_engine.h"
#include "player_layout.h"
#include "secure_seek_bar_model.h"
#include "watermark_model.h"

using namespace lms;

namespace {

// An engine without playback: its commands report success and change nothing, so in these tests
// the state moves only through report().
class StateEngine : public MediaEngine {
public:
    MediaState st;
    bool setOption(const QString&, const QString&) override { return true; }
    bool open(const QString&, bool, const QString&) override { return true; }
    bool play() override { return true; }
    bool pause() override { return true; }
    bool stop() override { return true; }
    QCoro::Task<bool> seek(qint64, std::chrono::milliseconds) override { co_return true; }
    bool setRate(double) override { return true; }
    MediaState state() const override { return st; }
    bool isDisposed() const override { return false; }
    void dispose() override {}
    // Stores the new values before emitting, because a listener that calls state() from the signal
    // must find them there. With a direct connection, the listeners have run by the time this
    // returns.
    void report(qint64 position, qint64 duration, qint64 buffered = 0) {
        st.positionMs = position;
        st.durationMs = duration;
        st.bufferedMs = buffered;
        emit stateChanged();
    }
};

} // namespace

// Each _data slot supplies the rows for the slot of the same name, which Qt Test then runs once
// per row. The layout rules are checked as static functions of their arguments, while the seek bar
// and the watermark are objects whose order of calls matters.
class TstPlayerViewModels : public QObject {
    Q_OBJECT

private slots:
    void videoAreaHeight_data() {
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("height");
        QTest::newRow("short: 82 %") << 300.0 << 246.0;
        QTest::newRow("floor") << 260.0 << 240.0;
        // 320 × 0.82 = 262.4. The tall row comes out at 800 − 40 = 760, and the same sum here
        // would give 280, so this row fixes which side of the change 320 belongs to.
        QTest::newRow("at 320 still 82 %") << 320.0 << 262.4;
        QTest::newRow("tall") << 800.0 << 760.0;
        // With no limit on the space the height must still be finite, so a fixed value is
        // expected.
        QTest::newRow("unbounded") << double(INFINITY) << 680.0;
    }
    void videoAreaHeight() {
        QFETCH(double, available);
        QFETCH(double, height);
        QCOMPARE(PlayerLayout::videoAreaHeight(available), height);
    }

    void pictureRect_data() {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QSizeF>("video");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("bottomBarTop");
        // Full width gives 1000 × 1080 / 1920 = 562.5 high, centred at (1000 − 562.5) / 2 =
        // 218.75. The bar's lowest top is 8 above the picture's bottom: 781.25 − 8 = 773.25.
        QTest::newRow("16:9 in a square")
            << QSizeF(1000, 1000) << QSizeF(1920, 1080) << QRectF(0, 218.75, 1000, 562.5) << 773.25;
        QTest::newRow("size unknown: 32 x 18")
            << QSizeF(1000, 1000) << QSizeF(0, 0) << QRectF(0, 218.75, 1000, 562.5) << 773.25;
        // Here the height is the limit: 400 × 720 / 1280 = 225 wide, which leaves (800 − 225) / 2
        // = 287.5 on each side.
        QTest::newRow("portrait in wide")
            << QSizeF(800, 400) << QSizeF(720, 1280) << QRectF(287.5, 0, 225, 400) << 392.0;
        // A width of zero leaves no room to fit a picture, so the area itself comes back; the
        // bar's top is still 300 − 8 = 292.
        QTest::newRow("empty area: the whole area")
            << QSizeF(0, 300) << QSizeF(1920, 1080) << QRectF(0, 0, 0, 300) << 292.0;
    }
    void pictureRect() {
        QFETCH(QSizeF, area);
        QFETCH(QSizeF, video);
        QFETCH(QRectF, rect);
        QFETCH(double, bottomBarTop);
        const QRectF got = PlayerLayout::videoPictureRect(area, video);
        QCOMPARE(got, rect);
        // The edge value runs from 0.0, with the bar flush with the picture's top, to 1.0, with
        // the bar resting on its bottom. It is measured on the picture, not on the area around it.
        QCOMPARE(PlayerLayout::leakBarTop(got, 1.0), bottomBarTop);
        QCOMPARE(PlayerLayout::leakBarTop(got, 0.0), rect.top());
    }

    void markSlots_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QPointF>("topLeft");
        // Area 1000 x 500, mark 200 x 50: free room 800 x 450.
        QTest::newRow("0 centre") << 0 << QPointF(400, 225);
        // Slots are fractions of the free room, not of the area, which keeps the mark wholly
        // inside: 180 / 800 = 0.225 across and 146.25 / 450 = 0.325 down.
        QTest::newRow("1") << 1 << QPointF(180, 146.25);
        QTest::newRow("4") << 4 << QPointF(600, 319.5);
        QTest::newRow("6") << 6 << QPointF(400, 333);
        QTest::newRow("7 wraps to 0") << 7 << QPointF(400, 225);
    }
    void markSlots() {
        QFETCH(int, slot);
        QFETCH(QPointF, topLeft);
        const QPointF got = PlayerLayout::markPosition(QSizeF(1000, 500), QSizeF(200, 50), slot);
        QCOMPARE(got.x(), topLeft.x());
        QCOMPARE(got.y(), topLeft.y());
    }

    void speedChips_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QList<bool>>("selected"); // 1x, 1.5x, 2.0x
        QTest::newRow("1.0") << 1.0 << QList<bool>{true, false, false};
        QTest::newRow("1.5") << 1.5 << QList<bool>{false, true, false};
        QTest::newRow("1.52 still 1.5x") << 1.52 << QList<bool>{false, true, false};
        // In doubles, 1.55 − 1.5 is slightly more than 0.05, so a bare comparison with 0.05 would
        // lose this row. The edge needs a little slack, yet 1.56 must stay out.
        QTest::newRow("1.55 on the edge") << 1.55 << QList<bool>{false, true, false};
        QTest::newRow("1.56 none") << 1.56 << QList<bool>{false, false, false};
        QTest::newRow("1.25 none") << 1.25 << QList<bool>{false, false, false};
        QTest::newRow("1.97") << 1.97 << QList<bool>{false, false, true};
    }
    void speedChips() {
        QFETCH(double, rate);
        QFETCH(QList<bool>, selected);
        const QVariantList choices = PlayerLayout::speedChoices();
        QCOMPARE(choices.size(), 3);
        QList<bool> got;
        for (const QVariant& c : choices)
            got << PlayerLayout::speedSelected(c.toDouble(), rate);
        QCOMPARE(got, selected);
        QStringList labels;
        for (const QVariant& c : choices)
            labels << PlayerLayout::speedLabel(c.toDouble());
        QCOMPARE(labels, (QStringList{"1x", "1.5x", "2.0x"}));
    }

    // Each row: engine position/duration/buffered, pointer steps ("p:x",
    // "m:x", "r", "c") on a 200-wide bar, then what the bar shows and seeks.
    void seekBar_data() {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("shown");
        QTest::addColumn<QList<qint64>>("seeks");
        QTest::newRow("idle") << 30000ll << 120000ll << QStringList{} << true << 0.25 << QList<qint64>{};
        QTest::newRow("press without move seeks there")
            << 30000ll << 120000ll << QStringList{"p:50", "r"} << true << 0.25 << QList<qint64>{30000};
        // Only the last pointer place counts: 151 / 200 × 100000 = 75500, sent once, on release.
        QTest::newRow("drag then release seeks once")
            << 0ll << 100000ll << QStringList{"p:10", "m:100", "m:151", "r"} << true << 0.755
            << QList<qint64>{75500};
        QTest::newRow("dragging shows the finger, not playback")
            << 0ll << 100000ll << QStringList{"p:20", "m:40"} << true << 0.2 << QList<qint64>{};
        QTest::newRow("pointer beyond the ends is clamped")
            << 0ll << 100000ll << QStringList{"p:-30", "m:260", "r"} << true << 1.0 << QList<qint64>{100000};
        QTest::newRow("duration 0: release only ends the drag")
            << 0ll << 0ll << QStringList{"p:100", "r"} << true << 0.0 << QList<qint64>{};
        // The test body reports 61000 during the drag, yet 60000 / 120000 = 0.5 is expected after
        // the cancel: a report that arrives mid-drag is dropped, not kept for later. The release
        // that follows finds no drag and sends nothing.
        QTest::newRow("cancel does not seek")
            << 60000ll << 120000ll << QStringList{"p:10", "c", "r"} << true << 0.5 << QList<qint64>{};
        QTest::newRow("disabled while seeking")
            << 60000ll << 120000ll << QStringList{"p:10", "r"} << false << 0.5 << QList<qint64>{};
        QTest::newRow("position beyond duration clamps")
            << 130000ll << 120000ll << QStringList{} << true << 1.0 << QList<qint64>{};
    }
    void seekBar() {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(QStringList, steps);
        QFETCH(bool, enabled);
        QFETCH(double, shown);
        QFETCH(QList<qint64>, seeks);
        StateEngine engine;
        // Reported before the bar knows the engine, so setEngine() has to read the current state
        // itself; the idle row gets no later signal.
        engine.report(position, duration, duration / 2);
        SecureSeekBarModel bar;
        bar.setEngine(&engine);
        bar.setEnabled(enabled);
        QSignalSpy seeked(&bar, &SecureSeekBarModel::seekRequested);
        qint64 shownAfterRelease = -1;
        for (const QString& step : steps) {
            const double x = step.section(':', 1).toDouble();
            if (step.startsWith("p"))
                bar.press(x, 200);
            else if (step.startsWith("m"))
                bar.move(x, 200);
            else if (step == "r") {
                bar.release();
                shownAfterRelease = bar.positionMs();
            } else {
                bar.cancel();
            }
            // Playback keeps reporting meanwhile; the thumb must not follow it while dragging.
            if (bar.dragging()) {
                engine.report(position + 1000, duration, duration / 2);
                // During a drag positionMs() stays at the playback position from before the press;
                // the finger's place shows only in shownFraction().
                QCOMPARE(bar.positionMs(), position);
            }
        }
        // Rows with a seek compare the position read right after the release; the shown column is
        // compared only in rows without one.
        if (!seeks.isEmpty())
            QCOMPARE(shownAfterRelease, seeks.last()); // shown at once, before the engine catches up
        else
            QVERIFY(std::abs(bar.shownFraction() - shown) < 1e-9);
        QList<qint64> got;
        for (const auto& args : seeked)
            got << args.at(0).toLongLong();
        QCOMPARE(got, seeks);
        // Half the duration was reported as buffered; a duration of 0 must give 0 instead of a
        // division by zero.
        QCOMPARE(bar.bufferedFraction(), duration > 0 ? 0.5 : 0.0);
    }

    // Disabling must end the drag, not just block it. One release comes while the bar is disabled
    // and one after it is enabled again, and neither may send the 50000 that the press at 100 /
    // 200 stood for.
    void seekBarDisabledMidDragForgetsTheDrag() {
        StateEngine engine;
        engine.report(0, 100000);
        SecureSeekBarModel bar;
        bar.setEngine(&engine);
        QSignalSpy seeked(&bar, &SecureSeekBarModel::seekRequested);
        bar.press(100, 200);
        bar.setEnabled(false);
        bar.release();
        bar.setEnabled(true);
        bar.release();
        QCOMPARE(seeked.count(), 0);
        QVERIFY(!bar.dragging());
    }

    void watermarkStartsFromTheClock_data() {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("slot");
        QTest::addColumn<double>("edge");
        // Seconds within the minute mod 7; odd milliseconds put the bar at the bottom.
        QTest::newRow("second 0, even ms") << 1700000040000ll << 0 << 0.0;
        QTest::newRow("second 13, odd ms") << 1700000053001ll << 6 << 1.0;
        QTest::newRow("second 59, ms 998") << 1700000099998ll << 3 << 0.0;
    }
    void watermarkStartsFromTheClock() {
        QFETCH(qint64, now);
        QFETCH(int, slot);
        QFETCH(double, edge);
        WatermarkModel mark;
        // The clock must be in place before startLesson(), which takes the first slot and the edge
        // from it.
        mark.setClock([now] { return now; });
        mark.setUser(300, "09120000000", "Sara");
        mark.startLesson();
        QCOMPARE(mark.slot(), slot);
        QCOMPARE(mark.barEdge(), edge);
        QCOMPARE(mark.markText(), QStringLiteral("09120000000 • Sara"));
        QCOMPARE(mark.colors().size(), 10);
        QCOMPARE(mark.colors().at(2).name(), QStringLiteral("#1e3a8a")); // digit 12 of id 300
        QVERIFY(mark.running());
        mark.stop();
        QVERIFY(!mark.running());
    }

    void watermarkSlotAdvancesAndWraps() {
        WatermarkModel mark;
        WatermarkTimings t;
        t.slotPeriodMs = 20;
        mark.setTimings(t);
        // The clock stands still, so it gives only the first slot; the steps to 6 and 0 must come
        // from the timer.
        mark.setClock([] { return 1700000045000ll; }); // second 5 → slot 5
        mark.startLesson();
        QCOMPARE(mark.slot(), 5);
        QTRY_COMPARE(mark.slot(), 6);
        QTRY_COMPARE(mark.slot(), 0);
        mark.stop();
        const int stopped = mark.slot();
        // 80 ms is four periods of 20 ms, fewer than the seven steps that would bring the slot
        // back to the same number, so a timer left running would show.
        QTest::qWait(80);
        QCOMPARE(mark.slot(), stopped);
    }

    // The bar goes to the middle, then to the other edge; a second flip
    // during one is ignored; a hidden page does not flip.
    void watermarkFlip() {
        WatermarkModel mark;
        WatermarkTimings t;
        t.flipMiddleMs = 40;
        t.flipSettleMs = 40;
        mark.setTimings(t);
        mark.setClock([] { return 1700000000001ll; }); // odd: bottom
        mark.begin();
        QCOMPARE(mark.barEdge(), 1.0);
        QList<double> edges;
        // Connected after begin(), so the list holds only the changes made by flips, each one 0.5
        // and then the far edge.
        connect(&mark, &WatermarkModel::barEdgeChanged, this, [&] { edges << mark.barEdge(); });
        mark.flipLeakBarEdge();
        QVERIFY(mark.flipping());
        mark.flipLeakBarEdge(); // under way: ignored
        QTRY_VERIFY(!mark.flipping());
        QCOMPARE(edges, (QList<double>{0.5, 0.0}));
        mark.flipLeakBarEdge();
        QTRY_VERIFY(!mark.flipping());
        QCOMPARE(edges, (QList<double>{0.5, 0.0, 0.5, 1.0}));
        mark.setShown(false);
        mark.flipLeakBarEdge();
        QVERIFY(!mark.flipping());
        QCOMPARE(edges.size(), 4);
    }

    void timeText_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0ll << "0:00";
        // Part seconds are cut off; rounding would give 1:06.
        QTest::newRow("65.9 s") << 65900ll << "1:05";
        // 3723 s = 3600 + 2 × 60 + 3. Minutes are padded to two digits here, after an hour part,
        // but not in the rows without one.
        QTest::newRow("hour") << 3723000ll << "1:02:03";
    }
    void timeText() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(PlayerLayout::timeText(ms), text);
    }
};

QTEST_GUILESS_MAIN(TstPlayerViewModels)
#include "tst_player_view_models.moc"
