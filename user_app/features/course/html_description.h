#pragma once

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QString>
#include <QTextDocument>
#include <QtQml/qqmlregistration.h>

namespace lms {

// True when the text holds something shaped like an opening HTML tag.
bool looksLikeHtml(const QString& text);

// A text document that never loads anything a description points at
// (pictures, style sheets): descriptions come from the service and must not
// make the client fetch addresses.
class OfflineTextDocument : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;
    int resourceRequests() const { return _resourceRequests; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    int _resourceRequests = 0;
};

// A course, chapter or lesson description: HTML when it looks like HTML,
// plain text otherwise; right to left, line height 1.55. Its implicit height
// follows the laid-out text at the item's width; a blank text draws nothing.
class HtmlDescriptionItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(HtmlDescription)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(bool isHtml READ isHtml NOTIFY textChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY textChanged)

public:
    explicit HtmlDescriptionItem(QQuickItem* parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString& text);
    QColor color() const { return _color; }
    void setColor(const QColor& color);
    QFont font() const { return _font; }
    void setFont(const QFont& font);
    bool isHtml() const { return looksLikeHtml(_text.trimmed()); }
    bool empty() const { return _text.trimmed().isEmpty(); }

    const OfflineTextDocument& document() const { return _doc; }
    void paint(QPainter* painter) override;

signals:
    void textChanged();
    void colorChanged();
    void fontChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void _rebuild();
    void _relayout();

    QString _text;
    QColor _color = QColor(0x6B, 0x72, 0x80);
    QFont _font;
    OfflineTextDocument _doc;
};

} // namespace lms
