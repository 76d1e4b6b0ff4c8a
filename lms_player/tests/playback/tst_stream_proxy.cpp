/*
 * Tests the local stream proxy from both sides: raw HTTP clients ask it for ranges as the playback
 * engine would, and a fake media service behind it records what the proxy fetches in turn. Harness
 * ties these together with faked tokens and signatures, and its settings must be made before
 * start(), which hands them to the proxy. A test then compares an answer with the same slice of
 * the random media and counts the recorded upstream requests, which shows whether the cache, the
 * read-ahead or a retry was at work. Waiting goes through Qt's event loop, so asking and waiting
 * are separate steps. The tests that read log lines share one global list and swap the message
 * handler for their duration.
 */
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include "fake_media_upstream.h"
#include "player_texts.h"
#include "raw_http_client.h"
#include "stream_proxy_server.h"

using namespace lms;

namespace {

// The odd 123 bytes keep the length, 6291579, off any round boundary, so the last range is a short
// one. The tests also rely on the stream being longer than two full ranges and no longer than
// three.
constexpr qint64 kLen = 6 * 1024 * 1024 + 123;
constexpr qint64 kCap = StreamProxyServer::kMaxRange;

// Random content makes a slice taken from a wrong offset differ from the expected one. The first
// byte is set apart because warmUp() judges an MPEG-TS stream by it: 0x47 passes there and 0x00 is
// refused.
QByteArray makeMedia(qint64 size, char firstByte = 0x47) {
    QByteArray bytes(size, Qt::Uninitialized);
    auto* rng = QRandomGenerator::global();
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(rng->bounded(256));
    // An empty array has no element 0 to write to.
    if (size > 0)
        bytes[0] = firstByte;
    return bytes;
}

// Log lines seen while a test runs, to check no secret reaches them; each
// with its category in front.
QStringList g_logLines;
// Qt may hand over a null category, hence the fallback. The category goes in front with one space,
// which secretsNeverReachTheLog() relies on when it checks how each line starts.
void captureLog(QtMsgType, const QMessageLogContext& context, const QString& msg) {
    g_logLines.append(QString::fromUtf8(context.category ? context.category : "default") + u' ' + msg);
}

// One proxy with its fake service and credentials. The auth callbacks capture this, so a started
// harness must stay at its address. Members are destroyed in reverse order: proxy goes before the
// token, the counters and upstream, so the things it calls on outlive it.
struct Harness {
    FakeMediaUpstream upstream;
    // Read anew at each call of readAccessToken, so a change made by a test or by a refresh shows
    // in the next request that reads it.
    std::optional<QString> accessToken = QStringLiteral("access-abc");
    int refreshCalls = 0;
    bool refreshResult = true;
    std::unique_ptr<StreamProxyServer> proxy;
    QString url;
    // Retries wait 5 to 20 ms here, so that a test running through ten attempts still ends
    // quickly. A test that needs other values changes them before start().
    StreamProxyTimings timings = [] {
        StreamProxyTimings fast;
        fast.backoffStepMs = 5;
        fast.backoffCapMs = 20;
        fast.refreshPauseMs = 5;
        return fast;
    }();

    explicit Harness(const QByteArray& media) : upstream(media) {}

    // The service must be listening first, because its media URL goes into the proxy's source. The
    // timings are set before the proxy starts, and url is known only afterwards since it carries
    // the port and the token. Returns false only when the fake service cannot start.
    bool start(qint64 length, bool mpegTs = true) {
        if (!upstream.start())
            return false;
        StreamAuth auth;
        // A copy: this QCoro moves from an lvalue given to co_return.
        auth.readAccessToken = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(accessToken);
        };
        // Counts its calls, so a test can tell one shared refresh from one per request. The token
        // changes to a recognisable value, which shows whether later requests really read it
        // again.
        auth.refreshAccessToken = [this]() -> QCoro::Task<bool> {
            ++refreshCalls;
            accessToken = QStringLiteral("access-new");
            co_return refreshResult;
        };
        auth.signedRequestHeaders = [](const QString& method, const QString& path,
                                       const QByteArray& body) -> QCoro::Task<QMap<QString, QString>> {
            // The fake signature spells out what was signed, so a test can read it back from the
            // recorded request: a GET without a body gives the method, the path and 0.
            co_return QMap<QString, QString>{
                {QStringLiteral("X-Varnel-Signature"),
                 method + QLatin1Char(' ') + path + QLatin1Char(' ') + QString::number(body.size())}};
        };
        proxy = std::make_unique<StreamProxyServer>(StreamSource{QUrl(upstream.mediaUrl()), length, mpegTs},
                                                    std::move(auth));
        proxy->setTimings(timings);
        url = proxy->start();
        return true;
    }

    // Path and query as they stand in a request line, for example /media.ts?t= followed by the
    // token.
    QByteArray target() const {
        const QUrl u(url);
        return (u.path() + QLatin1Char('?') + u.query()).toLatin1();
    }

    // Sends the request and returns without waiting for the answer; the caller owns the client and
    // must keep it until waitDone() has seen it finish. Without a target of its own the request
    // uses the proxy's current address, token included.
    std::unique_ptr<RawHttpClient> ask(const QByteArray& method = "GET", const QByteArray& range = {},
                                       const QByteArray& target = {}) {
        auto client = std::make_unique<RawHttpClient>();
        QList<std::pair<QByteArray, QByteArray>> extra;
        // A null range means no Range header at all, which is a case of its own in rangeAnswers().
        if (!range.isNull())
            extra.append({"Range", range});
        client->send(proxy->port(), method, target.isNull() ? this->target() : target, extra);
        return client;
    }
};

// A ranged GET as the engine sends it, with the given Host.
QByteArray engineRequest(const QByteArray& target, const QByteArray& host) {
    lms::http::Fields fields;
    fields.add("Host", host);
    fields.add("Range", "bytes=0-99");
    return lms::http::writeRequestHead("GET", target, fields);
}

// Runs the event loop while it waits, so the sockets make progress. A false result means the time
// ran out before the client was done.
bool waitDone(const RawHttpClient& c, int ms = 10000) {
    return QTest::qWaitFor([&] { return c.done; }, ms);
}

// "bytes=<first>-<last>", as the proxy asks the service.
QByteArray span(qint64 first, qint64 last) {
    // Both ends are inclusive, as in HTTP: span(0, 999) covers 1000 bytes.
    return "bytes=" + QByteArray::number(first) + '-' + QByteArray::number(last);
}

// Keeps the order in which the service recorded the requests, so a comparison with a list checks
// the sequence as well as the ranges.
QList<QByteArray> rangesAsked(const FakeMediaUpstream& upstream) {
    QList<QByteArray> out;
    for (const auto& r : upstream.requests)
        out.append(r.headers.value("range"));
    return out;
}

// The engine's first full range answered, and the next one asked of the
// service ahead of the engine.
bool readFirstRange(Harness& h) {
    // Returns once the second request has been recorded, not once it is answered. With a delay set
    // on the service, the caller therefore goes on while the read-ahead is still under way.
    auto c = h.ask("GET", "bytes=0-");
    return waitDone(*c) && c->status == 206 &&
           QTest::qWaitFor([&] { return h.upstream.requests.size() == 2; }, 5000);
}

// An empty buffer passes too, so a test of wiping has to know that the buffer held data before.
bool allZero(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

template <typename T> std::optional<T> runTask(QCoro::Task<T> task, QString* error) {
    std::optional<T> result;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            result = co_await std::move(task);
        } catch (const std::exception& e) {
            *error = QString::fromUtf8(e.what());
        }
        done = true;
    };
    auto t = wrapper();
    (void)QTest::qWaitFor([&] { return done; }, 15000);
    return result;
}

// Turns the outcome of a task into text to compare: empty for success, the exception's message for
// a failure, and "timed out" if it has not ended within 15 seconds.
QString runVoid(QCoro::Task<void> task) {
    QString error;
    bool done = false;
    // The lambda needs a name: its coroutine reaches the captured variables through the lambda
    // object, which must still exist when the coroutine resumes after a suspension.
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        // Set after success and after a caught exception alike, so a failing task ends the wait at
        // once instead of using up the whole time.
        done = true;
    };
    // The task object is held in a local until the wait is over, and so are error and done, which
    // the coroutine writes by reference.
    auto t = wrapper();
    (void)QTest::qWaitFor([&] { return done; }, 15000);
    return done ? error : QStringLiteral("timed out");
}

} // namespace

// The slots share one random stream, made once for the object, and build a Harness of their own
// each, so cache, counters and token start afresh. A slot ending in _data fills the rows for the
// slot of the same name. A failed check returns from the slot at that point, and the harness is
// torn down by its destructor.
class TstStreamProxy : public QObject {
    Q_OBJECT
    QByteArray _media = makeMedia(kLen);

private slots:
    void localUrlHasFreshTokenEachStart() {
        Harness h(_media);
        QVERIFY(h.start(kLen, true));
        const QUrl u(h.url);
        QCOMPARE(u.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(u.path(), QStringLiteral("/media.ts"));
        const QString token = QUrlQuery(u).queryItemValue("t");
        QCOMPARE(token.size(), 16);
        // The alphabet is the URL-safe one, so the token can stand in the query without escaping.
        // Sixteen characters out of 64 possible ones hold at most 96 bits.
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]{16}$").match(token).hasMatch());
        h.proxy->stop();
        // The same proxy object is started a second time after stop(); an address handed out
        // earlier must not stay valid across that.
        const QString again = QUrlQuery(QUrl(h.proxy->start())).queryItemValue("t");
        QVERIFY(again != token);

        Harness mp4(_media);
        // The name in the local address follows the mpegTs flag given to the source, not the bytes
        // of the media.
        QVERIFY(mp4.start(kLen, false));
        QCOMPARE(QUrl(mp4.url).path(), QStringLiteral("/media.mp4"));
    }

    void rangeAnswers_data() {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<bool>("readsAhead"); // a full range from the start: the next one follows
        const QByteArray L = QByteArray::number(kLen);
        QTest::newRow("no header") << QByteArray() << 206 << 0LL << kCap - 1 << true;
        // An open end is cut to one full range: from 100 the last byte is 100 + kCap - 1. Although
        // full, it neither begins at 0 nor continues an earlier read, so nothing is read ahead.
        QTest::newRow("open end") << QByteArray("bytes=100-") << 206 << 100LL << 100 + kCap - 1 << false;
        QTest::newRow("closed") << QByteArray("bytes=10-19") << 206 << 10LL << 19LL << false;
        QTest::newRow("over-long") << QByteArray("bytes=0-99999999") << 206 << 0LL << kCap - 1 << true;
        // A last byte past the stream is pulled back to kLen - 1, so this row gets exactly 10
        // bytes instead of an error.
        QTest::newRow("beyond the end")
            << "bytes=" + QByteArray::number(kLen - 10) + "-" + QByteArray::number(kLen + 500) << 206
            << kLen - 10 << kLen - 1 << false;
        QTest::newRow("open end near the end")
            << "bytes=" + QByteArray::number(kLen - 1000) + "-" << 206 << kLen - 1000 << kLen - 1 << false;
        // The suffix form would mean the last 500 bytes; the proxy treats it as if no range had
        // been given and answers from the start.
        QTest::newRow("suffix ignored") << QByteArray("bytes=-500") << 206 << 0LL << kCap - 1 << true;
        // Offsets end at kLen - 1, so a first byte equal to the length is already outside.
        QTest::newRow("first at length") << "bytes=" + L + "-" << 416 << 0LL << 0LL << false;
        QTest::newRow("last before first") << QByteArray("bytes=500-400") << 416 << 0LL << 0LL << false;
        // The number does not fit a qint64. It must be refused like any other start past the end,
        // not wrap round or be read as 0.
        QTest::newRow("huge first") << QByteArray("bytes=99999999999999999999999-") << 416 << 0LL << 0LL
                                    << false;
    }

    void rangeAnswers() {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        QFETCH(bool, readsAhead);
        Harness h(_media);
        QVERIFY(h.start(kLen));
        auto c = h.ask("GET", range);
        QVERIFY(waitDone(*c));
        QCOMPARE(c->status, status);
        QCOMPARE(c->headers.value("connection"), QByteArray("close"));
        // The refusal is decided from the known length alone: the answer names that length,
        // carries no body, and the service is not asked.
        if (status == 416) {
            QCOMPARE(c->headers.value("content-range"), "bytes */" + QByteArray::number(kLen));
            QVERIFY(c->body.isEmpty());
            QCOMPARE(h.upstream.requests.size(), 0);
            return;
        }
        QCOMPARE(c->headers.value("content-range"), "bytes " + QByteArray::number(first) + "-" +
                                                        QByteArray::number(last) + "/" +
                                                        QByteArray::number(kLen));
        // Both ends count, so bytes 10 to 19 make a length of 10.
        QCOMPARE(c->headers.value("content-length").toLongLong(), last - first + 1);
        QCOMPARE(c->headers.value("content-type"), QByteArray("video/mp2t"));
        QCOMPARE(c->headers.value("accept-ranges"), QByteArray("bytes"));
        QCOMPARE(c->headers.value("cache-control"), QByteArray("no-store, no-cache, private"));
        QCOMPARE(c->body.size(), last - first + 1);
        QVERIFY(c->body == _media.mid(first, last - first + 1));

        // Every upstream request carries the signed headers, the token and its range.
        QTRY_COMPARE(h.upstream.requests.size(), readsAhead ? 2 : 1);
        // The engine's own range must be the first to reach the service; the one read ahead may
        // only come after it.
        QCOMPARE(rangesAsked(h.upstream).first(), span(first, last));
        // With last at kCap - 1 the next range runs from kCap to 2 * kCap - 1. It is a full one
        // because the stream is longer than two ranges.
        if (readsAhead)
            QCOMPARE(rangesAsked(h.upstream).last(), span(last + 1, last + kCap));
        for (const auto& up : std::as_const(h.upstream.requests)) {
            QCOMPARE(up.headers.value("authorization"), QByteArray("Bearer access-abc"));
            // What gets signed is the path of the media and an empty body, hence the 0 at the end.
            QCOMPARE(up.headers.value("x-varnel-signature"), QByteArray("GET /api/playback/sess-1/media 0"));
        }
    }

    // HEAD and OPTIONS are answered from the length and type the proxy was given. The count at the
    // end covers the refused POST as well: none of the three methods reaches the service.
    void headAndMethods() {
        Harness h(_media);
        QVERIFY(h.start(kLen, false));
        for (const QByteArray method : {"HEAD", "OPTIONS"}) {
            auto c = h.ask(method);
            QVERIFY(waitDone(*c));
            QCOMPARE(c->status, 200);
            QCOMPARE(c->headers.value("content-length").toLongLong(), kLen);
            QCOMPARE(c->headers.value("content-type"), QByteArray("video/mp4"));
            QVERIFY(c->body.isEmpty());
        }
        auto post = h.ask("POST");
        QVERIFY(waitDone(*post));
        QCOMPARE(post->status, 405);
        QCOMPARE(h.upstream.requests.size(), 0);
    }

    void rejectsWithoutTheToken_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("missing") << QByteArray("/media.ts");
        // As long as a real token, so its length alone cannot be what gets it refused.
        QTest::newRow("wrong") << QByteArray("/media.ts?t=AAAAAAAAAAAAAAAA");
        QTest::newRow("empty") << QByteArray("/media.ts?t=");
        QTest::newRow("prefix") << QByteArray("/media.ts?x=1");
    }

    // The range asked for is a valid one, so the 403 comes from the token alone, and it comes
    // before anything is fetched.
    void rejectsWithoutTheToken() {
        QFETCH(QByteArray, target);
        Harness h(_media);
        QVERIFY(h.start(kLen));
        auto c = h.ask("GET", "bytes=0-", target);
        QVERIFY(waitDone(*c));
        QCOMPARE(c->status, 403);
        QVERIFY(c->body.isEmpty());
        QCOMPARE(h.upstream.requests.size(), 0);
    }

    // A connection must bring its whole request in time; one that has it in
    // time is served however long the answer itself takes.
    void requestMustArriveInTime() {
        Harness h(_media);
        // The answer is held back for 1000 ms, longer than this limit of 600 ms. The late client
        // completes its head after about 100 ms and gets its 206 well past the limit, which shows
        // that the limit covers the request's arrival and not the answer.
        h.timings.requestHeadTimeoutMs = 600;
        QVERIFY(h.start(kLen));
        h.upstream.setDelayMs(1000);
        const QByteArray head = engineRequest(h.target(), "127.0.0.1:" + QByteArray::number(h.proxy->port()));

        RawHttpClient stalled; // all but the final line end
        stalled.sendRaw(h.proxy->port(), "GET", head.chopped(2));
        RawHttpClient silent;
        silent.sendRaw(h.proxy->port(), "GET", {});
        RawHttpClient late; // the rest well before the limit
        // The first ten bytes are "GET /media", so the request is cut in the middle of its
        // address.
        late.sendRaw(h.proxy->port(), "GET", head.left(10));
        QTest::qWait(100);
        late.write(head.mid(10));

        // Nothing else closes an idle connection: these ends are the limit's.
        QVERIFY(waitDone(stalled, 5000));
        QVERIFY(waitDone(silent, 5000));
        // The connection ends without an HTTP answer; there is no error status to expect for a
        // request that never became complete.
        QCOMPARE(stalled.status, 0);
        QCOMPARE(silent.status, 0);
        QVERIFY(waitDone(late, 5000));
        QCOMPARE(late.status, 206);
        // One request came through whole, and its 100 bytes are too few to start a read-ahead.
        QCOMPARE(h.upstream.requests.size(), 1);
    }

    // Connections that have not sent their request line have a quota of their
    // own, the oldest leaving for a newcomer: silent and half-sent connections
    // never keep the engine out. The engine's own, known by their request line,
    // are capped at 32: the next is refused at once, and a slot freed is served again.
    void connectionsAreCapped() {
        Harness h(_media);
        QVERIFY(h.start(kLen));
        std::vector<std::unique_ptr<RawHttpClient>> flood;
        // Twice the quota, so the older half has to give way. Odd entries connect and stay silent,
        // even ones stop inside the request line, before any token; both kinds must count as
        // pending.
        for (int i = 0; i < StreamProxyServer::kMaxPendingConnections * 2; ++i) {
            flood.push_back(std::make_unique<RawHttpClient>());
            flood.back()->sendRaw(h.proxy->port(), "GET", i % 2 ? QByteArray() : QByteArray("GET /media.ts?t="));
        }
        auto served = h.ask("GET", "bytes=0-99");
        QVERIFY(waitDone(*served, 3000));
        QCOMPARE(served->status, 206);
        QTRY_VERIFY(flood.front()->done); // made room
        flood.clear();

        // The request line is complete and carries the token, but the headers never end. Such a
        // connection takes one of the engine's slots without causing a fetch.
        const QByteArray line = "GET " + h.target() + " HTTP/1.1\r\n";
        std::vector<std::unique_ptr<RawHttpClient>> held;
        for (int i = 0; i < StreamProxyServer::kMaxConnections; ++i) {
            held.push_back(std::make_unique<RawHttpClient>());
            held.back()->sendRaw(h.proxy->port(), "GET", line);
        }
        // Gives the proxy time to read the lines. None of the clients may be done afterwards:
        // known by their request line, they are no longer pushed out by newcomers.
        QTest::qWait(300);
        QVERIFY(std::none_of(held.begin(), held.end(), [](const auto& c) { return c->done; }));
        auto extra = h.ask("GET", "bytes=0-99");
        QVERIFY(waitDone(*extra, 3000));
        QCOMPARE(extra->status, 503);
        // The one fetch belongs to the client served during the flood; the refused one added none.
        QCOMPARE(h.upstream.requests.size(), 1);

        // The proxy learns of the closed connection only through the event loop, so the first
        // tries may still meet a 503. The loop below asks again with a new client until the answer
        // is something else.
        held.front()->close();
        int status = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto again = h.ask("GET", "bytes=0-99");
                if (!waitDone(*again, 3000))
                    return false;
                status = again->status;
                return status != 503;
            },
            5000));
        QCOMPARE(status, 206);
    }

    // Only the address given to the engine is served, and not to a page in a
    // browser (which sends its Origin); the token is the request line's.
    void servesOnlyItsOwnAddress_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<int>("status");
        QTest::newRow("its own") << QByteArray("/media.ts") << QByteArray() << 206;
        QTest::newRow("climbing out") << QByteArray("/../../etc/passwd") << QByteArray() << 404;
        QTest::newRow("another name") << QByteArray("/media.mp4") << QByteArray() << 404;
        QTest::newRow("under it") << QByteArray("/media.ts/x") << QByteArray() << 404;
        QTest::newRow("from a page") << QByteArray("/media.ts") << QByteArray("https://evil.example") << 403;
        // This is the literal text null, which browsers send as the Origin of a page without one
        // of its own. It is not an empty value, so the header does go out.
        QTest::newRow("from a file page") << QByteArray("/media.ts") << QByteArray("null") << 403;
    }
    void servesOnlyItsOwnAddress() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, origin);
        QFETCH(int, status);
        Harness h(_media);
        QVERIFY(h.start(kLen));
        // Cut from the question mark on, so it can follow any path. Each row carries the valid
        // token, and a refusal must therefore come from the path or the Origin.
        const QByteArray token = h.target().mid(h.target().indexOf('?'));
        lms::http::Fields fields;
        fields.add("Host", "127.0.0.1:" + QByteArray::number(h.proxy->port()));
        fields.add("Range", "bytes=0-99");
        if (!origin.isEmpty())
            fields.add("Origin", origin);
        RawHttpClient c;
        c.sendRaw(h.proxy->port(), "GET", lms::http::writeRequestHead("GET", path + token, fields));
        QVERIFY(waitDone(c));
        QCOMPARE(c.status, status);
        QCOMPARE(h.upstream.requests.size(), status == 206 ? 1 : 0);
    }

    // Only a Host naming this very address and port is served: a page that
    // reaches loopback through a rebound name sends its own name.
    void foreignHostIsRefused_data() {
        QTest::addColumn<QByteArray>("hostLines"); // %port% is the proxy's port
        QTest::addColumn<int>("status");
        QTest::newRow("own address") << QByteArray("Host: 127.0.0.1:%port%\r\n") << 200;
        QTest::newRow("localhost") << QByteArray("Host: localhost:%port%\r\n") << 200;
        QTest::newRow("localhost, upper case") << QByteArray("host: LocalHost:%port%\r\n") << 200;
        QTest::newRow("rebound name") << QByteArray("Host: attacker.example:%port%\r\n") << 421;
        QTest::newRow("rebound name, no port") << QByteArray("Host: attacker.example\r\n") << 421;
        QTest::newRow("no port") << QByteArray("Host: 127.0.0.1\r\n") << 421;
        // A digit in front makes another number of the port: 5000 becomes 15000, and 50000 becomes
        // 150000, which is no port at all.
        QTest::newRow("other port") << QByteArray("Host: 127.0.0.1:1%port%\r\n") << 421;
        QTest::newRow("other loopback") << QByteArray("Host: 127.0.0.2:%port%\r\n") << 421;
        // Begins with the right address and port, so a comparison of the beginning alone would
        // accept it.
        QTest::newRow("suffix") << QByteArray("Host: 127.0.0.1:%port%.attacker.example\r\n") << 421;
        QTest::newRow("missing") << QByteArray() << 421;
        // One valid Host does not make up for a second, foreign one: the request is refused as a
        // whole.
        QTest::newRow("twice") << QByteArray("Host: 127.0.0.1:%port%\r\nHost: attacker.example\r\n") << 421;
    }
    void foreignHostIsRefused() {
        QFETCH(QByteArray, hostLines);
        QFETCH(int, status);
        Harness h(_media);
        QVERIFY(h.start(kLen));
        // The port is known only once the proxy has started, so the rows hold a placeholder that
        // is filled in here.
        hostLines.replace("%port%", QByteArray::number(h.proxy->port()));
        for (const QByteArray method : {"HEAD", "GET"}) {
            RawHttpClient c;
            c.sendRaw(h.proxy->port(), method, method + ' ' + h.target() + " HTTP/1.1\r\n" + hostLines + "\r\n");
            QVERIFY(waitDone(c));
            // The table gives the status for HEAD. A GET that is served answers 206 even without a
            // Range header, while a refusal is the same for both methods.
            QCOMPARE(c.status, method == "GET" && status == 200 ? 206 : status);
        }
        // Refused: nothing fetched. Served: the asked range first (the next one is read ahead).
        if (status == 200)
            QCOMPARE(rangesAsked(h.upstream).value(0), span(0, kCap - 1));
        else
            QCOMPARE(h.upstream.requests.size(), 0);
    }

    void peerMustBeLoopback_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("v4 loopback") << "127.0.0.1" << true;
        QTest::newRow("v6 loopback") << "::1" << true;
        QTest::newRow("unknown") << "" << false;
        QTest::newRow("lan") << "192.168.1.7" << false;
        QTest::newRow("public v6") << "2001:db8::1" << false;
    }

    // Puts the addresses to the check directly, so no connection from another machine is needed.
    void peerMustBeLoopback() {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(StreamProxyServer::isAllowedPeer(QHostAddress(address)), allowed);
    }

    // A length of 0 is reported as a failure of the stream, 502, and not as a range outside it,
    // 416. warmUp() refuses the same stream with its own message.
    void zeroLengthStream() {
        Harness h(_media);
        QVERIFY(h.start(0));
        auto c = h.ask("GET", "bytes=0-");
        QVERIFY(waitDone(*c));
        QCOMPARE(c->status, 502);
        QCOMPARE(runVoid(h.proxy->warmUp()), QString::fromUtf8(PlayerText::kStreamLengthInvalid));
    }

    void cacheServesRepeatsAndEvictsFifo() {
        Harness h(_media);
        QVERIFY(h.start(kLen));
        // The second round must be answered from the cache, so the service still counts one
        // request after both.
        for (int round = 0; round < 2; ++round) {
            auto c = h.ask("GET", "bytes=0-999");
            QVERIFY(waitDone(*c));
            QCOMPARE(c->status, 206);
            QVERIFY(c->body == _media.left(1000));
        }
        QCOMPARE(h.upstream.requests.size(), 1);
        // Taken before the eviction, since the cache gives no access to the entry afterwards. The
        // check below works because this array views the very bytes that the cache overwrites.
        const QByteArray firstBuffer = h.proxy->cachedBuffers().first();
        // Sixteen more ranges, 1000-1999 up to 16000-16999, after 0-999 make seventeen for sixteen
        // places, so the oldest one has to go.
        for (int i = 1; i <= 16; ++i) {
            auto c = h.ask("GET", "bytes=" + QByteArray::number(i * 1000) + "-" +
                                      QByteArray::number(i * 1000 + 999));
            QVERIFY(waitDone(*c));
            QCOMPARE(c->status, 206);
        }
        QCOMPARE(h.proxy->cacheKeys().size(), 16);
        QVERIFY(!h.proxy->cacheKeys().contains("0-999"));
        QCOMPARE(h.proxy->cacheKeys().first(), QStringLiteral("1000-1999"));
        QVERIFY(allZero(firstBuffer)); // the evicted bytes were overwritten
        auto again = h.ask("GET", "bytes=0-999");
        QVERIFY(waitDone(*again));
        QVERIFY(again->body == _media.left(1000));
        // One request for the first range, sixteen for the others, and one more because the
        // evicted range has to be fetched again.
        QCOMPARE(h.upstream.requests.size(), 18);
        QVERIFY(h.proxy->cachedBytes() <= 16 * kCap);
    }

    void stopAnswersWaitingRequestsAndWipesCache() {
        Harness h(_media);
        QVERIFY(h.start(kLen));
        auto warm = h.ask("GET", "bytes=0-4095");
        QVERIFY(waitDone(*warm));
        const QList<QByteArray> cached = h.proxy->cachedBuffers();
        QCOMPARE(cached.size(), 1);
        // Shows that the buffer holds data before stop(); without this the later check for zeros
        // would prove nothing.
        QVERIFY(!allZero(cached.first()));

        h.upstream.setDelayMs(3000);
        auto pending = h.ask("GET", "bytes=5000-");
        // stop() has to meet a request that is already waiting for the service, so the test goes
        // on only after the service has recorded it.
        QTRY_COMPARE(h.upstream.requests.size(), 2);
        // Read before stop(), as the late client below still needs the port.
        const quint16 port = h.proxy->port();
        h.proxy->stop();
        QVERIFY(waitDone(*pending));
        QCOMPARE(pending->status, 503);
        QVERIFY(allZero(cached.first()));
        QVERIFY(h.proxy->cacheKeys().isEmpty());

        RawHttpClient late;
        late.send(port, "GET", h.target());
        QVERIFY(waitDone(late));
        // After stop() the connection may fail outright, leaving the status at 0, or still be told
        // 503. In both cases nothing may be fetched.
        QVERIFY(late.status == 0 || late.status == 503);
        QCOMPARE(h.upstream.requests.size(), 2);
    }

    // An engine reading on through the stream finds each next full range
    // fetched ahead: every range reaches the service once, none past the end,
    // and a read that does not go on (a seek's first, a small one) is not
    // followed by one.
    void readAheadFollowsTheEngine_data() {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QList<QByteArray>>("asks"); // the engine's range headers in turn (null: none)
        QTest::addColumn<QList<QByteArray>>("fetched"); // what the service is asked, in order
        const auto from = [](qint64 first) { return "bytes=" + QByteArray::number(first) + '-'; };
        // The third range holds the last 1000 bytes, from 2 * kCap to 2 * kCap + 999, and no
        // further one follows it.
        QTest::newRow("reads on to the end")
            << 2 * kCap + 1000 << QList<QByteArray>{QByteArray(), from(kCap), from(2 * kCap)}
            << QList<QByteArray>{span(0, kCap - 1), span(kCap, 2 * kCap - 1), span(2 * kCap, 2 * kCap + 999)};
        // Here the second range ends on the last byte. The next one would begin at the length
        // itself and be empty, so it must not be asked for.
        QTest::newRow("ends on a range boundary")
            << 2 * kCap << QList<QByteArray>{from(0), from(kCap)}
            << QList<QByteArray>{span(0, kCap - 1), span(kCap, 2 * kCap - 1)};
        // The first ask is a jump and brings no read-ahead. The second continues it, so the range
        // from 3 * kCap is fetched although the engine never asks for it.
        QTest::newRow("after a seek, from the second range on")
            << 4 * kCap << QList<QByteArray>{from(kCap), from(2 * kCap)}
            << QList<QByteArray>{span(kCap, 2 * kCap - 1), span(2 * kCap, 3 * kCap - 1),
                                 span(3 * kCap, 4 * kCap - 1)};
        // These two follow each other as well, but neither is a full range, so each is fetched on
        // request and nothing more.
        QTest::newRow("small ranges")
            << kLen << QList<QByteArray>{"bytes=0-999", "bytes=1000-1999"}
            << QList<QByteArray>{span(0, 999), span(1000, 1999)};
    }
    void readAheadFollowsTheEngine() {
        QFETCH(qint64, length);
        QFETCH(QList<QByteArray>, asks);
        QFETCH(QList<QByteArray>, fetched);
        const QByteArray media = makeMedia(length);
        Harness h(media);
        QVERIFY(h.start(length));
        for (const QByteArray& range : std::as_const(asks)) {
            auto c = h.ask("GET", range);
            QVERIFY(waitDone(*c));
            QCOMPARE(c->status, 206);
            // Dropping the six characters of "bytes=" and cutting at the dash leaves the first
            // offset: "bytes=1000-1999" gives 1000.
            const qint64 first = range.isNull() ? 0 : range.mid(6).split('-').first().toLongLong();
            QVERIFY(c->headers.value("content-range").startsWith("bytes " + QByteArray::number(first) + '-'));
            // The slice is measured by the body itself, so an empty body would match trivially and
            // has to be ruled out first.
            QVERIFY(!c->body.isEmpty() && c->body == media.mid(first, c->body.size()));
        }
        QTRY_COMPARE(h.upstream.requests.size(), fetched.size());
        QTest::qWait(150); // and nothing more
        QCOMPARE(rangesAsked(h.upstream), fetched);
        QVERIFY(h.proxy->cachedBytes() <= StreamProxyServer::kCacheRanges * kCap);
    }

    // A range whose fetch is under way is not asked of the service again: a
    // request for the range being read ahead, or two requests for one range,
    // wait for that one fetch.
    void rangeUnderWayIsFetchedOnce() {
        Harness h(_media);
        QVERIFY(h.start(kLen));
        // Keeps each fetch open for 300 ms, long enough for a second request to arrive while the
        // first is still unanswered.
        h.upstream.setDelayMs(300);
        QVERIFY(readFirstRange(h));
        const QString nextKey = QStringLiteral("%1-%2").arg(kCap).arg(2 * kCap - 1);
        QVERIFY(!h.proxy->cacheKeys().contains(nextKey)); // still on its way
        auto next = h.ask("GET", "bytes=" + QByteArray::number(kCap) + "-");
        QVERIFY(waitDone(*next));
        QCOMPARE(next->status, 206);
        QVERIFY(next->body == _media.mid(kCap, kCap));

        QTRY_COMPARE(h.upstream.requests.size(), 3); // and the one after it is read ahead
        // The range from kCap appears once, although it was both read ahead and asked for. The
        // third is cut at the end of the stream.
        QCOMPARE(rangesAsked(h.upstream),
                 (QList<QByteArray>{span(0, kCap - 1), span(kCap, 2 * kCap - 1), span(2 * kCap, kLen - 1)}));

        // Here the engine itself asks for the same range twice at the same time. At 1000 bytes it
        // starts no read-ahead, so the one recorded request is the shared fetch.
        Harness g(_media);
        QVERIFY(g.start(kLen));
        g.upstream.setDelayMs(300);
        auto one = g.ask("GET", "bytes=5000000-5000999");
        auto two = g.ask("GET", "bytes=5000000-5000999");
        QVERIFY(waitDone(*one));
        QVERIFY(waitDone(*two));
        QCOMPARE(one->status, 206);
        QCOMPARE(two->status, 206);
        QVERIFY(one->body == _media.mid(5000000, 1000) && two->body == one->body);
        QCOMPARE(rangesAsked(g.upstream), QList<QByteArray>{span(5000000, 5000999)});
    }

    // While the engine waits for a range read ahead, the one after it is asked
    // for once half of it is in, so that the service prepares it meanwhile;
    // the engine's first range has the connection to itself to the end.
    void nextRangeIsAskedHalfwayThroughAnAwaitedReadAhead() {
        const QByteArray media = makeMedia(4 * kCap);
        Harness h(media);
        QVERIFY(h.start(media.size()));
        // The service halts for 500 ms in the middle of an answer. That gives the test a time in
        // which exactly half of a range has arrived.
        h.upstream.setPauseAtHalfMs(500);
        auto first = h.ask("GET", "bytes=0-");
        QTRY_COMPARE(h.upstream.requests.size(), 1);
        // Half of the pause: the first range is still incomplete, and the service must not have
        // been asked for a second one yet.
        QTest::qWait(250); // half of it in
        QCOMPARE(h.upstream.requests.size(), 1);
        QVERIFY(waitDone(*first));
        QTRY_COMPARE(h.upstream.requests.size(), 2);

        auto second = h.ask("GET", "bytes=" + QByteArray::number(kCap) + "-");
        // The third request must come while the second client is still waiting, so the awaited
        // read-ahead itself triggers it at its half.
        QTRY_COMPARE(h.upstream.requests.size(), 3);
        QVERIFY(!second->done); // still waiting for the second half
        QVERIFY(waitDone(*second));
        QCOMPARE(second->status, 206);
        QVERIFY(second->body == media.mid(kCap, kCap));
        // Time for a fourth request to show, if there were one. The third range is not awaited by
        // the engine, so its half must not set off another.
        QTest::qWait(100);
        QCOMPARE(rangesAsked(h.upstream), (QList<QByteArray>{span(0, kCap - 1), span(kCap, 2 * kCap - 1),
                                                             span(2 * kCap, 3 * kCap - 1)}));
    }

    // A seek elsewhere drops the read-ahead under way: its bytes never reach
    // the cache and it shares no connection with the range the engine waits for.
    void seekDropsTheReadAhead() {
        Harness h(_media);
        QVERIFY(h.start(kLen));
        h.upstream.setDelayMs(400);
        QVERIFY(readFirstRange(h));
        // From 4000000 to the end fits into one range, so the answer holds all the rest and there
        // is nothing left to read ahead after it.
        auto seek = h.ask("GET", "bytes=4000000-");
        QVERIFY(waitDone(*seek));
        QCOMPARE(seek->status, 206);
        QVERIFY(seek->body == _media.mid(4000000));
        // Longer than the service's delay of 400 ms, so the answer to the dropped read-ahead would
        // have come in by now and could have reached the cache.
        QTest::qWait(500);
        QCOMPARE(h.proxy->cacheKeys(), (QStringList{QStringLiteral("0-%1").arg(kCap - 1),
                                                     QStringLiteral("4000000-%1").arg(kLen - 1)}));
        // The first range, the read-ahead that was dropped after being asked for, and the seek.
        QCOMPARE(h.upstream.requests.size(), 3);
    }

    // Stop ends a read-ahead wherever it is: waiting for the service's answer
    // or backing off after a refusal. No further attempt, nothing cached.
    void stopCancelsTheReadAhead_data() {
        QTest::addColumn<bool>("backingOff");
        QTest::newRow("answer under way") << false;
        QTest::newRow("backing off") << true;
    }
    void stopCancelsTheReadAhead() {
        QFETCH(bool, backingOff);
        Harness h(_media);
        // Long enough that a slow machine still stops within them.
        h.timings.backoffStepMs = 1000;
        h.timings.backoffCapMs = 1000;
        QVERIFY(h.start(kLen));
        // Only the range beginning at kCap is refused, so the engine's first range still succeeds
        // and starts the read-ahead. A hundred refusals are more than it will try.
        if (backingOff)
            h.upstream.failRange(kCap, 100, 503);
        else
            h.upstream.setDelayMs(1500);
        QVERIFY(readFirstRange(h));
        QTRY_COMPARE(h.upstream.requests.size(), 2); // the read-ahead has been asked for
        QTest::qWait(50); // the refusal has come back: the read-ahead waits to try again
        const QList<QByteArray> cached = h.proxy->cachedBuffers();
        h.proxy->stop();
        // Longer than the backoff of 1000 ms, so a further attempt would show up as a third
        // request.
        QTest::qWait(1300);
        QCOMPARE(h.upstream.requests.size(), 2);
        QVERIFY(h.proxy->cacheKeys().isEmpty());
        QCOMPARE(h.proxy->cachedBytes(), 0);
        QVERIFY(allZero(cached.first()));
    }

    // A read-ahead that fails tells no one and logs nothing; the engine's own
    // request for that range then fetches it as usual, also when it came
    // while the read-ahead was still under way, and reports what it meets.
    void failedReadAheadIsSilent_data() {
        QTest::addColumn<int>("failures");   // answers for the second range that fail
        QTest::addColumn<int>("upstreamStatus");
        QTest::addColumn<int>("aheadAttempts");  // the read-ahead's tries before it gives up
        QTest::addColumn<bool>("whileUnderWay"); // the engine asks before the read-ahead ended
        QTest::addColumn<int>("status");         // the engine's answer for the second range
        // All told: a served second range is full, so the third is read ahead.
        QTest::addColumn<int>("upstreamRequests");
        // One request for the first range, one for the read-ahead that fails, one for the engine's
        // own and one for the third range read ahead: four.
        QTest::newRow("404 once") << 1 << 404 << 1 << false << 206 << 4;
        // The engine's own request fails as well, so no full range is served and nothing follows
        // it: three requests.
        QTest::newRow("404 always") << 100 << 404 << 1 << false << 502 << 3;
        // The read-ahead uses up its ten attempts and with them the ten failures. With the first
        // range, the engine's own request and the third range this makes 1 + 10 + 1 + 1 = 13.
        QTest::newRow("503 through every attempt") << 10 << 503 << 10 << false << 206 << 13;
        QTest::newRow("404 once, asked meanwhile") << 1 << 404 << 1 << true << 206 << 4;
    }
    void failedReadAheadIsSilent() {
        QFETCH(int, failures);
        QFETCH(int, upstreamStatus);
        QFETCH(int, aheadAttempts);
        QFETCH(bool, whileUnderWay);
        QFETCH(int, status);
        QFETCH(int, upstreamRequests);
        g_logLines.clear();
        const auto previous = qInstallMessageHandler(captureLog);
        // Puts the former handler back when a failed check leaves the test early. It is declared
        // before the harness and so runs after the harness is gone.
        auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        Harness h(_media);
        QVERIFY(h.start(kLen));
        h.upstream.failRange(kCap, failures, upstreamStatus);
        // Holds the refusal back, so the engine's request arrives before the read-ahead has
        // failed.
        if (whileUnderWay)
            h.upstream.setDelayMs(300);
        auto c = h.ask("GET", "bytes=0-");
        QVERIFY(waitDone(*c));
        QCOMPARE(c->status, 206);
        if (!whileUnderWay) {
            // The first range plus the read-ahead's own attempts. The pause after it would reveal
            // one attempt too many or a late log line.
            QTRY_COMPARE(h.upstream.requests.size(), 1 + aheadAttempts);
            QTest::qWait(100);
            QVERIFY2(g_logLines.isEmpty(), qPrintable(g_logLines.join('\n')));
        }
        auto next = h.ask("GET", "bytes=" + QByteArray::number(kCap) + "-");
        QVERIFY(waitDone(*next));
        QCOMPARE(next->status, status);
        if (status == 206)
            QVERIFY(next->body == _media.mid(kCap, kCap));
        QTRY_COMPARE(h.upstream.requests.size(), upstreamRequests);
        // From here the handler is put back by hand, before the captured lines are looked at, so
        // the guard must not do it a second time.
        restore.dismiss();
        qInstallMessageHandler(previous);
        // Only the engine's own failure is logged.
        const bool logged = std::any_of(g_logLines.begin(), g_logLines.end(), [&](const QString& line) {
            return line.contains(QStringLiteral("upstream media %1").arg(upstreamStatus));
        });
        // The log must hold the service's status exactly when the engine was given an error. A
        // read-ahead that failed before a served range leaves no such line.
        QCOMPARE(logged, status != 206);
    }

    void unauthorizedRefreshesOncePerProxy() {
        Harness h(_media);
        QVERIFY(h.start(kLen));
        // One 401 for each of the three requests sent together. They must share a single refresh
        // and then all succeed.
        h.upstream.failNext(3, 401);
        std::vector<std::unique_ptr<RawHttpClient>> clients;
        for (int i = 0; i < 3; ++i)
            clients.push_back(h.ask("GET", "bytes=" + QByteArray::number(i * 10000) + "-" +
                                               QByteArray::number(i * 10000 + 99)));
        for (auto& c : clients) {
            QVERIFY(waitDone(*c));
            QCOMPARE(c->status, 206);
        }
        QCOMPARE(h.refreshCalls, 1);
        // A later 401 is not refreshed again; it backs off and retries.
        h.upstream.failNext(2, 401);
        auto later = h.ask("GET", "bytes=900000-900099");
        QVERIFY(waitDone(*later));
        QCOMPARE(later->status, 206);
        QCOMPARE(h.refreshCalls, 1);
        QCOMPARE(h.upstream.requests.last().headers.value("authorization"), QByteArray("Bearer access-new"));
    }

    void upstreamFailures_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("upstreamStatus");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("upstreamRequests");
        // The refusals are retried and the next try succeeds: 2 + 1 = 3 requests here, 3 + 1 = 4
        // in the row below.
        QTest::newRow("429 then ok") << 2 << 429 << 206 << 3;
        QTest::newRow("503 then ok") << 3 << 503 << 206 << 4;
        // The tenth refusal is the last one taken: the proxy gives up after ten tries and answers
        // 502.
        QTest::newRow("403 always") << 10 << 403 << 502 << 10;
        // A 404 or a 500 is final at the first answer, so the service sees a single request.
        QTest::newRow("404 no retry") << 1 << 404 << 502 << 1;
        QTest::newRow("500 no retry") << 1 << 500 << 502 << 1;
    }

    void upstreamFailures() {
        QFETCH(int, failures);
        QFETCH(int, upstreamStatus);
        QFETCH(int, status);
        QFETCH(int, upstreamRequests);
        Harness h(_media);
        QVERIFY(h.start(kLen));
        h.upstream.failNext(failures, upstreamStatus);
        auto c = h.ask("GET", "bytes=0-99");
        QVERIFY(waitDone(*c));
        QCOMPARE(c->status, status);
        QCOMPARE(h.upstream.requests.size(), upstreamRequests);
        // None of these statuses asks for a new token, not even 403; a refresh belongs to 401.
        QCOMPARE(h.refreshCalls, 0);
    }

    void missingAccessToken() {
        Harness h(_media);
        // The optional holds a string, but an empty one, and this must count as having no token.
        // The request then fails before the service is contacted.
        h.accessToken = QString();
        QVERIFY(h.start(kLen));
        auto c = h.ask("GET", "bytes=0-99");
        QVERIFY(waitDone(*c));
        QCOMPARE(c->status, 502);
        QCOMPARE(h.upstream.requests.size(), 0);
        QCOMPARE(runVoid(h.proxy->warmUp()), QStringLiteral("missing access token"));
    }

    void wholeFileAnswerIsCutToTheRange() {
        Harness h(_media);
        QVERIFY(h.start(kLen));
        // The service answers with the whole file in spite of the range asked for. The proxy has
        // to cut out bytes 1000 to 1999 itself, or the engine would get data from the wrong
        // offset.
        h.upstream.setIgnoreRange(true);
        auto c = h.ask("GET", "bytes=1000-1999");
        QVERIFY(waitDone(*c));
        QCOMPARE(c->status, 206);
        QVERIFY(c->body == _media.mid(1000, 1000));
    }

    void warmUp_data() {
        QTest::addColumn<QByteArray>("media");
        QTest::addColumn<bool>("mpegTs");
        QTest::addColumn<QString>("error");
        QTest::newRow("ts ok") << makeMedia(300000) << true << QString();
        // Begins with 0 and still passes, since the first byte is checked for MPEG-TS only. It is
        // also shorter than what warmUp() reads at most.
        QTest::newRow("short mp4 ok") << makeMedia(1000, 0) << false << QString();
        QTest::newRow("not ts") << makeMedia(300000, 0x00) << true
                                << QString::fromUtf8(PlayerText::kStreamNotMpegTs);
        QTest::newRow("empty body") << QByteArray() << true << QString::fromUtf8(PlayerText::kStreamEmpty);
    }

    void warmUp() {
        QFETCH(QByteArray, media);
        QFETCH(bool, mpegTs);
        QFETCH(QString, error);
        Harness h(media);
        // For an empty media a length of 5000 is claimed. A length of 0 would be refused for that
        // reason already, and the empty body would never be looked at.
        const qint64 length = media.isEmpty() ? 5000 : media.size();
        if (media.isEmpty()) // the service claims bytes but sends none
            h.upstream.failNext(10, 206);
        QVERIFY(h.start(length, mpegTs));
        QCOMPARE(runVoid(h.proxy->warmUp()), error);
        if (error.isEmpty()) {
            // warmUp() reads at most 262144 bytes: 300000 gives the key 0-262143, and a stream of
            // 1000 gives 0-999.
            QCOMPARE(h.proxy->cacheKeys(),
                     QStringList{QStringLiteral("0-%1").arg(std::min<qint64>(length, 262144) - 1)});
            // The engine's first read is then served from the cache.
            auto c = h.ask("GET", "bytes=0-" + QByteArray::number(std::min<qint64>(length, 262144) - 1));
            QVERIFY(waitDone(*c));
            QCOMPARE(c->status, 206);
            // The one request is the one made by warmUp(); the engine's read added none, as its
            // range matches the cached key.
            QCOMPARE(h.upstream.requests.size(), 1);
        }
    }

    void secretsNeverReachTheLog() {
        g_logLines.clear();
        const auto previous = qInstallMessageHandler(captureLog);
        {
            Harness h(_media);
            QVERIFY(h.start(kLen));
            // The 401 brings on a refresh, so both the old and the new token have been in use. The
            // 404 then ends the request with an error, which makes the proxy write to the log.
            h.upstream.failNext(1, 401);
            h.upstream.failNext(1, 404);
            auto c = h.ask("GET", "bytes=0-99");
            QVERIFY(waitDone(*c));
            QCOMPARE(c->status, 502);
            const QString token = QUrlQuery(QUrl(h.url)).queryItemValue("t");
            // The capture ends before the lines are checked, so the list does not grow while the
            // loop walks through it.
            qInstallMessageHandler(previous);
            // With no lines at all the loop below would pass without having checked anything.
            QVERIFY(!g_logLines.isEmpty());
            for (const QString& line : std::as_const(g_logLines)) {
                QVERIFY2(line.startsWith("lms_player "), qPrintable(line));
                QVERIFY2(!line.contains(token), qPrintable(line));
                QVERIFY2(!line.contains("access-abc") && !line.contains("access-new"), qPrintable(line));
            }
            QVERIFY(!h.proxy->redactedUrl().contains(token));
        }
        qInstallMessageHandler(previous);
    }
};

// Runs the slots with an event loop but without a GUI, which is all the sockets and timers need.
// The .moc file is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TstStreamProxy)
#include "tst_stream_proxy.moc"
