#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpSocket>

// Sends one raw HTTP request and collects the answer until the server closes.
class RawHttpClient : public QObject {
    Q_OBJECT
public:
    int status = 0;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
    bool done = false;
    bool refused = false;

    void send(quint16 port, const QByteArray& method, const QByteArray& target,
              const QList<std::pair<QByteArray, QByteArray>>& extra = {}) {
        connect(&_socket, &QTcpSocket::readyRead, this, [this] { _raw += _socket.readAll(); });
        connect(&_socket, &QTcpSocket::disconnected, this, &RawHttpClient::_finish);
        connect(&_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::ConnectionRefusedError)
                refused = true;
            _finish();
        });
        QByteArray req = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const auto& [n, v] : extra)
            req += n + ": " + v + "\r\n";
        req += "\r\n";
        _socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        _socket.write(req);
    }

private:
    void _finish() {
        if (done)
            return;
        _raw += _socket.readAll();
        done = true;
        const qsizetype end = _raw.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = _raw.left(end).split('\n');
        status = lines.value(0).split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        body = _raw.mid(end + 4);
    }

    QTcpSocket _socket;
    QByteArray _raw;
};
