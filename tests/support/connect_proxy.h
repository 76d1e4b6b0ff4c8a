#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTcpServer>

namespace lms::test {

// A small HTTP proxy that only tunnels (CONNECT host:port), as corporate proxies
// do for HTTPS. It records the tunnels asked for and the bytes relayed.
class ConnectProxy : public QObject {
public:
    ConnectProxy();
    quint16 port() const { return _server.serverPort(); }

    QStringList tunnels;        // "host:port" per CONNECT
    qint64 bytesToServer = 0;   // relayed from clients to the servers
    int refused = 0;            // requests other than CONNECT

private:
    void _serve(class QTcpSocket* client);
    QTcpServer _server;
};

} // namespace lms::test
