#include "full_pages.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace lms {

FullPages::FullPages(QObject* parent) : QObject(parent) {}

void FullPages::push(const QString& pageName, const QVariantMap& properties) {
    emit pushRequested(pageName, properties);
}

void FullPages::pop() {
    emit popRequested();
}

void FullPages::setDepth(int depth) {
    if (_depth == depth)
        return;
    _depth = depth;
    emit depthChanged();
}

FullPages* FullPages::instance() {
    // Lives as long as the application; QML never owns it.
    static FullPages* pages = [] {
        auto* created = new FullPages(QCoreApplication::instance());
        QJSEngine::setObjectOwnership(created, QJSEngine::CppOwnership);
        return created;
    }();
    return pages;
}

FullPages* FullPages::create(QQmlEngine*, QJSEngine*) {
    return instance();
}

} // namespace lms
