#pragma once

// Small helpers the benchmarks share: medians, waiting on the event loop, and
// timestamps of one subsystem's log lines (how the app-side phases are read
// without adding hooks to the product).
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

namespace lms::bench {

inline double median(QList<double> v) {
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Runs the event loop until done() holds; false when the time ran out.
// The loop sleeps between events (processEvents with a time limit never
// waits, and a spinning benchmark takes a core from the processes it measures);
// the tick wakes it to look at the clock.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Prints "NAME: APP median X ms over N runs", the same for the baseline, then
// "NAME: ratio=R goal<=G"; true when the ratio of the medians is within the goal.
inline bool reportTimeRatio(QTextStream& out, const QString& name, const QString& app,
                            const QList<double>& appMs, const QString& base, const QList<double>& baseMs,
                            double goal) {
    for (const auto& [label, ms] : {std::pair{app, appMs}, std::pair{base, baseMs}})
        out << QStringLiteral("%1: %2 median %3 ms over %4 runs\n")
                   .arg(name, label)
                   .arg(median(ms), 0, 'f', 1)
                   .arg(ms.size());
    const double ratio = median(appMs) / median(baseMs);
    out << QStringLiteral("%1: ratio=%2 goal<=%3\n").arg(name).arg(ratio, 0, 'f', 3).arg(goal);
    out.flush();
    return ratio <= goal;
}

inline void pump(int ms) {
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
}

// Records when lines of one logging category arrive, against a clock the
// benchmark restarts per run; other output is dropped.
class LogClock {
public:
    explicit LogClock(const char* category) : _category(category) {
        instance() = this;
        _previous = qInstallMessageHandler(&LogClock::handle);
    }
    ~LogClock() {
        qInstallMessageHandler(_previous);
        instance() = nullptr;
    }
    void restart() {
        _marks.clear();
        _clock.start();
    }
    double elapsedMs() const { return _clock.nsecsElapsed() / 1e6; }
    // Milliseconds at the first line starting with prefix since restart(); -1 if none.
    double at(const QString& prefix) const {
        for (const auto& [ms, text] : _marks)
            if (text.startsWith(prefix))
                return ms;
        return -1;
    }

private:
    static LogClock*& instance() {
        static LogClock* self = nullptr;
        return self;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        LogClock* self = instance();
        if (self && context.category && qstrcmp(context.category, self->_category) == 0) {
            if (self->_clock.isValid())
                self->_marks.append({self->_clock.nsecsElapsed() / 1e6, text});
            if (type < QtWarningMsg)
                return;
        }
        if (type < QtWarningMsg)
            return;
        if (self && self->_previous)
            self->_previous(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(text));
    }

    const char* _category;
    QtMessageHandler _previous = nullptr;
    QElapsedTimer _clock;
    QList<std::pair<double, QString>> _marks;
};

} // namespace lms::bench
