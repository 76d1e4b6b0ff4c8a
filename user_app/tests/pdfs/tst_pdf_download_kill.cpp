/*
 * The program plays two parts. In writer mode main calls runWriter, which downloads the "new"
 * document from its own slow server to the target over and over until it is killed. Otherwise the
 * test runs: each round puts the "old" document at the target, has a writer killed after a random
 * delay, and compares what is left with both documents byte for byte. The server lives inside the
 * writer, so it dies with it and each round begins with a new one.
 */
#include "../../../lms_core/tests/common/await_task.h"

#include "pdfs/pdf_download.h"
#include "writer_kill.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using namespace lms;
using lms::test::awaitTask;

// A download killed with SIGKILL at a random moment leaves the earlier file
// or the whole new one at the target, never a part of the new one.

namespace {

// Both versions come to 98,320 bytes: 9 for the first line, 3 x 32,768 for the middle and 7 for
// the end. Size alone cannot tell old from new, so the test compares whole contents.
QByteArray document(const char* version) {
    return QByteArray("%PDF-1.4\n") + QByteArray(version).repeated(32 * 1024) + QByteArray("\n%%EOF\n");
}

// Serves `body` slowly: a few KiB per millisecond, so a download takes a while.
class TrickleServer : public QObject {
public:
    explicit TrickleServer(QByteArray body) : _body(std::move(body)) {
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection())
                serve(socket);
        });
    }
    bool listen() { return _server.listen(QHostAddress::LocalHost); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/handbook.pdf").arg(_server.serverPort()); }

private:
    void serve(QTcpSocket* socket) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // peek leaves the bytes in the buffer, so a request that arrives in pieces is looked
            // at again from its start on the next readyRead. The property stops later data from
            // starting a second answer.
            if (socket->property("answered").toBool() || !socket->peek(8192).contains("\r\n\r\n"))
                return;
            socket->readAll();
            socket->setProperty("answered", true);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nConnection: close\r\n"
                          "Content-Length: " +
                          QByteArray::number(_body.size()) + "\r\n\r\n");
            auto* timer = new QTimer(socket);
            // Shared, because the count must outlive this handler and carry over from tick to
            // tick.
            auto sent = std::make_shared<qsizetype>(0);
            connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent] {
                // At 4096 bytes a tick the body takes 25 ticks, the last with 16 bytes, so a
                // download lasts roughly 25 ms or more and a kill has time to land inside it.
                const QByteArray chunk = _body.mid(*sent, 4096);
                *sent += chunk.size();
                socket->write(chunk);
                if (*sent >= _body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(1);
        });
    }

    QTcpServer _server;
    QByteArray _body;
};

int runWriter(const QString& target) {
    TrickleServer server(document("new"));
    if (!server.listen())
        return 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        lms::test::writeStarts();
        awaitTask(fetchToFile(server.url(), target, {}));
        lms::test::writeEnded();
    }
    return 3; // never killed
}

// A missing or unreadable file gives an empty array, which equals neither document, so that round
// fails.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPdfDownloadKill : public QObject {
    Q_OBJECT
private slots:
    void killedDownloadLeavesOldOrNew() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("Downloads/handbook.pdf"));
        const int rounds = lms::test::crashRounds(40);
        const quint32 seed = lms::test::crashSeed();
        QRandomGenerator random(seed);
        int old = 0;
        int fresh = 0;
        int midWrite = 0;
        for (int round = 0; round < rounds; ++round) {
            const QString where = QStringLiteral("round %1 of seed %2 (LMS_CRASH_SEED)").arg(round).arg(seed);
            QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
            {
                // The inner scope closes the file, and so flushes it, before the writer starts.
                QFile file(target);
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(document("old"));
            }
            // A whole download takes a few tens of milliseconds here.
            const auto delay = std::chrono::microseconds(random.bounded(80000));
            const lms::test::KillRound kill = lms::test::killWriterAfter("pdf", {target}, delay);
            QVERIFY2(kill.killed, qPrintable(where + QStringLiteral(": ") + kill.problem));
            const QByteArray now = contentOf(target);
            if (now == document("old"))
                ++old;
            else if (now == document("new"))
                ++fresh;
            else
                QFAIL(qPrintable(where + QStringLiteral(": a file of %1 bytes that is neither").arg(now.size())));
            midWrite += kill.midWrite ? 1 : 0;
        }
        qInfo("pdf download: %d kills, seed %u: %d old, %d new; %d killed mid-download", rounds, seed, old, fresh,
              midWrite);
        // Without a kill during a download the rounds would prove nothing, so a run that had none
        // fails.
        QVERIFY2(midWrite > 0, qPrintable(QStringLiteral("no kill landed inside a download (seed %1)").arg(seed)));
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (lms::test::writerMode() == "pdf")
        return runWriter(app.arguments().value(1));
    TestPdfDownloadKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pdf_download_kill.moc"
