// libFuzzer target: the checks on addresses handed to the system. The first
// byte picks the kind, the rest is the address. An address that passes is the
// input, trimmed, and read the way the opener reads it (QUrl's tolerant
// parse), it still names an allowed scheme and host, with no user part: no
// text may pass the strict check and open somewhere else.
#include "device/external_address.h"

#include <QUrl>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

bool isPhoneText(const QString& number) {
    if (number.isEmpty() || number.size() > 32)
        return false;
    bool digit = false;
    for (const QChar c : number) {
        if (c.isDigit() && c.unicode() < 128)
            digit = true;
        else if (!QStringLiteral("+-() ").contains(c))
            return false;
    }
    return digit;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const auto kind = lms::ExternalAddressKind(data[0] % 6);
    const QString address = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString checked = lms::checkedExternalAddress(kind, address);
    if (checked.isEmpty())
        return 0;
    check(checked == address.trimmed());

    using Kind = lms::ExternalAddressKind;
    if (kind == Kind::MicrophoneSettings) {
        check(checked == QLatin1String("ms-settings:privacy-microphone") ||
              checked == QLatin1String(
                             "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"));
        return 0;
    }
    const QUrl opened(checked); // as the opener makes it
    if (kind == Kind::Phone) {
        check(opened.scheme().compare(QLatin1String("tel"), Qt::CaseInsensitive) == 0);
        check(isPhoneText(checked.mid(4)));
        return 0;
    }
    check(opened.isValid() && opened.userInfo().isEmpty() && !opened.host().isEmpty());
    check(opened.host() == QUrl(checked, QUrl::StrictMode).host());
    const QString scheme = opened.scheme().toLower();
    check(scheme == QLatin1String("https") || (kind == Kind::Meeting && scheme == QLatin1String("http")));
    const QString host = opened.host().toLower();
    if (kind == Kind::Telegram)
        check(host == QLatin1String("t.me") || host == QLatin1String("telegram.me") ||
              host == QLatin1String("www.telegram.me"));
    if (kind == Kind::Whatsapp)
        check(host == QLatin1String("wa.me") || host == QLatin1String("api.whatsapp.com") ||
              host == QLatin1String("whatsapp.com") || host == QLatin1String("www.whatsapp.com"));
    return 0;
}
