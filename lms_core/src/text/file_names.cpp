/*
 * Shortens a file name to a limit counted in UTF-8 bytes, cutting the stem and keeping the
 * extension where it fits.
 */
#include "text/file_names.h"

namespace lms {

namespace {

qsizetype utf8Size(QStringView text) {
    return text.toUtf8().size();
}

// The longest start of `text` within `maxBytes`, not splitting a surrogate pair.
QString fittingStart(QStringView text, qsizetype maxBytes) {
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is taken or left whole.
        const qsizetype step = text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const qsizetype more = utf8Size(text.mid(end, step));
        if (bytes + more > maxBytes)
            break;
        bytes += more;
        end += step;
    }
    return text.left(end).toString();
}

} // namespace

QString fitFileName(const QString& name, int maxBytes) {
    if (utf8Size(name) <= maxBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts no extension. For "abcdef.txt" and 8 bytes, ".txt" takes 4 and the
    // result is "abcd.txt".
    const QStringView extension = dot > 0 ? QStringView(name).mid(dot) : QStringView();
    const qsizetype room = maxBytes - utf8Size(extension);
    // No room for a stem, so the name is cut plainly.
    if (extension.isEmpty() || room < 1)
        return fittingStart(name, maxBytes);
    return fittingStart(QStringView(name).left(dot), room) + extension.toString();
}

} // namespace lms
