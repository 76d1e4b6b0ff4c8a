/*
 * On Unix, carries termination signals from a signal handler to the event loop. The handler writes
 * one byte into a socket pair, and the notifier on the other end makes _readPending emit the
 * signal with a running count. The pair is global to the process, and its valid descriptor marks
 * that an instance is already listening.
 */
#include "device/termination_signals.h"

#include "core_log.h"

#include <QSocketNotifier>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace lms {

#if defined(Q_OS_UNIX)
namespace {

// The handler may only do async-signal-safe work: it writes the signal number
// into a socket the event loop watches.
int gPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int number) {
    // The interrupted code may still be about to read errno, which write can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace
#endif

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
#if defined(Q_OS_UNIX)
    if (gPipe[0] >= 0) {
        qCWarning(lcSession) << "termination signals are already watched";
        // _notifier stays null here, so the destructor leaves the first instance's handlers and
        // sockets alone.
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0) {
        qCWarning(lcSession) << "no socket pair for termination signals";
        gPipe[0] = gPipe[1] = -1;
        return;
    }
    _notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &TerminationSignals::_readPending);
    // Handlers go in last, so even an immediate signal finds an open socket.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals)
        ::sigaction(number, &action, nullptr);
#endif
}

TerminationSignals::~TerminationSignals() {
#if defined(Q_OS_UNIX)
    if (!_notifier)
        return;
    // Default handling returns before the sockets close; otherwise a late signal would write to a
    // closed descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : kSignals)
        ::sigaction(number, &action, nullptr);
    delete _notifier;
    _notifier = nullptr;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
#endif
}

void TerminationSignals::_readPending() {
#if defined(Q_OS_UNIX)
    unsigned char byte = 0;
    // Drains everything queued: two signals waiting together emit counts 1 and 2.
    while (::read(gPipe[0], &byte, 1) == 1) {
        ++_count;
        qCInfo(lcSession) << "asked to end by signal" << int(byte);
        emit requested(int(byte), _count);
    }
#endif
}

} // namespace lms
