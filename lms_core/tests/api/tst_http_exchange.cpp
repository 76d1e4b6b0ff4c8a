// The client exchange against a raw server that answers exactly the bytes a case gives.
#include "api/error_texts.h"
#include "api/http_exchange.h"
#include "http/http_message.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace lms;
using namespace std::chrono_literals;

namespace {

// What the server does once its steps are used up. KeepOpen shows that the client finds the end of
// an answer by itself; with Close it may be the close that ends it.
enum class End { Close, KeepOpen };

// One step of the answer: bytes, then a pause before the next step.
struct Step {
    QByteArray bytes;
    // Also runs after the last step, so it delays the close as well.
    int pauseMs = 0;
};

// Plays the given steps to a client once its request has come in whole. Set steps and end before
// the request is sent, as play reads them while the answer is running. It needs a running event
// loop, which exchange provides while it waits.
class RawServer : public QObject {
public:
    RawServer() {
        // Without a port number the system picks a free one, so runs side by side do not collide;
        // port() tells which.
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection())
                serve(socket);
        });
    }
    quint16 port() const { return _server.serverPort(); }
    QUrl url(const QString& path = QStringLiteral("/x")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }

    QList<Step> steps;
    End end = End::Close;
    // Lets a test see whether the client connected again after a failure.
    int connections = 0;
    // Method and target of the latest complete request, such as GET /x, without version or
    // headers.
    QByteArray lastRequest;

private:
    void serve(QTcpSocket* socket) {
        ++connections;
        // The socket would otherwise belong to _server; as a child of this object it lives until
        // the RawServer is destroyed.
        socket->setParent(this);
        // The request can arrive in several pieces, so the reader has to outlast a single
        // readyRead; the lambda shares its ownership.
        auto reader = std::make_shared<http::RequestReader>(http::Limits{});
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, reader] {
            const QByteArray bytes = socket->readAll();
            // Bytes after a complete request are read and dropped. Without this return, play would
            // start a second time and mix two answers.
            if (reader->done())
                return;
            reader->feed(bytes);
            if (!reader->done())
                return;
            lastRequest = reader->head().method + ' ' + reader->head().target;
            play(socket, 0);
        });
    }

    // Sends one step and calls itself for the next through a timer, so the event loop keeps
    // running and the client can work in between. With no steps at all it goes straight to the end
    // action.
    void play(QTcpSocket* socket, qsizetype index) {
        if (index >= steps.size()) {
            if (end == End::Close)
                socket->disconnectFromHost();
            return;
        }
        socket->write(steps[index].bytes);
        // Hands the bytes over now instead of at the next turn of the event loop, so the pause
        // begins after the write.
        socket->flush();
        // With socket as its context the timer is dropped when the socket is destroyed, so play
        // does not touch a dead one.
        QTimer::singleShot(steps[index].pauseMs, socket, [this, socket, index] { play(socket, index + 1); });
    }

    QTcpServer _server;
};

// The defaults describe an exchange that gave neither response nor error. The kind is then Other,
// as for malformed answers, but the empty message tells the two apart in answers().
struct Outcome {
    bool ok = false;
    int status = 0;
    QByteArray body;
    ApiErrorKind kind = ApiErrorKind::Other;
    QString message;
};

// Runs one exchange to its end and copies the result out, because the HttpExchange is gone on
// return. The first of the four time limits is the one for connecting.
Outcome exchange(const QUrl& url, const QByteArray& method = "GET", HttpTimeouts timeouts = {2000ms, 2000ms, 2000ms, 2000ms},
                 HttpRoute route = {}) {
    ApiRequest request = ApiRequest::get(url.path());
    request.method = method;
    // Without a proxy function from the caller, a direct connection is forced, so proxy settings
    // of the machine cannot divert the requests to the local server.
    if (!route.proxyFor)
        route.proxyFor = [](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); };
    HttpExchange exchange(request, url, QSslConfiguration::defaultConfiguration(), ApiPins(), timeouts, route);
    // The spy has to exist before start, or a signal sent during start would be missed.
    QSignalSpy finished(&exchange, &HttpExchange::finished);
    exchange.start();
    // wait reacts to a new signal. If the exchange has already ended inside start, waiting would
    // sit out the full 20 seconds.
    if (!exchange.isFinished())
        finished.wait(20000);
    Outcome out;
    if (exchange.response()) {
        out.ok = true;
        out.status = exchange.response()->status;
        out.body = exchange.response()->bytes;
    } else if (exchange.error()) {
        out.kind = exchange.error()->kind;
        out.message = exchange.error()->message;
        // A failure takes over the status of its response, if it has one, but not the body.
        if (exchange.error()->response)
            out.status = exchange.error()->response->status;
    }
    return out;
}

// Sizes are hexadecimal: 4 for Wiki, 5 for pedia and B, which is 11, for the rest, 20 bytes in
// all. The text after the semicolon and the trailer must not end up in the body.
const QByteArray kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "4;name=value\r\nWiki\r\n5\r\npedia\r\nB\r\n in chunks.\r\n0\r\nX-Trailer: t\r\n\r\n";

} // namespace

class TestHttpExchange : public QObject {
    Q_OBJECT

private slots:
    void answers_data() {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<int>("end");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");

        // Wraps an answer that goes out in one piece, without a pause.
        const auto one = [](const QByteArray& bytes) { return QList<Step>{{bytes, 0}}; };
        const int close = int(End::Close);
        const int open = int(End::KeepOpen);
        const int none = int(ApiErrorKind::Other);
        // Same value as none. Rows with ok true do not compare it; in the others it also asks for
        // the malformed answer text.
        const int malformed = int(ApiErrorKind::Other);
        const int dropped = int(ApiErrorKind::ConnectionFailure);

        // The connection stays open, so the client has to stop after the five bytes; waiting for a
        // close would run into a time limit.
        QTest::newRow("content length, connection kept")
            << one("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << open << QByteArray("GET") << true << 200
            << QByteArray("hello") << none;
        QTest::newRow("chunks with an extension and a trailer")
            << one(kChunked) << open << QByteArray("GET") << true << 200 << QByteArray("Wikipedia in chunks.")
            << none;
        QTest::newRow("no length: the body runs to the close")
            << one("HTTP/1.1 200 OK\r\n\r\nuntil close") << close << QByteArray("GET") << true << 200
            << QByteArray("until close") << none;
        // 100 and 103 come with heads of their own, and both have to be passed over before 201
        // counts as the answer.
        QTest::newRow("interim answers are skipped")
            << one("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: x\r\n\r\n"
                   "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok")
            << open << QByteArray("GET") << true << 201 << QByteArray("ok") << none;
        // The status outweighs the length: waiting for the nine announced bytes would end in a
        // time-out, as they never come.
        QTest::newRow("204 has no body")
            << one("HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n") << open << QByteArray("GET") << true
            << 204 << QByteArray() << none;
        QTest::newRow("HEAD has no body")
            << one("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n") << open << QByteArray("HEAD") << true << 200
            << QByteArray() << none;
        QTest::newRow("a status outside 2xx is an error with its body")
            << one("HTTP/1.1 422 Unprocessable\r\nContent-Length: 2\r\n\r\n{}") << open << QByteArray("GET")
            << false << 422 << QByteArray() << int(ApiErrorKind::BadStatus);

        QTest::newRow("malformed chunk size")
            << one("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n") << open
            << QByteArray("GET") << false << 0 << QByteArray() << malformed;
        // More hex digits than a 64-bit size can hold, so the number must be refused and not wrap
        // to a small one.
        QTest::newRow("chunk size beyond any limit")
            << one("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\n") << open
            << QByteArray("GET") << false << 0 << QByteArray() << malformed;
        // After the three bytes abc a line end is due, but X follows.
        QTest::newRow("chunk data without its line end")
            << one("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n0\r\n\r\n") << open
            << QByteArray("GET") << false << 0 << QByteArray() << malformed;
        QTest::newRow("chunks cut by the close")
            << one("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab") << close << QByteArray("GET")
            << false << 0 << QByteArray() << dropped;
        QTest::newRow("invalid content length")
            << one("HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\nhello") << open << QByteArray("GET") << false
            << 0 << QByteArray() << malformed;
        // Six bytes arrive, enough for either length, yet the answer is refused instead of one
        // length being chosen.
        QTest::newRow("conflicting content lengths")
            << one("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!") << open
            << QByteArray("GET") << false << 0 << QByteArray() << malformed;
        // Five of ten bytes came before the close. This counts as a dropped connection, not as
        // malformed, and the part received is not passed off as a body.
        QTest::newRow("body shorter than its length")
            << one("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello") << close << QByteArray("GET") << false << 0
            << QByteArray() << dropped;
        // The status has two letters O where zeros belong.
        QTest::newRow("malformed status line")
            << one("HTTP/1.1 2OO OK\r\nContent-Length: 0\r\n\r\n") << open << QByteArray("GET") << false << 0
            << QByteArray() << malformed;
        QTest::newRow("not HTTP at all")
            << one("SSH-2.0-OpenSSH\r\n\r\n") << open << QByteArray("GET") << false << 0 << QByteArray() << malformed;
        // 70 * 1024 is 71680 bytes, over the limit of 65536.
        QTest::newRow("head over 64 KiB")
            << one("HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n") << open
            << QByteArray("GET") << false << 0 << QByteArray() << malformed;
        QTest::newRow("closed before any answer")
            << QList<Step>{} << close << QByteArray("GET") << false << 0 << QByteArray() << dropped;
    }

    void answers() {
        QFETCH(QList<Step>, steps);
        QFETCH(int, end);
        QFETCH(QByteArray, method);
        QFETCH(bool, ok);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);

        RawServer server;
        server.steps = steps;
        server.end = End(end);
        const Outcome out = exchange(server.url(), method);
        QCOMPARE(out.ok, ok);
        // One connection in each case, so a dropped or broken answer does not lead to a silent
        // second request.
        QCOMPARE(server.connections, 1);
        if (ok) {
            QCOMPARE(out.status, status);
            QCOMPARE(out.body, body);
            return;
        }
        QCOMPARE(int(out.kind), kind);
        // Stays 0 unless the error carries a response, as in the 422 row.
        QCOMPARE(out.status, status);
        // Broken framing is told in the student's language, never as success.
        if (kind == int(ApiErrorKind::Other))
            QCOMPARE(out.message, QString::fromUtf8(error_texts::kMalformedAnswer));
    }

    // Wherever the network splits the answer, the same body comes out.
    void splitAtEveryByte() {
        // Starts at 1 and ends before the full size, so neither part is empty. The cuts also fall
        // inside size lines, between CR and LF, and within the trailer.
        for (qsizetype cut = 1; cut < kChunked.size(); ++cut) {
            RawServer server;
            // The 15 ms give the first part time to be read alone; sent together, the two would
            // probably arrive as one.
            server.steps = {{kChunked.left(cut), 15}, {kChunked.mid(cut), 0}};
            server.end = End::KeepOpen;
            const Outcome out = exchange(server.url());
            QVERIFY2(out.ok, qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(out.message)));
            QCOMPARE(out.body, QByteArray("Wikipedia in chunks."));
        }
    }

    // A server that keeps sending one byte at a time still runs into the deadline.
    void tricklingServerTimesOut() {
        RawServer server;
        server.steps = {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 100}};
        for (int i = 0; i < 40; ++i)
            server.steps.append({"x", 100});
        server.end = End::KeepOpen;
        // A byte comes about every 100 ms, so the idle limit of 500 ms is not reached. The whole
        // answer would take about 4.1 seconds, which is past the 800 ms.
        const Outcome out = exchange(server.url(), "GET", {2000ms, 2000ms, 800ms, 500ms});
        QVERIFY(!out.ok);
        QCOMPARE(out.kind, ApiErrorKind::ReceiveTimeout);
    }

    void silentServerTimesOutWhenIdle() {
        RawServer server;
        server.steps = {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 0}};
        server.end = End::KeepOpen;
        // The head arrives, then nothing more. The two middle limits are zero, which leaves the
        // last one, 300 ms, to end the wait.
        const Outcome out = exchange(server.url(), "GET", {2000ms, 0ms, 0ms, 300ms});
        QVERIFY(!out.ok);
        QCOMPARE(out.kind, ApiErrorKind::ReceiveTimeout);
    }

    // A name with a dead IPv6 address first and a working IPv4 one still connects.
    void nextAddressAfterADeadOne() {
        RawServer server;
        server.steps = {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 0}};
        HttpRoute route;
        // Stands in for the name lookup, so service.test needs no DNS and the order of the
        // addresses is fixed.
        route.resolve = [](const QString&) {
            // 100::/64 is the discard prefix: nothing answers there.
            return QList<QHostAddress>{QHostAddress(QStringLiteral("100::1")), QHostAddress(QStringLiteral("100::2")),
                                       QHostAddress(QStringLiteral("127.0.0.1"))};
        };
        const QUrl url(QStringLiteral("http://service.test:%1/x").arg(server.port()));
        // 400 ms to connect keeps the dead addresses from holding up the test; two of them come
        // before the working one.
        const Outcome out = exchange(url, "GET", {400ms, 2000ms, 2000ms, 2000ms}, route);
        QVERIFY2(out.ok, qPrintable(out.message));
        QCOMPARE(out.body, QByteArray("ok"));
        QCOMPARE(server.lastRequest, QByteArray("GET /x"));
    }

    void noAddressWorks() {
        HttpRoute route;
        route.resolve = [](const QString&) { return QList<QHostAddress>{QHostAddress(QStringLiteral("100::1"))}; };
        const Outcome out = exchange(QUrl(QStringLiteral("http://service.test:9/x")), "GET",
                                     {300ms, 2000ms, 2000ms, 2000ms}, route);
        QVERIFY(!out.ok);
        // Which kind it is depends on the machine: without an IPv6 route the connect can fail at
        // once, otherwise it runs into the 300 ms.
        QVERIFY(out.kind == ApiErrorKind::ConnectTimeout || out.kind == ApiErrorKind::ConnectionFailure);
    }

    // Outside text in a header cannot start a field or a message of its own.
    void headerValuesCannotInject() {
        ApiRequest request = ApiRequest::get(QStringLiteral("/x"));
        request.headers.set(QByteArray("X-Name"), QByteArray("a\r\nX-Evil: 1"));
        request.headers.set(QByteArray("X-Fine"), QByteArray("b"));
        const QByteArray wire = HttpExchange::serialize(request, QUrl(QStringLiteral("https://h.test/x")));
        // Stricter than checking for a line break: the text must not even survive inside the
        // X-Name value. The next check shows that a good header after it is still sent.
        QVERIFY(!wire.contains("X-Evil"));
        QVERIFY(wire.contains("X-Fine: b\r\n"));
        // The default https port is left out of Host, and Host comes right after the request line.
        QVERIFY(wire.startsWith("GET /x HTTP/1.1\r\nHost: h.test\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestHttpExchange)
#include "tst_http_exchange.moc"
