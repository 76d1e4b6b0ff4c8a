#pragma once

// Pages made from QML text in a test's engine, and items found in them by name.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

namespace lms::test {

// `imports` names feature folders ("catalog", "course"); their pages are no module types.
inline std::unique_ptr<QQuickItem> createPage(QQmlEngine& engine, const QByteArrayList& imports,
                                              const QByteArray& body, QSizeF size = {984, 700}) {
    QByteArray source = "import QtQuick\nimport Varnel.App\n";
    for (const QByteArray& folder : imports)
        source += "import \"qrc:/Varnel/App/" + folder + "\"\n";
    QQmlComponent component(&engine);
    component.setData(source + body, QUrl(QStringLiteral("qrc:/page.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning() << component.errors();
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (item) {
        item->setSize(size);
        object.release();
    }
    return std::unique_ptr<QQuickItem>(item);
}

inline QQuickItem* findNamed(QQuickItem* root, const QString& name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findNamed(child, name))
            return found;
    return nullptr;
}

} // namespace lms::test
