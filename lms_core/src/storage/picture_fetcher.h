#pragma once

#include "api/api_pins.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>

#include <chrono>

namespace lms {

// The plain picture download: one network client for every picture, no session
// or signing headers, "accept: image/*,*/*". A connection that is not up in
// `connect`, a body that stalls for `transfer` and a picture above `maxBytes`
// fail. Throws lms::Failure ("HTTP <status>", "empty body", "too large", or the
// network error).
struct PictureLimits {
    std::chrono::milliseconds connect{20000};
    std::chrono::milliseconds transfer{30000};
    qint64 maxBytes = 10LL * 1024 * 1024;
};

class PictureFetcher : public QObject {
public:
    using Limits = PictureLimits;

    explicit PictureFetcher(ApiPins pins = {}, QList<QSslCertificate> extraCaCertificates = {},
                            Limits limits = Limits(), QObject* parent = nullptr);

    ~PictureFetcher() override;

    QCoro::Task<QByteArray> fetch(QString address);
    // Aborts the downloads in flight and lets their callers finish now.
    void shutdown();

private:
    QNetworkAccessManager _manager;
    ApiPins _pins;
    QList<QSslCertificate> _extraCa;
    Limits _limits;
};

} // namespace lms
