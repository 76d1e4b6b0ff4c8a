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
// fail. Only https addresses are fetched: the service is reached over TLS, and
// a picture over plain http would tell the network what the student views.
// An error status ends the transfer when its head arrives (its body is never
// read). Throws lms::Failure ("HTTP <status>", "empty body", "too large",
// "not an https address", or the network error).
struct PictureLimits {
    std::chrono::milliseconds connect{20000};
    std::chrono::milliseconds transfer{30000};
    qint64 maxBytes = 10LL * 1024 * 1024;
    // Plain-http test servers on this machine.
    bool allowPlainHttp = false;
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
