/*
 * Trims a text and cuts it at the first grapheme boundary, so an emoji with a skin tone stays
 * whole.
 */
#include "text_tools.h"

#include <QTextBoundaryFinder>

namespace lms {

QString firstGrapheme(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? trimmed.left(end) : trimmed.left(1);
}

} // namespace lms
