#pragma once

#include <QString>

namespace lms {

// What an address handed to the system's URL handler is for. The service
// supplies these addresses, so each kind opens only the schemes and hosts it
// needs; anything else is dropped instead of reaching another handler
// (file:, custom schemes, a look-alike host).
enum class ExternalAddressKind { PaymentGateway, Telegram, Whatsapp, Phone, Meeting, MicrophoneSettings };

// The address as it is handed to the system, or "" when it must not be opened.
QString checkedExternalAddress(ExternalAddressKind kind, const QString& address);

} // namespace lms
