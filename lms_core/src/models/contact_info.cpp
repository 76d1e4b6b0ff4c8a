/*
 * Decodes the support contacts and derives button labels and openable addresses from them. Each
 * field is optional, and the has, label and address methods share one test, filled, so that an
 * empty text means the same as a missing one. For the two messengers a ready address from the
 * service is preferred, and one is built from the id or phone number only when it is absent.
 */
#include "models/contact_info.h"

#include "text/bidi_isolate.h"

namespace lms {

namespace {

bool filled(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

} // namespace

ContactInfo ContactInfo::decode(const Json& j) {
    json::requireObject(j, "contact details");
    ContactInfo c;
    c.telegramId = json::optionalText(j, "telegram_id");
    c.telegramUrl = json::optionalText(j, "telegram_url");
    c.whatsappPhone = json::optionalText(j, "whatsapp_phone");
    c.whatsappUrl = json::optionalText(j, "whatsapp_url");
    c.phone = json::optionalText(j, "phone");
    c.blurb = json::optionalText(j, "blurb");
    return c;
}

std::optional<ContactInfo> ContactInfo::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

bool ContactInfo::hasTelegram() const {
    // Either field is enough, matching the two sources that telegramAddress can use.
    return filled(telegramUrl) || filled(telegramId);
}

bool ContactInfo::hasWhatsapp() const {
    return filled(whatsappUrl) || filled(whatsappPhone);
}

bool ContactInfo::hasPhone() const {
    return filled(phone);
}

QString ContactInfo::telegramLabel() const {
    QString label = QStringLiteral("تلگرام");
    if (filled(telegramId))
        label += QStringLiteral(" (") + ltrIsolate(*telegramId) + u')';
    return label;
}

QString ContactInfo::whatsappLabel() const {
    QString label = QStringLiteral("واتساپ");
    if (filled(whatsappPhone))
        label += QStringLiteral(" (") + ltrIsolate(*whatsappPhone) + u')';
    return label;
}

QString ContactInfo::phoneLabel() const {
    // Without a phone the label ends after the colon, so hasPhone should be asked first.
    return QStringLiteral("تلفن: ") + ltrIsolate(phone.value_or(QString()));
}

QString ContactInfo::telegramAddress() const {
    if (filled(telegramUrl))
        return *telegramUrl;
    if (!filled(telegramId))
        return {};
    QString handle = *telegramId;
    // "@support" is appended as "support". An id that is only "@" leaves nothing to append and
    // gives an empty address.
    const qsizetype at = handle.indexOf(u'@');
    if (at >= 0)
        handle.remove(at, 1);
    return handle.isEmpty() ? QString() : QStringLiteral("https://t.me/") + handle;
}

QString ContactInfo::whatsappAddress() const {
    if (filled(whatsappUrl))
        return *whatsappUrl;
    if (!filled(whatsappPhone))
        return {};
    QString digits;
    for (const QChar c : *whatsappPhone) {
        // Only ASCII digits go into the address: "+12 (34) 5" becomes "12345". If none are left,
        // the result is empty rather than a bare prefix.
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits.isEmpty() ? QString() : QStringLiteral("https://wa.me/") + digits;
}

QString ContactInfo::phoneAddress() const {
    // Unlike the WhatsApp number, the phone text is used exactly as it was sent.
    return filled(phone) ? QStringLiteral("tel:") + *phone : QString();
}

} // namespace lms
