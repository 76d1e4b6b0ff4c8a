#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lms {

// One glyph of the app's icon set (lms_ui/assets/icons), tinted with a flat colour.
// The outlined form is the default; `filled` picks the filled one.
class LmsIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool filled READ filled WRITE setFilled NOTIFY filledChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY nameChanged)

public:
    explicit LmsIcon(QQuickItem* parent = nullptr);

    QString name() const { return _name; }
    void setName(const QString& name);
    bool filled() const { return _filled; }
    void setFilled(bool filled);
    QColor color() const { return _color; }
    void setColor(const QColor& color);
    qreal size() const { return _size; }
    void setSize(qreal size);
    bool valid() const;

    void paint(QPainter* painter) override;

    // Resource path of an icon, or an empty string when the set has no such icon.
    static QString resourcePath(const QString& name, bool filled);

signals:
    void nameChanged();
    void filledChanged();
    void colorChanged();
    void sizeChanged();

private:
    void _invalidate();

    QString _name;
    bool _filled = false;
    QColor _color = QColor(0x1C, 0x1D, 0x21);
    qreal _size = 24;
    QImage _cache;
};

} // namespace lms
