#pragma once

#include <QByteArray>
#include <QMap>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkReply;

namespace lms {

// What the stream proxy needs of the service client, as callbacks so that it
// does not depend on the client's type.
struct StreamAuth {
    // The stored access token, or nothing.
    std::function<QCoro::Task<std::optional<QString>>()> readAccessToken;
    // Tries to obtain a new access token; true on success. May throw.
    std::function<QCoro::Task<bool>()> refreshAccessToken;
    // Request-signing headers for (method, path, body).
    std::function<QCoro::Task<QMap<QString, QString>>(const QString& method, const QString& path,
                                                      const QByteArray& body)>
        signedRequestHeaders;
    // How the proxy's own client trusts the service; applied to every request.
    std::optional<QSslConfiguration> sslConfiguration;
    // Called with every upstream reply right after it is sent (e.g. to check
    // the server certificate against the pins).
    std::function<void(QNetworkReply*)> watchReply;
};

} // namespace lms
