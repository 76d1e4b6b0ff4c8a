/*
 * Passes page pushes and pops on as signals and stores only the depth the host reports back, so
 * push and pop do not change depth themselves.
 */
#include "full_pages.h"

#include "providers.h"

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

FullPages* FullPages::create(QQmlEngine*, QJSEngine* engine) {
    return exposeToQml(Providers::require(engine).fullPagesProvider());
}

} // namespace lms
