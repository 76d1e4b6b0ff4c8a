#include "device/termination_signals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace lms;

class TestTerminationSignals : public QObject {
    Q_OBJECT
private slots:
    // A request to end arrives on the event loop in order, counted, instead of killing the process.
    void requestsArriveOnTheEventLoop() {
        TerminationSignals signals_;
        QVERIFY(signals_.isListening());
        QSignalSpy requested(&signals_, &TerminationSignals::requested);
        ::kill(::getpid(), SIGTERM);
        QVERIFY(requested.wait(5000));
        QCOMPARE(requested.first().at(0).toInt(), SIGTERM);
        QCOMPARE(requested.first().at(1).toInt(), 1);
        ::kill(::getpid(), SIGINT);
        ::kill(::getpid(), SIGHUP);
        QTRY_COMPARE(requested.size(), 3);
        QCOMPARE(requested.at(1).at(0).toInt(), SIGINT);
        QCOMPARE(requested.at(2).at(1).toInt(), 3);

        // A second watcher would steal the first one's signals: it stays deaf.
        TerminationSignals second;
        QVERIFY(!second.isListening());
    }

    // Once the watcher is gone the next one can listen again.
    void aNewWatcherAfterTheOld() {
        TerminationSignals again;
        QVERIFY(again.isListening());
        QSignalSpy requested(&again, &TerminationSignals::requested);
        ::kill(::getpid(), SIGTERM);
        QVERIFY(requested.wait(5000));
        QCOMPARE(requested.first().at(1).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_termination_signals.moc"
