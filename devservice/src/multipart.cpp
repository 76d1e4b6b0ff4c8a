/*
 * Splits a multipart/form-data body into named parts and builds the text that is signed for such a
 * form. The parser takes the boundary from the Content-Type, then walks from delimiter to
 * delimiter, reading the headers and data of one part per round. It marks the form valid when it
 * reaches the closing delimiter; a body that breaks off earlier returns the parts read so far with
 * valid still false. Lookups and the signing text work on the parsed parts and do not test that
 * flag themselves.
 */
#include "multipart.h"

#include <QRegularExpression>

#include <algorithm>

namespace lms::dev {

namespace {

QByteArray boundaryOf(const QByteArray& contentType) {
    // Group 2 holds a quoted boundary and group 3 a bare one, which ends at a semicolon or space.
    static const QRegularExpression re(QStringLiteral("boundary=(\"([^\"]+)\"|([^;\\s]+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(contentType));
    if (!m.hasMatch())
        return {};
    return (m.captured(2).isEmpty() ? m.captured(3) : m.captured(2)).toLatin1();
}

// Returns a null string when the parameter is absent and an empty, non-null one when it is present
// without a value. FormPart::isFile() depends on this: filename="" still makes a file part. The
// leading (?:^|;) keeps a search for name from matching inside filename.
QString dispositionParam(const QByteArray& disposition, const char* key) {
    const QRegularExpression re(
        QStringLiteral("(?:^|;)\\s*%1=(\"([^\"]*)\"|([^;]*))").arg(QLatin1String(key)),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromUtf8(disposition));
    if (!m.hasMatch())
        return QString();
    const QString v = m.captured(1).startsWith('"') ? m.captured(2) : m.captured(3).trimmed();
    return v.isNull() ? QString("") : v;
}

} // namespace

bool isMultipart(const QByteArray& contentType) {
    return contentType.trimmed().toLower().startsWith("multipart/form-data");
}

MultipartForm parseMultipart(const QByteArray& contentType, const QByteArray& body) {
    MultipartForm form;
    const QByteArray boundary = boundaryOf(contentType);
    if (boundary.isEmpty())
        return form;
    const QByteArray delimiter = "--" + boundary;
    // Whatever stands before the first delimiter is skipped.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return form;
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") {
            form.valid = true;
            return form;
        }
        if (body.mid(pos, 2) != "\r\n")
            return form;
        pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            return form;
        FormPart part;
        // Splitting at the line feed leaves a carriage return on the line, which trimmed()
        // removes.
        for (const QByteArray& line : body.mid(pos, headerEnd - pos).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = dispositionParam(value, "name");
                const QString file = dispositionParam(value, "filename");
                if (!file.isNull())
                    part.fileName = file;
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype dataStart = headerEnd + 4;
        // The line break before a delimiter belongs to the delimiter, so it is not part of the
        // data. A part without data has next equal to dataStart.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0)
            return form;
        part.data = body.mid(dataStart, next - dataStart);
        form.parts.append(part);
        // Steps over the line break, so that pos stands on the delimiter as the top of the loop
        // expects.
        pos = next + 2;
    }
}

// The first part wins when a name is repeated. The pointer leads into parts and must not outlive
// the form or a change to the list.
const FormPart* MultipartForm::part(const QString& name) const {
    for (const FormPart& p : parts)
        if (p.name == name)
            return &p;
    return nullptr;
}

// A file part gives a null string, just as a missing field does.
QString MultipartForm::field(const QString& name) const {
    const FormPart* p = part(name);
    return p && !p->isFile() ? QString::fromUtf8(p->data) : QString();
}

QByteArray MultipartForm::signingText() const {
    QStringList items;
    for (const FormPart& p : parts) {
        if (p.isFile())
            items.append(QStringLiteral("file:%1:%2").arg(p.name).arg(p.data.size()));
        else
            items.append(p.name + '=' + QString::fromUtf8(p.data));
    }
    // Ascending UTF-16 code-unit order, as the client sorts.
    std::sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
        return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
    });
    // A field a with value 1 and a file doc of 12 bytes give a=1&file:doc:12.
    return items.join('&').toUtf8();
}

} // namespace lms::dev
