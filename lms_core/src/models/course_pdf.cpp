/*
 * Reads a course PDF record and its download link from JSON, and derives a file name from the
 * title. Both fromJson functions run the matching decode and turn its exception into an empty
 * result.
 */
#include "models/course_pdf.h"

#include <QRegularExpression>

namespace lms {

CoursePdfDoc CoursePdfDoc::decode(const Json& j) {
    json::requireObject(j, "course PDF");
    CoursePdfDoc d;
    // Lenient, unlike the title: a missing or unreadable id becomes 0 instead of failing the
    // record.
    d.id = jsonInt(json::member(j, "id"));
    d.title = json::text(j, "title", QStringLiteral("PDF"));
    const Json* isProtected = json::member(j, "is_protected");
    d.isProtected = isProtected && isProtected->is_boolean() && isProtected->get<bool>();
    return d;
}

std::optional<CoursePdfDoc> CoursePdfDoc::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

QString CoursePdfDoc::downloadFileName() const {
    const auto kept = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
               u == u'_' || u == u'-' || (u >= 0x0600 && u <= 0x06FF);
    };
    QString name;
    name.reserve(title.size() + 4);
    // True while the last character written is a replacement. "Week 1: Intro" becomes
    // "Week_1_Intro", because the colon and the space after it share one underscore.
    bool inRun = false;
    for (const QChar c : title) {
        if (kept(c)) {
            name.append(c);
            inRun = false;
        } else if (!inRun) {
            name.append(u'_');
            inRun = true;
        }
    }
    // An empty title would make a hidden ".pdf"; Windows reserves a few device names.
    if (name.isEmpty())
        name = QStringLiteral("PDF");
    // Anchored at both ends, so "con" turns into "_con.pdf" while "console" is kept. Being static,
    // the pattern is built once.
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (reserved.match(name).hasMatch())
        name.prepend(u'_');
    return name + QStringLiteral(".pdf");
}

PdfDownloadLink PdfDownloadLink::decode(const Json& j) {
    json::requireObject(j, "download link");
    PdfDownloadLink l;
    l.url = json::text(j, "url");
    // The value is dropped; the call only makes a token that is neither text nor null throw.
    json::optionalText(j, "token");
    return l;
}

std::optional<PdfDownloadLink> PdfDownloadLink::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

} // namespace lms
