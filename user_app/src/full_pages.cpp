#include "full_pages.h"

#include "providers.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace lms {

FullPages::FullPages(QObject* parent) : QObject(parent) {}

void FullPages::push(const QString& pageName, const QVariantMap& properties) {
    // The window makes its host on this signal, in time for the push.
    if (!_hostReady)
        emit hostNeeded();
    emit pushRequested(pageName, properties);
}

void FullPages::pop() {
    emit popRequested();
}

void FullPages::hostReady() {
    _hostReady = true;
}

void FullPages::hostGone() {
    _hostReady = false;
    setDepth(0);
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
