#pragma once

#include <QByteArray>
#include <QString>

namespace lms::dev {

// A small multi-page PDF 1.4 document (A4 pages, standard Helvetica, ASCII
// text): a coloured heading band, the page number in large type, a few lines
// of body text and a tinted panel whose colour changes from page to page, so
// that scrolling through it shows which page is which.
QByteArray writeDemoPdf(const QString& heading, int pages);

} // namespace lms::dev
