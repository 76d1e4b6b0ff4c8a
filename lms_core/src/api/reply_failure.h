#pragma once

#include "api/api_error.h"

class QNetworkReply;

namespace lms {

// The failure of a reply of Qt's network client (a PDF download, a lesson's
// range) that brought no HTTP answer, in the service client's kinds, so that
// ApiClient::messageFrom gives its sentence: a certificate the pins refused
// or a failed handshake is a rejected certificate, a transfer that stopped
// moving a time-out, anything else the network. Qt's own text ("Operation
// canceled") is only the cause, for the log.
ApiError replyFailure(const QNetworkReply* reply, ApiRequest request);

} // namespace lms
