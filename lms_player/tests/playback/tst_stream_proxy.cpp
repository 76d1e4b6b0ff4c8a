/*
 * Tests the StreamProxyServer over real loopback sockets, with a fake upstream behind it and raw
 * HTTP clients in front. A Harness supplies the token callbacks, builds the proxy in start() and
 * sends requests to the URL the proxy returns, so start() has to come before ask() or target().
 * The checks compare what the client received with what the upstream was asked for, which shows
 * both the answer and whether it came from the cache or was refused early. Changes to the timings
 * have to be made before start(), while upstream delays and failures can be set between requests.
 */
#include <QRandomGenerator>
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

// Longer than one capped span, so that open-ended ranges really are cut, and not a round size, so
// that the end of the stream does not fall on a block boundary.
constexpr qint64 kLen = 6 * 1024 * 1024 + 123;
constexpr qint64 kCap = StreamProxyServer::kMaxRange;

// Random content makes a shifted or wrongly cut range show up as a difference, which a constant
// filler would hide. The first byte is chosen separately because the proxy checks it for MPEG-TS;
// for size 0 there is no byte to set.
QByteArray makeMedia(qint64 size, char firstByte = 0x47) {
    QByteArray bytes(size, Qt::Uninitialized);
    auto* rng = QRandomGenerator::global();
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(rng->bounded(256));
    if (size > 0)
        bytes[0] = firstByte;
    return bytes;
}

// Log lines seen while a test runs, to check no secret reaches them; each
// with its category in front.
QStringList g_logLines;
// Prefixing the category lets secretsNeverReachTheLog check where a line came from as well as what
// it says. A context without a category is noted as "default".
void captureLog(QtMsgType, const QMessageLogContext& context, const QString& msg) {
    g_logLines.append(QString::fromUtf8(context.category ? context.category : "default") + u' ' + msg);
}

// The proxy is declared after the upstream and the token state that its callbacks read through
// this, so it is destroyed before them.
struct Harness {
    FakeMediaUpstream upstream;
    std::optional<QString> accessToken = QStringLiteral("access-abc");
    int refreshCalls = 0;
    bool refreshResult = true;
    std::unique_ptr<StreamProxyServer> proxy;
    QString url;
    // Short waits let the row with ten attempts in upstreamFailures finish quickly. The cap of 20
    // ms bounds a single wait, however many attempts came before.
    StreamProxyTimings timings = [] {
        StreamProxyTimings fast;
        fast.backoffStepMs = 5;
        fast.backoffCapMs = 20;
        fast.refreshPauseMs = 5;
        return fast;
    }();

    explicit Harness(const QByteArray& media) : upstream(media) {}

    // The length is what the proxy is told and need not match the media: zeroLengthStream passes 0
    // for a full file, and warmUp passes 5000 for an empty one. False means the fake upstream
    // could not listen.
    bool start(qint64 length, bool mpegTs = true) {
        if (!upstream.start())
            return false;
        StreamAuth auth;
        // A copy: this QCoro moves from an lvalue given to co_return.
        auth.readAccessToken = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(accessToken);
        };
        // Replaces the token as well as counting the call, so the authorization header of a later
        // upstream request tells whether the refreshed token was used.
        auth.refreshAccessToken = [this]() -> QCoro::Task<bool> {
            ++refreshCalls;
            accessToken = QStringLiteral("access-new");
            co_return refreshResult;
        };
        // Instead of a real signature, the header spells out what was signed: method, path and
        // body size. rangeAnswers can then compare it as plain text.
        auth.signedRequestHeaders = [](const QString& method, const QString& path,
                                       const QByteArray& body) -> QCoro::Task<QMap<QString, QString>> {
            co_return QMap<QString, QString>{
                {QStringLiteral("X-Varnel-Signature"),
                 method + QLatin1Char(' ') + path + QLatin1Char(' ') + QString::number(body.size())}};
        };
        proxy = std::make_unique<StreamProxyServer>(StreamSource{QUrl(upstream.mediaUrl()), length, mpegTs},
                                                    std::move(auth));
        // Set ahead of start(), so that the first connection already runs with these limits.
        proxy->setTimings(timings);
        url = proxy->start();
        return true;
    }

    // The path and query as they stand in a request line. The query holds the token, so a request
    // without it is refused.
    QByteArray target() const {
        const QUrl u(url);
        return (u.path() + QLatin1Char('?') + u.query()).toLatin1();
    }

    // A null range leaves the header out, and a null target means the proxy's own URL. The request
    // is only begun here; the caller keeps the client alive and passes it to waitDone before
    // reading the answer.
    std::unique_ptr<RawHttpClient> ask(const QByteArray& method = "GET", const QByteArray& range = {},
                                       const QByteArray& target = {}) {
        auto client = std::make_unique<RawHttpClient>();
        QList<std::pair<QByteArray, QByteArray>> extra;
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

// Done also covers a connection that closed without any answer, in which case the status is still
// 0. Callers check the status after this.
bool waitDone(const RawHttpClient& c, int ms = 10000) {
    return QTest::qWaitFor([&] { return c.done; }, ms);
}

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

// Lets a plain test function wait for a coroutine by spinning the event loop. The result is the
// exception's text, an empty string on success, or "timed out" after 15 s, so a hang cannot pass
// for success.
QString runVoid(QCoro::Task<void> task) {
    QString error;
    bool done = false;
    // The wrapper stays a named local, since its captures are read from the lambda object each
    // time the coroutine resumes.
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        done = true;
    };
    auto t = wrapper();
    (void)QTest::qWaitFor([&] { return done; }, 15000);
    return done ? error : QStringLiteral("timed out");
}

} // namespace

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
        // Sixteen characters from the URL-safe Base64 alphabet can stand in a query without
        // escaping, so the token compares byte for byte.
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]{16}$").match(token).hasMatch());
        // Restarting the same proxy must give a new token; otherwise a URL from before the stop
        // would work again.
        h.proxy->stop();
        const QString again = QUrlQuery(QUrl(h.proxy->start())).queryItemValue("t");
        QVERIFY(again != token);

        Harness mp4(_media);
        QVERIFY(mp4.start(kLen, false));
        QCOMPARE(QUrl(mp4.url).path(), QStringLiteral("/media.mp4"));
    }

    // The rules of the range parser seen as HTTP answers. A request without a Range header still
    // gets 206 with the first capped span and not 200 with the whole file, so no answer holds more
    // than kCap bytes.
    void rangeAnswers_data() {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        const QByteArray L = QByteArray::number(kLen);
        QTest::newRow("no header") << QByteArray() << 206 << 0LL << kCap - 1;
        QTest::newRow("open end") << QByteArray("bytes=100-") << 206 << 100LL << 100 + kCap - 1;
        QTest::newRow("closed") << QByteArray("bytes=10-19") << 206 << 10LL << 19LL;
        QTest::newRow("over-long") << QByteArray("bytes=0-99999999") << 206 << 0LL << kCap - 1;
        QTest::newRow("beyond the end")
            << "bytes=" + QByteArray::number(kLen - 10) + "-" + QByteArray::number(kLen + 500) << 206
            << kLen - 10 << kLen - 1;
        QTest::newRow("open end near the end")
            << "bytes=" + QByteArray::number(kLen - 1000) + "-" << 206 << kLen - 1000 << kLen - 1;
        QTest::newRow("suffix ignored") << QByteArray("bytes=-500") << 206 << 0LL << kCap - 1;
        QTest::newRow("first at length") << "bytes=" + L + "-" << 416 << 0LL << 0LL;
        QTest::newRow("last before first") << QByteArray("bytes=500-400") << 416 << 0LL << 0LL;
        QTest::newRow("huge first") << QByteArray("bytes=99999999999999999999999-") << 416 << 0LL << 0LL;
    }

    void rangeAnswers() {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        Harness h(_media);
        QVERIFY(h.start(kLen));
        auto c = h.ask("GET", range);
        QVERIFY(waitDone(*c));
        QCOMPARE(c->status, status);
        QCOMPARE(c->headers.value("connection"), QByteArray("close"));
        if (status == 416) {
            QCOMPARE(c->headers.value("content-range"), "bytes */" + QByteArray::number(kLen));
            QVERIFY(c->body.isEmpty());
            QCOMPARE(h.upstream.requests.size(), 0);
            return;
        }
        QCOMPARE(c->headers.value("content-range"), "bytes " + QByteArray::number(first) + "-" +
                                                        QByteArray::number(last) + "/" +
                                                        QByteArray::number(kLen));
        // Both ends are inclusive, hence the added 1: bytes 10 to 19 are 10 bytes.
        QCOMPARE(c->headers.value("content-length").toLongLong(), last - first + 1);
        QCOMPARE(c->headers.value("content-type"), QByteArray("video/mp2t"));
        QCOMPARE(c->headers.value("accept-ranges"), QByteArray("bytes"));
        QCOMPARE(c->headers.value("cache-control"), QByteArray("no-store, no-cache, private"));
        QCOMPARE(c->body.size(), last - first + 1);
        QVERIFY(c->body == _media.mid(first, last - first + 1));

        // The upstream request carries the signed headers, the token and the range.
        QCOMPARE(h.upstream.requests.size(), 1);
        const auto& up = h.upstream.requests.first();
        // The client sent no credentials; the proxy adds the bearer token and the signature
        // itself. The range it sends on is the one already cut, so "bytes=0-99999999" reaches the
        // upstream ending at kCap - 1.
        QCOMPARE(up.headers.value("authorization"), QByteArray("Bearer access-abc"));
        QCOMPARE(up.headers.value("range"),
                 "bytes=" + QByteArray::number(first) + "-" + QByteArray::number(last));
        QCOMPARE(up.headers.value("x-varnel-signature"), QByteArray("GET /api/playback/sess-1/media 0"));
    }

    void headAndMethods() {
        Harness h(_media);
        QVERIFY(h.start(kLen, false));
        // Both methods are answered from the length and type given at construction, so they state
        // the size of the whole stream, uncut by the cap, and never reach the upstream.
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

    // The path is right in all four rows, so the query alone decides. The last row has a query but
    // no t in it.
    void rejectsWithoutTheToken_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("missing") << QByteArray("/media.ts");
        QTest::newRow("wrong") << QByteArray("/media.ts?t=AAAAAAAAAAAAAAAA");
        QTest::newRow("empty") << QByteArray("/media.ts?t=");
        QTest::newRow("prefix") << QByteArray("/media.ts?x=1");
    }

    void rejectsWithoutTheToken() {
        QFETCH(QByteArray, target);
        Harness h(_media);
        QVERIFY(h.start(kLen));
        auto c = h.ask("GET", "bytes=0-", target);
        QVERIFY(waitDone(*c));
        QCOMPARE(c->status, 403);
        QVERIFY(c->body.isEmpty());
        // The refusal has to come before any fetch, so that a caller without the token cannot make
        // the proxy spend the user's access.
        QCOMPARE(h.upstream.requests.size(), 0);
    }

    // A connection must bring its whole request in time; one that has it in
    // time is served however long the answer itself takes.
    void requestMustArriveInTime() {
        Harness h(_media);
        // Shorter than the 1000 ms upstream delay set below. A limit that also covered the answer
        // would cut off the late client, whose 206 takes longer than 600 ms.
        h.timings.requestHeadTimeoutMs = 600;
        QVERIFY(h.start(kLen));
        h.upstream.setDelayMs(1000);
        const QByteArray head = engineRequest(h.target(), "127.0.0.1:" + QByteArray::number(h.proxy->port()));

        RawHttpClient stalled; // all but the final line end
        // Dropping the last two bytes removes the empty line that ends a request head, so the
        // proxy keeps waiting for more.
        stalled.sendRaw(h.proxy->port(), "GET", head.chopped(2));
        RawHttpClient silent;
        silent.sendRaw(h.proxy->port(), "GET", {});
        RawHttpClient late; // the rest well before the limit
        late.sendRaw(h.proxy->port(), "GET", head.left(10));
        // Long enough for the proxy to see the two parts separately, yet well inside the 600 ms.
        QTest::qWait(100);
        late.write(head.mid(10));

        // Nothing else closes an idle connection: these ends are the limit's.
        QVERIFY(waitDone(stalled, 5000));
        QVERIFY(waitDone(silent, 5000));
        // Status 0 means the connection was closed with no HTTP answer, since no complete request
        // ever arrived to be answered.
        QCOMPARE(stalled.status, 0);
        QCOMPARE(silent.status, 0);
        QVERIFY(waitDone(late, 5000));
        QCOMPARE(late.status, 206);
        QCOMPARE(h.upstream.requests.size(), 1);
    }

    // 32 open connections take every slot; the next is refused at once, and a
    // slot freed is a slot served again.
    void connectionsAreCapped() {
        Harness h(_media);
        QVERIFY(h.start(kLen));
        std::vector<std::unique_ptr<RawHttpClient>> idle;
        for (int i = 0; i < StreamProxyServer::kMaxConnections; ++i) {
            idle.push_back(std::make_unique<RawHttpClient>());
            // Connecting without sending a byte is enough to hold a slot; the head timeout is what
            // would free it later.
            idle.back()->sendRaw(h.proxy->port(), "GET", {});
        }
        // All of them have to be connected first, or the extra client could take a slot that was
        // still free.
        QTRY_VERIFY(std::all_of(idle.begin(), idle.end(), [](const auto& c) { return c->connected(); }));

        auto extra = h.ask("GET", "bytes=0-99");
        QVERIFY(waitDone(*extra, 3000));
        QCOMPARE(extra->status, 503);
        QCOMPARE(h.upstream.requests.size(), 0);
        // Refusing the newcomer must not push out a connection that already has its slot.
        QVERIFY(std::none_of(idle.begin(), idle.end(), [](const auto& c) { return c->done; }));

        idle.front()->close();
        int status = 0;
        // The proxy learns of the closed socket only when its event loop gets to it, so a first
        // attempt may still see 503. The loop asks again with a new client until another status
        // comes back.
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
        // Putting a 1 in front makes a longer port number, such as 15000 from 5000, so a check
        // that looked only at the end of the port would let it through.
        QTest::newRow("other port") << QByteArray("Host: 127.0.0.1:1%port%\r\n") << 421;
        QTest::newRow("other loopback") << QByteArray("Host: 127.0.0.2:%port%\r\n") << 421;
        QTest::newRow("suffix") << QByteArray("Host: 127.0.0.1:%port%.attacker.example\r\n") << 421;
        QTest::newRow("missing") << QByteArray() << 421;
        // Two Host headers are refused even though the first is right, because readers of the
        // request could disagree on which one counts.
        QTest::newRow("twice") << QByteArray("Host: 127.0.0.1:%port%\r\nHost: attacker.example\r\n") << 421;
    }
    void foreignHostIsRefused() {
        QFETCH(QByteArray, hostLines);
        QFETCH(int, status);
        Harness h(_media);
        QVERIFY(h.start(kLen));
        // The port is known only after start(), so the rows carry a placeholder.
        hostLines.replace("%port%", QByteArray::number(h.proxy->port()));
        for (const QByteArray method : {"HEAD", "GET"}) {
            RawHttpClient c;
            c.sendRaw(h.proxy->port(), method, method + ' ' + h.target() + " HTTP/1.1\r\n" + hostLines + "\r\n");
            QVERIFY(waitDone(c));
            // For an accepted Host, HEAD gives the 200 of the row, while GET gives 206 because it
            // is answered as a range even without a Range header. Refused rows give 421 for both.
            QCOMPARE(c.status, method == "GET" && status == 200 ? 206 : status);
        }
        // Of the two accepted requests only the GET needs media bytes, which makes one upstream
        // request and not two.
        QCOMPARE(h.upstream.requests.size(), status == 200 ? 1 : 0);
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

    void peerMustBeLoopback() {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        // The check is static and takes an address, so peers that could never connect to a
        // loopback listener can be tested without a socket.
        QCOMPARE(StreamProxyServer::isAllowedPeer(QHostAddress(address)), allowed);
    }

    void zeroLengthStream() {
        Harness h(_media);
        // The media has bytes but the declared length is 0. The answer is then 502 and not 416,
        // since the fault lies with the stream and not with the requested range.
        QVERIFY(h.start(0));
        auto c = h.ask("GET", "bytes=0-");
        QVERIFY(waitDone(*c));
        QCOMPARE(c->status, 502);
        QCOMPARE(runVoid(h.proxy->warmUp()), QString::fromUtf8(PlayerText::kStreamLengthInvalid));
    }

    // The cache is keyed by the exact span, such as "0-999", and holds 16 entries. The oldest
    // entry goes first, and its bytes are overwritten on the way out.
    void cacheServesRepeatsAndEvictsFifo() {
        Harness h(_media);
        QVERIFY(h.start(kLen));
        for (int round = 0; round < 2; ++round) {
            auto c = h.ask("GET", "bytes=0-999");
            QVERIFY(waitDone(*c));
            QCOMPARE(c->status, 206);
            QVERIFY(c->body == _media.left(1000));
        }
        QCOMPARE(h.upstream.requests.size(), 1);
        // A QByteArray copy shares its data with the original, so this one shows whether eviction
        // zeroed the very bytes that were cached. A wipe that detached first would leave the old
        // content here.
        const QByteArray firstBuffer = h.proxy->cachedBuffers().first();
        // Sixteen new ranges after the first make 17, one more than fits, so "0-999" is dropped
        // and "1000-1999" becomes the oldest.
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
        // One fetch for the first range, 16 for the others and one more for the range that was
        // evicted.
        QCOMPARE(h.upstream.requests.size(), 18);
        QVERIFY(h.proxy->cachedBytes() <= 16 * kCap);
    }

    void stopAnswersWaitingRequestsAndWipesCache() {
        Harness h(_media);
        QVERIFY(h.start(kLen));
        auto warm = h.ask("GET", "bytes=0-4095");
        QVERIFY(waitDone(*warm));
        // These copies share their bytes with the cache, so after the stop they show whether the
        // content was overwritten and not merely released.
        const QList<QByteArray> cached = h.proxy->cachedBuffers();
        QCOMPARE(cached.size(), 1);
        QVERIFY(!allZero(cached.first()));

        h.upstream.setDelayMs(3000);
        auto pending = h.ask("GET", "bytes=5000-");
        // Waits until the second request has reached the upstream. Stopping sooner would test a
        // request that was not yet in flight.
        QTRY_COMPARE(h.upstream.requests.size(), 2);
        const quint16 port = h.proxy->port();
        h.proxy->stop();
        QVERIFY(waitDone(*pending));
        // A waiting client gets a proper 503 at once and does not have to sit out the 3000 ms
        // delay.
        QCOMPARE(pending->status, 503);
        QVERIFY(allZero(cached.first()));
        QVERIFY(h.proxy->cacheKeys().isEmpty());

        RawHttpClient late;
        late.send(port, "GET", h.target());
        QVERIFY(waitDone(late));
        // After the stop either outcome is fine: no connection at all, which leaves 0, or a
        // refusal with 503. What matters is that nothing more goes upstream.
        QVERIFY(late.status == 0 || late.status == 503);
        QCOMPARE(h.upstream.requests.size(), 2);
    }

    void unauthorizedRefreshesOncePerProxy() {
        Harness h(_media);
        QVERIFY(h.start(kLen));
        // Three 401 answers wait for three requests sent together. They have to share one refresh,
        // because a separate one for each would replace a token the others had just received.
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

    // 429, 503 and 403 are tried again after a pause, so two failures and a success make three
    // requests. With 403 every time the proxy gives up after ten attempts and answers 502. 404 and
    // 500 are final at the first answer.
    void upstreamFailures_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("upstreamStatus");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("upstreamRequests");
        QTest::newRow("429 then ok") << 2 << 429 << 206 << 3;
        QTest::newRow("503 then ok") << 3 << 503 << 206 << 4;
        QTest::newRow("403 always") << 10 << 403 << 502 << 10;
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
        // A refresh is tied to 401. The 403 row is retried with the same token.
        QCOMPARE(h.refreshCalls, 0);
    }

    void missingAccessToken() {
        Harness h(_media);
        // The optional still holds a value, a null string, and that counts as missing too. The
        // request fails before anything is sent upstream.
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
        // An upstream may ignore Range and send the whole file. The proxy then has to cut out
        // bytes 1000 to 1999 itself; passing on the first 1000 bytes would have the right length
        // but the wrong content.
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
        // Two things at once: media shorter than the warm-up span is read whole, and the first
        // byte, 0 here, is not checked when the stream is not MPEG-TS.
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
        // An empty file is declared as 5000 bytes. With 0, the length check would fail first and
        // the empty body would never be seen.
        const qint64 length = media.isEmpty() ? 5000 : media.size();
        if (media.isEmpty()) // the service claims bytes but sends none
            h.upstream.failNext(10, 206);
        QVERIFY(h.start(length, mpegTs));
        QCOMPARE(runVoid(h.proxy->warmUp()), error);
        if (error.isEmpty()) {
            // Warm-up reads the first 262144 bytes or the whole stream if that is less, so 300000
            // bytes give the key "0-262143" and 1000 give "0-999".
            QCOMPARE(h.proxy->cacheKeys(),
                     QStringList{QStringLiteral("0-%1").arg(std::min<qint64>(length, 262144) - 1)});
            // The engine's first read is then served from the cache.
            auto c = h.ask("GET", "bytes=0-" + QByteArray::number(std::min<qint64>(length, 262144) - 1));
            QVERIFY(waitDone(*c));
            QCOMPARE(c->status, 206);
            // The one request is the warm-up's own. The cache matches exact spans, so the client
            // has to ask for the same one.
            QCOMPARE(h.upstream.requests.size(), 1);
        }
    }

    void secretsNeverReachTheLog() {
        g_logLines.clear();
        const auto previous = qInstallMessageHandler(captureLog);
        {
            Harness h(_media);
            QVERIFY(h.start(kLen));
            // The 401 brings in the refreshed token and the 404 then ends the request, so both
            // tokens have been used and failures logged before the lines are searched.
            h.upstream.failNext(1, 401);
            h.upstream.failNext(1, 404);
            auto c = h.ask("GET", "bytes=0-99");
            QVERIFY(waitDone(*c));
            QCOMPARE(c->status, 502);
            const QString token = QUrlQuery(QUrl(h.url)).queryItemValue("t");
            qInstallMessageHandler(previous);
            // With no lines captured the loop below would pass without checking anything.
            QVERIFY(!g_logLines.isEmpty());
            for (const QString& line : std::as_const(g_logLines)) {
                // The category in front shows that the lines come from the player's own logging.
                QVERIFY2(line.startsWith("lms_player "), qPrintable(line));
                QVERIFY2(!line.contains(token), qPrintable(line));
                QVERIFY2(!line.contains("access-abc") && !line.contains("access-new"), qPrintable(line));
            }
            QVERIFY(!h.proxy->redactedUrl().contains(token));
        }
        qInstallMessageHandler(previous);
    }
};

QTEST_GUILESS_MAIN(TstStreamProxy)
#include "tst_stream_proxy.moc"
