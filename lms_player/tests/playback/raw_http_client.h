/*
 * Exchanges raw bytes with a local server and parses the answer once the connection has ended.
 * Incoming data is only gathered at first; the disconnect or a socket error then triggers a single
 * parse that fills the public fields. A test sends, waits for done and reads the result. Each
 * object serves one exchange, because neither the signal connections nor the results are reset.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpSocket>

#include "http/http_message.h"

// Sends one raw HTTP request and collects the answer until the server closes.
class RawHttpClient : public QObject {
    Q_OBJECT
public:
    // The socket's own teardown reports a disconnect; nothing here may hear it.
    ~RawHttpClient() override { QObject::disconnect(&_socket, nullptr, this, nullptr); }

    // Stays 0 when the connection ended before a complete response head arrived.
    int status = 0;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
    bool done = false;
    bool refused = false;

    // Host names the proxy's own address unless `extra` brings one.
    void send(quint16 port, const QByteArray& method, const QByteArray& target,
              const QList<std::pair<QByteArray, QByteArray>>& extra = {}) {
        lms::http::Fields fields;
        fields.add("Host", "127.0.0.1:" + QByteArray::number(port));
        // A "host" entry replaces the default value, while other names are added, so a test can
        // send a header twice.
        for (const auto& [n, v] : extra)
            if (n.compare("host", Qt::CaseInsensitive) == 0)
                fields.set("Host", v);
            else
                fields.add(n, v);
        sendRaw(port, method, lms::http::writeRequestHead(method, target, fields));
    }

    // Any bytes at all, e.g. half a request.
    void sendRaw(quint16 port, const QByteArray& method, const QByteArray& bytes) {
        // The response parser needs the method, since an answer to HEAD has no body whatever its
        // length header says.
        _method = method;
        connect(&_socket, &QTcpSocket::readyRead, this, [this] { _raw += _socket.readAll(); });
        connect(&_socket, &QTcpSocket::disconnected, this, &RawHttpClient::_finish);
        // A refused connection never reaches the connected state and so gives no disconnect; the
        // error has to finish the exchange as well.
        connect(&_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::ConnectionRefusedError)
                refused = true;
            _finish();
        });
        _socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        // Written before the connection stands; the socket holds the bytes and sends them once
        // connected.
        if (!bytes.isEmpty())
            _socket.write(bytes);
    }

    // Sends further bytes on the open connection, such as the second half of a request.
    void write(const QByteArray& bytes) { _socket.write(bytes); }
    void close() { _socket.abort(); }
    bool connected() const { return _socket.state() == QAbstractSocket::ConnectedState; }

private:
    void _finish() {
        // One close by the server can report both an error and a disconnect; the answer must be
        // parsed only once, or the body would be appended twice.
        if (done)
            return;
        // Picks up bytes that arrived with the close and are not yet in _raw.
        _raw += _socket.readAll();
        done = true;
        lms::http::ResponseReader reader(_method, {}, [this](const char* data, qsizetype size) {
            body.append(data, size);
            return true;
        });
        reader.feed(_raw);
        // Tells the parser that no more bytes will come.
        reader.finish();
        if (!reader.headDone())
            return;
        status = reader.head().status;
        // The first value wins when a header is repeated.
        for (const auto& [name, value] : reader.head().fields.list())
            if (!headers.contains(name.toLower()))
                headers.insert(name.toLower(), value);
    }

    QTcpSocket _socket;
    QByteArray _method;
    QByteArray _raw;
};
