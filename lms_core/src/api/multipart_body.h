#pragma once

#include "api/api_request.h"

#include <QByteArray>

#include <utility>

namespace lms {

// A form's content type (with its random boundary) and its body, as sent.
std::pair<QByteArray, QByteArray> multipartBody(const MultipartForm& form);

} // namespace lms
