#pragma once

#include <QObject>

class QSocketNotifier;

namespace lms {

// Turns the system's requests to end the app (SIGTERM at logout or from `kill`,
// SIGINT from a terminal, SIGHUP when the terminal goes) into a Qt signal on the
// event loop, so the app can close the way closing its window does. Only one
// instance may listen at a time; elsewhere (no POSIX signals) it never fires.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool isListening() const { return _notifier != nullptr; }

signals:
    // `count` is 1 for the first request, 2 for the next, and so on.
    void requested(int signalNumber, int count);

private:
    void _readPending();

    QSocketNotifier* _notifier = nullptr;
    int _count = 0;
};

} // namespace lms
