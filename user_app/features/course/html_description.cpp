/*
 * Draws a description through a QTextDocument. A new text or font rebuilds the document and then
 * lays it out, a new width only lays it out again, and a new colour only repaints.
 */
#include "course/html_description.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>

namespace lms {

// A "<" has to be followed directly by a letter and later by a ">". "<p>" and "<br/>" match; "a <
// b" and a lone "</p>" do not.
bool looksLikeHtml(const QString& text) {
    static const QRegularExpression tag(QStringLiteral("<[a-zA-Z][^>]*>"));
    return tag.match(text).hasMatch();
}

// The base class is not called, because it would try to read the name as a local file. An invalid
// QVariant means the resource is unavailable, and the counter records each request.
QVariant OfflineTextDocument::loadResource(int, const QUrl&) {
    ++_resourceRequests;
    return QVariant();
}

HtmlDescriptionItem::HtmlDescriptionItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    _font.setFamily(QStringLiteral("Vazirmatn"));
    _font.setPixelSize(14);
    _doc.setDocumentMargin(0);
    setAntialiasing(true);
}

void HtmlDescriptionItem::setText(const QString& text) {
    if (text == _text)
        return;
    _text = text;
    _rebuild();
    emit textChanged();
}

// The colour is handed over in paint, so the document needs no rebuild.
void HtmlDescriptionItem::setColor(const QColor& color) {
    if (color == _color)
        return;
    _color = color;
    update();
    emit colorChanged();
}

void HtmlDescriptionItem::setFont(const QFont& font) {
    if (font == _font)
        return;
    _font = font;
    _rebuild();
    emit fontChanged();
}

// The order matters: the default font and style sheet have to be set before setHtml, since a later
// style sheet does not touch content already imported.
void HtmlDescriptionItem::_rebuild() {
    const QString body = _text.trimmed();
    _doc.clear();
    _doc.setDefaultFont(_font);
    // pixelSize() is -1 for a font sized in points, so QFontInfo supplies the real size. At 14
    // pixels the margins come to 7.7, 16.8 and 3.5.
    const qreal em = _font.pixelSize() > 0 ? _font.pixelSize() : QFontInfo(_font).pixelSize();
    // Element margins in the font's em, written in pixels for the HTML importer.
    _doc.setDefaultStyleSheet(QStringLiteral("p { margin: 0px 0px %1px 0px; }"
                                             "ul, ol { margin: 0px 0px %1px %2px; padding: 0px; }"
                                             "li { margin: 0px 0px %3px 0px; }")
                                  .arg(0.55 * em)
                                  .arg(1.2 * em)
                                  .arg(0.25 * em));
    QTextOption option = _doc.defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _doc.setDefaultTextOption(option);
    if (body.isEmpty())
        _doc.setPlainText(QString());
    else if (looksLikeHtml(body))
        _doc.setHtml(body);
    else
        _doc.setPlainText(body);
    // Every block right to left with the 1.55 line height.
    QTextCursor cursor(&_doc);
    // Runs after the content is set, because setting it creates new blocks. Each format starts
    // from the block's own, which keeps the margins and list settings from the HTML.
    for (QTextBlock b = _doc.begin(); b.isValid(); b = b.next()) {
        cursor.setPosition(b.position());
        QTextBlockFormat format = b.blockFormat();
        format.setLayoutDirection(Qt::RightToLeft);
        format.setLineHeight(155, QTextBlockFormat::ProportionalHeight);
        cursor.setBlockFormat(format);
    }
    _relayout();
}

// Before the item has a width, the text is measured without a new wrap width. Heights are rounded
// up so that a fraction of the last line is not cut off.
void HtmlDescriptionItem::_relayout() {
    if (width() > 0)
        _doc.setTextWidth(width());
    const bool blank = _text.trimmed().isEmpty();
    setImplicitHeight(blank ? 0 : std::ceil(_doc.size().height()));
    // Offered only while no implicit width is set, so later layouts at other widths do not change
    // it.
    if (!blank && implicitWidth() <= 0)
        setImplicitWidth(std::ceil(_doc.idealWidth()));
    update();
}

void HtmlDescriptionItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // _relayout changes the implicit height, which can resize the item; reacting to width alone
    // keeps that from starting another layout.
    if (newGeometry.width() != oldGeometry.width())
        _relayout();
}

void HtmlDescriptionItem::paint(QPainter* painter) {
    if (_text.trimmed().isEmpty())
        return;
    QAbstractTextDocumentLayout::PaintContext context;
    // Applies to text for which the HTML sets no colour of its own.
    context.palette.setColor(QPalette::Text, _color);
    context.clip = QRectF(0, 0, width(), height());
    _doc.documentLayout()->draw(painter, context);
}

} // namespace lms
