/*
 * Decides whether an address may go to the system's URL handler. The address is trimmed first,
 * then its kind selects the check: an exact match for settings pages, a character check for
 * telephone numbers, a strictly parsed URL for the web kinds. An accepted address comes back as
 * the trimmed text, not rebuilt from the parsed URL; a refused one comes back empty.
 */
#include "device/external_address.h"

#include <QStringList>
#include <QUrl>

namespace lms {

namespace {

bool hostIn(const QUrl& url, std::initializer_list<const char*> hosts) {
    const QString host = url.host().toLower();
    // The whole host must match, so a longer name that merely contains a listed one fails.
    for (const char* h : hosts)
        if (host == QLatin1String(h))
            return true;
    return false;
}

bool isWebAddress(const QUrl& url, bool allowPlainHttp) {
    // User info is refused because text before an "@" can pose as the host while the real one
    // follows it.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (allowPlainHttp && scheme == QLatin1String("http"));
}

// A telephone number: digits with the usual separators, nothing that a
// handler could read as parameters.
bool isPhoneNumber(const QString& number) {
    // The limit counts separators as well as digits.
    if (number.isEmpty() || number.size() > 32)
        return false;
    int digits = 0;
    for (const QChar c : number) {
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c != u'+' && c != u'-' && c != u' ' && c != u'(' && c != u')')
            return false;
    }
    return digits > 0;
}

} // namespace

QString checkedExternalAddress(ExternalAddressKind kind, const QString& address) {
    const QString text = address.trimmed();
    if (text.isEmpty())
        return {};
    if (kind == ExternalAddressKind::MicrophoneSettings) {
        // Only the systems' own microphone privacy pages.
        static const QStringList pages = {
            QStringLiteral("ms-settings:privacy-microphone"),
            QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone")};
        return pages.contains(text) ? text : QString();
    }
    if (kind == ExternalAddressKind::Phone) {
        if (!text.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
            return {};
        // mid(4) skips "tel:". "tel:+1 (20) 3" passes, while "tel:12;ext=3" fails at the
        // semicolon.
        return isPhoneNumber(text.mid(4)) ? text : QString();
    }
    const QUrl url(text, QUrl::StrictMode);
    switch (kind) {
    case ExternalAddressKind::PaymentGateway:
        return isWebAddress(url, false) ? text : QString();
    case ExternalAddressKind::Telegram:
        return isWebAddress(url, false) && hostIn(url, {"t.me", "telegram.me", "www.telegram.me"}) ? text
                                                                                                   : QString();
    case ExternalAddressKind::Whatsapp:
        return isWebAddress(url, false) && hostIn(url, {"wa.me", "api.whatsapp.com", "whatsapp.com", "www.whatsapp.com"})
                   ? text
                   : QString();
    case ExternalAddressKind::Meeting:
        return isWebAddress(url, true) ? text : QString();
    // Both kinds have returned above; they are listed so the switch names every kind.
    case ExternalAddressKind::Phone:
    case ExternalAddressKind::MicrophoneSettings:
        break;
    }
    return {};
}

} // namespace lms
