/*
 * Accepts connections on the loopback interface and gives each client its own request parser and
 * upstream socket. The first bytes go to the parser until the request head is complete. A CONNECT
 * then opens the upstream socket, and from there on bytes are copied both ways. Closing either
 * side closes the other.
 */
#include "connect_proxy.h"

#include "http/http_message.h"

#include <QTcpSocket>

#include <memory>

namespace lms::test {

ConnectProxy::ConnectProxy() {
    // With no port given the system picks a free one, which port() reports.
    _server.listen(QHostAddress::LocalHost);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* client = _server.nextPendingConnection())
            _serve(client);
    });
}

void ConnectProxy::_serve(QTcpSocket* client) {
    client->setParent(this);
    // The parser and the upstream pointer must outlive this call, so the client's handlers share
    // ownership of them.
    auto reader = std::make_shared<http::RequestReader>(http::Limits{});
    auto upstream = std::make_shared<QTcpSocket*>(nullptr);
    connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
        if (*upstream)
            (*upstream)->disconnectFromHost();
        client->deleteLater();
    });
    connect(client, &QTcpSocket::readyRead, client, [this, client, reader, upstream] {
        QByteArray bytes = client->readAll();
        if (!reader->done()) {
            const qsizetype used = reader->feed(bytes);
            // Bytes behind the request head already belong to the tunnel. They stay in the buffer
            // and are relayed below, even if they came in the same read.
            bytes.remove(0, used);
            if (reader->error() != http::Error::None) {
                client->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            if (!reader->done())
                return;
            if (reader->head().method != "CONNECT") {
                ++refused;
                client->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            const QByteArray target = reader->head().target;
            tunnels.append(QString::fromLatin1(target));
            const qsizetype colon = target.lastIndexOf(':');
            // Owned by the client, so it is deleted along with it.
            auto* server = new QTcpSocket(client);
            *upstream = server;
            connect(server, &QTcpSocket::connected, client,
                    [client] { client->write("HTTP/1.1 200 Connection established\r\n\r\n"); });
            connect(server, &QTcpSocket::readyRead, client, [client, server] { client->write(server->readAll()); });
            connect(server, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            connect(server, &QTcpSocket::errorOccurred, client, [client, server](QAbstractSocket::SocketError) {
                // Once the tunnel is up, an HTTP answer would corrupt the relayed stream, so 502
                // is sent only before that.
                if (server->state() != QAbstractSocket::ConnectedState) {
                    client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
                    client->disconnectFromHost();
                }
            });
            server->connectToHost(QString::fromLatin1(target.left(colon)), target.mid(colon + 1).toUShort());
        }
        if (!bytes.isEmpty() && *upstream) {
            bytesToServer += bytes.size();
            (*upstream)->write(bytes);
        }
    });
}

} // namespace lms::test
