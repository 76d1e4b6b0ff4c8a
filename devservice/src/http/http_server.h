#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <functional>
#include <nlohmann/json.hpp>

#include "http/http_message.h"

class QSslServer;
class QTcpSocket;

namespace lms::dev {

using Json = nlohmann::ordered_json;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method; // upper case as received
    QByteArray path;   // path part of the target, still percent-encoded
    QByteArray rawQuery;
    HeaderList headers; // names as the client wrote them
    QByteArray body;
    QHostAddress peer;

    // Value of the first header with this name (case-insensitive), or empty.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    QUrlQuery query() const { return QUrlQuery(QString::fromUtf8(rawQuery)); }
    QString queryValue(const QString& key) const;
};

struct HttpResponse {
    int status = 200;
    HeaderList headers;
    QByteArray body;
    // Content-Length is always written; for HEAD the body itself is left out.
    qint64 contentLength = -1; // -1: body.size()
    bool omitBody = false;
    // Drop the connection without answering (fault injection).
    bool abortConnection = false;
    // Fault injection: the headers and only this many body bytes, then the connection drops.
    qint64 cutAfter = -1;

    static HttpResponse json(int status, const Json& value);
    static HttpResponse message(int status, const QString& text);
    static HttpResponse bytes(int status, const QByteArray& body, const QByteArray& contentType);
    static HttpResponse abort();
    void setHeader(const QByteArray& name, const QByteArray& value);
};

using Reply = std::function<void(HttpResponse)>;
using RequestHandler = std::function<void(const HttpRequest&, Reply)>;

using http::reasonPhrase;

// A small HTTP/1.1 server over TLS: keep-alive, Content-Length and chunked
// request bodies, one request at a time per connection (pipelined requests
// wait their turn).
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress& address, quint16 port, const QSslConfiguration& tls);
    quint16 port() const;
    QString errorString() const;
    void setHandler(RequestHandler handler) { _handler = std::move(handler); }

private:
    void acceptPending();

    QSslServer* _server = nullptr;
    RequestHandler _handler;
};

} // namespace lms::dev
