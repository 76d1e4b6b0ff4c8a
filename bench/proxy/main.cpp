// Reads the first 80 MiB of a 200 MiB file through the stream proxy in sequential
// 2.5 MiB ranges and the same signed ranges straight from the local course service,
// seven rounds interleaved, and compares the medians. Then the same for the whole
// of the demo's long lesson (10 minutes of 720p, about 124 MB).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <qcoro/qcoronetworkreply.h>

#include "../common/long_lesson.h"
#include "stream_proxy_server.h"
#include "test_env.h"
#include "test_service.h"

using namespace lms;

namespace {

// 200 MiB is exactly fifty of the 4 MiB chunks that ensureMedia writes. A total that is not a
// multiple of the chunk would be overshot, and the size check would then rewrite the file on every
// run.
constexpr qint64 kTotal = 200LL * 1024 * 1024;
constexpr qint64 kRead = 80LL * 1024 * 1024; // per pass of the 200 MiB file
// Odd, so that the median in report() is a real middle value: index 3 of the 7 sorted rates.
constexpr int kRounds = 7;
// The direct side asks for the proxy's own largest range, so both sides can be compared on ranges
// of the same size.
constexpr qint64 kRange = StreamProxyServer::kMaxRange;
const QByteArray kGateSecret = "bench-gate-secret";
const QByteArray kAccessToken = "bench-access-token";

// A file of exactly the right size is reused. One cut short by an interrupted run has another size
// and is written again from the start, as WriteOnly truncates it.
QString ensureMedia() {
    const QString dir = QDir(lms::test::devDir()).filePath(QStringLiteral("media/videos"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(QStringLiteral("bench-proxy-200m.bin"));
    if (QFileInfo(path).size() == kTotal)
        return path;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // Left uninitialized because fillRange overwrites the whole chunk before each write; it counts
    // in 32-bit words, hence the division by 4.
    QByteArray chunk(4 * 1024 * 1024, Qt::Uninitialized);
    for (qint64 done = 0; done < kTotal; done += chunk.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        f.write(chunk);
    }
    return path;
}

// The request-signing headers, computed as the client does for every range.
QMap<QString, QString> signedHeaders(const QString& method, const QString& path) {
    const QByteArray ts = QByteArray::number(QDateTime::currentSecsSinceEpoch());
    // A fresh 64-bit nonce in hex for each call: the service refuses a replayed one, so a set of
    // headers cannot be kept for the next range.
    const QByteArray nonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const QByteArray sign = lms::test::TestService::signature(kGateSecret, ts, nonce, method.toLatin1(),
                                                              path.toLatin1(), QByteArray());
    return {{QStringLiteral("X-Varnel-Client"), QStringLiteral("user")},
            {QStringLiteral("X-Varnel-Ts"), QString::fromLatin1(ts)},
            {QStringLiteral("X-Varnel-Nonce"), QString::fromLatin1(nonce)},
            {QStringLiteral("X-Varnel-Sign"), QString::fromLatin1(sign)}};
}

// Takes the number out of a line such as "VmHWM:   51200 kB": the label's six characters go, then
// the padding, then the unit. Returns -1 if it cannot be read, which the std::max calls in
// measure() turn into a 0 in the report.
qint64 peakRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Writing 5 to clear_refs makes Linux set the peak back to the current resident size, so memory
// still held from earlier rounds counts in the next peak. If the file cannot be opened, the old
// peak stays.
void resetPeakRss() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Sends one request at a time, each signed anew. The manager and the URL are held by reference
// across suspensions, so the caller must keep both alive until the task ends.
QCoro::Task<qint64> readDirect(QNetworkAccessManager& nam, const QUrl& url, QSslConfiguration ssl,
                               qint64 length) {
    qint64 total = 0;
    for (qint64 first = 0; first < length; first += kRange) {
        // HTTP ranges include their last byte, hence the -1. With 2.5 MiB ranges the first is
        // 0-2621439, and an 80 MiB read ends with 81264640-83886079; std::min shortens the last
        // range when the length is not a multiple.
        const qint64 last = std::min(first + kRange, length) - 1;
        QNetworkRequest req(url);
        const auto headers = signedHeaders(QStringLiteral("GET"), url.path());
        for (auto it = headers.begin(); it != headers.end(); ++it)
            req.setRawHeader(it.key().toLatin1(), it.value().toLatin1());
        req.setRawHeader("authorization", "Bearer " + kAccessToken);
        req.setRawHeader("range", "bytes=" + QByteArray::number(first) + '-' + QByteArray::number(last));
        req.setRawHeader("connection", "keep-alive");
        req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        req.setSslConfiguration(ssl);
        std::unique_ptr<QNetworkReply> reply(nam.get(req));
        co_await qCoro(reply.get()).waitForFinished();
        const QByteArray body = reply->readAll();
        // A short or failed range ends the benchmark, as counting it would give a rate for data
        // that never arrived.
        if (body.size() != last - first + 1)
            qFatal("direct range %lld-%lld: %lld bytes (%s)", first, last, qint64(body.size()),
                   qPrintable(reply->errorString()));
        total += body.size();
    }
    co_return total;
}

// Reads with open-ended ranges and moves on by however many bytes each answer holds, so the proxy
// chooses the size of the pieces. The requests carry no signature or token; the proxy has the
// callbacks in StreamAuth for those. Returns the bytes received, which can exceed `length` if the
// last answer runs past it.
QCoro::Task<qint64> readThroughProxy(QNetworkAccessManager& nam, StreamProxyServer& proxy, const QUrl& local,
                                     qint64 length, qint64* cachePeak) {
    qint64 first = 0;
    while (first < length) {
        QNetworkRequest req(local);
        req.setRawHeader("range", "bytes=" + QByteArray::number(first) + '-');
        std::unique_ptr<QNetworkReply> reply(nam.get(req));
        co_await qCoro(reply.get()).waitForFinished();
        const QByteArray body = reply->readAll();
        // An empty answer must stop the run: `first` would not move and the loop would never end.
        if (body.isEmpty())
            qFatal("proxy range from %lld: %s", first, qPrintable(reply->errorString()));
        first += body.size();
        *cachePeak = std::max(*cachePeak, proxy.cachedBytes());
    }
    co_return first;
}

// One file's rounds: its rates (MiB/s) on each side, the range cache's peak and
// the process's peak resident memory on each side.
struct Figures {
    // One rate per round on each side; report() needs at least one in each list.
    QList<double> directRates, proxyRates;
    qint64 cachePeak = 0, proxyPeakKb = 0, baselinePeakKb = 0;
};

// Reads the first `length` bytes of `media` (of `size`) on both sides, kRounds interleaved.
QCoro::Task<Figures> measure(const QUrl& media, qint64 size, qint64 length, const StreamAuth& auth) {
    const QSslConfiguration ssl = auth.sslConfiguration.value();
    Figures f;
    {
        // Warm the service's file cache so neither side pays for the first read.
        QNetworkAccessManager nam;
        // This pass is not timed, and its manager goes out of scope here, so no measured round
        // inherits its open connections.
        co_await readDirect(nam, media, ssl, length);
    }
    for (int round = 0; round < kRounds; ++round) {
        // Every other round reads through the proxy first, so a drift of the
        // host during a round does not always favour the same side.
        for (int side = 0; side < 2; ++side) {
            // Even rounds go direct then proxy, odd rounds proxy then direct. In round 1, side 0
            // compares true with false and takes the proxy branch.
            if ((side == 0) == (round % 2 == 0)) {
                // A new manager for each pass, so each one pays for its own connection inside the
                // timed span.
                QNetworkAccessManager nam;
                resetPeakRss();
                QElapsedTimer t;
                t.start();
                const qint64 bytes = co_await readDirect(nam, media, ssl, length);
                f.directRates << bytes / 1048576.0 / (t.nsecsElapsed() / 1e9);
                f.baselinePeakKb = std::max(f.baselinePeakKb, peakRssKb());
            } else {
                // A new proxy each round starts with an empty range cache. It is built and started
                // before the clock, so only the reading is timed.
                StreamProxyServer proxy(StreamSource{media, size, false}, auth);
                const QUrl local(proxy.start());
                QNetworkAccessManager nam;
                resetPeakRss();
                QElapsedTimer t;
                t.start();
                const qint64 bytes = co_await readThroughProxy(nam, proxy, local, length, &f.cachePeak);
                f.proxyRates << bytes / 1048576.0 / (t.nsecsElapsed() / 1e9);
                f.proxyPeakKb = std::max(f.proxyPeakKb, peakRssKb());
                proxy.stop();
            }
        }
    }
    co_return f;
}

// Prints one file's lines, each after `prefix`; true when both goals hold.
bool report(QTextStream& out, const QString& prefix, const QString& name, qint64 length, const Figures& f) {
    // Takes the list by value because sorting must not reorder the figures of the caller.
    const auto median = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double directMiBs = median(f.directRates), proxyMiBs = median(f.proxyRates);
    const double ratio = proxyMiBs / directMiBs;
    out << QStringLiteral("%1%2 rounds of %3 MiB each, interleaved; medians:\n")
               .arg(prefix)
               .arg(kRounds)
               .arg(length / 1048576);
    out << QStringLiteral("%1direct: %2 MiB/s (peak RSS %3 MiB)\n")
               .arg(prefix)
               .arg(directMiBs, 0, 'f', 1)
               .arg(f.baselinePeakKb / 1024);
    out << QStringLiteral("%1through proxy: %2 MiB/s (peak RSS %3 MiB)\n")
               .arg(prefix)
               .arg(proxyMiBs, 0, 'f', 1)
               .arg(f.proxyPeakKb / 1024);
    out << QStringLiteral("%1proxy range cache peak: %2 MiB (limit 40)\n")
               .arg(prefix)
               .arg(f.cachePeak / 1048576.0, 0, 'f', 1);
    // Printed without the prefix, since the name already opens this line.
    out << QStringLiteral("%1: ratio=%2 goal>=0.95\n").arg(name).arg(ratio, 0, 'f', 3);
    out.flush();
    // Judged on the unrounded ratio: 0.9496 prints as 0.950 and still misses the goal. The
    // resident memory figures are printed but decide nothing.
    return f.cachePeak <= 40LL * 1024 * 1024 && ratio >= 0.95;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    ensureMedia();
    lms::test::TestService service;
    if (!service.start())
        qFatal("the local course service did not start");
    const QUrl media(lms::bench::devMediaUrl(service.baseUrl(), QStringLiteral("bench-proxy-200m.bin")));
    const QUrl lesson(lms::bench::devMediaUrl(service.baseUrl(), lms::bench::longLessonFile()));
    const qint64 lessonSize = lms::bench::longLessonSize();
    const QSslConfiguration ssl = service.sslConfiguration();

    StreamAuth auth;
    auth.readAccessToken = []() -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>(QString::fromLatin1(kAccessToken));
    };
    auth.refreshAccessToken = []() -> QCoro::Task<bool> { co_return false; };
    // The proxy signs through the same function as the direct side, so the signing work per
    // request is alike.
    auth.signedRequestHeaders = [](const QString& method, const QString& path,
                                   const QByteArray&) -> QCoro::Task<QMap<QString, QString>> {
        co_return signedHeaders(method, path);
    };
    auth.sslConfiguration = ssl;

    bool met = false, done = false;
    // The lambda must stay a named variable: its captures live in the lambda object, not in the
    // coroutine frame, and are used after each suspension.
    auto run = [&]() -> QCoro::Task<void> {
        const bool fileMet = report(out, QString(), QStringLiteral("proxy"), kRead,
                                    co_await measure(media, kTotal, kRead, auth));
        // The whole lesson, its short last range included.
        const QString name = QStringLiteral("proxy (long lesson)");
        // Measured even when the first file missed its goal, so both sets of figures are printed.
        const bool lessonMet = report(out, name + QStringLiteral(": "), name, lessonSize,
                                      co_await measure(lesson, lessonSize, lessonSize, auth));
        met = fileMet && lessonMet;
        done = true;
        app.quit();
    };
    auto task = run();
    // A quit() before exec() has no effect, so the event loop is entered only if the task is still
    // waiting.
    if (!done)
        app.exec();
    return met ? 0 : 1;
}
