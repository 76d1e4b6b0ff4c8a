/*
 * Shows one ticket stream at a time, the one for the current filter, and reshapes its list for
 * QML. The streams belong to the shared family in Providers; this model only holds a watch on one,
 * which _watchFilter() moves when the filter changes and the destructor releases. State and error
 * text are read straight from the stream, so its changed signal is simply passed on.
 */
#include "support/support_page_model.h"

#include "providers.h"
#include "support/ticket_lists.h"

#include <QVariantMap>

namespace lms {

SupportPageModel::SupportPageModel(QObject* parent) : QObject(parent) {}

SupportPageModel::SupportPageModel(Providers& providers, QObject* parent) : QObject(parent) {
    _bind(&providers);
    componentComplete();
}

SupportPageModel::~SupportPageModel() {
    _unwatch();
}

void SupportPageModel::classBegin() {
    _bind(Providers::of(this));
}

void SupportPageModel::componentComplete() {
    // Until now setFilter() only stores the name. A page that sets "closed" in QML therefore
    // starts the "closed" stream alone, not "active" first.
    _open = true;
    _watchFilter();
}

void SupportPageModel::_bind(Providers* providers) {
    if (!providers || _providers)
        return;
    _providers = providers;
}

void SupportPageModel::setFilter(const QString& filter) {
    if (filter == _filter)
        return;
    static const QStringList known = {QStringLiteral("active"), QStringLiteral("closed"),
                                      QStringLiteral("archived"), QStringLiteral("all")};
    // An unknown name is dropped here, since the family would create a stream for whatever string
    // it is asked for.
    if (!known.contains(filter))
        return;
    _filter = filter;
    emit filterChanged();
    _watchFilter();
}

void SupportPageModel::_unwatch() {
    if (_stream) {
        // Disconnected first because unwatch() by the last watcher emits changed, which would make
        // the page redraw from a list just dropped.
        disconnect(_stream, nullptr, this, nullptr);
        _stream->unwatch();
    }
    _stream = nullptr;
}

void SupportPageModel::_watchFilter() {
    if (!_providers || !_open)
        return;
    _unwatch();
    _stream = _providers->studentTicketsProvider()->entry(_filter);
    connect(_stream, &TicketListStream::changed, this, &SupportPageModel::changed);
    _stream->watch();
    // A stream that another page already keeps running emits nothing on watch(), so QML is told
    // here to read the new stream's state.
    emit changed();
}

bool SupportPageModel::loading() const {
    return _stream && _stream->loading();
}

QString SupportPageModel::errorText() const {
    return _stream ? _stream->errorText() : QString();
}

bool SupportPageModel::empty() const {
    // True only for a list that has loaded with no tickets; while loading or after a failure there
    // is no value.
    return _stream && _stream->value() && _stream->value()->isEmpty();
}

QVariantList SupportPageModel::tickets() const {
    QVariantList out;
    if (!_stream || !_stream->value())
        return out;
    for (const SupportTicket& t : *_stream->value()) {
        out.append(QVariantMap{{QStringLiteral("id"), t.id},
                               {QStringLiteral("subject"), t.subject},
                               {QStringLiteral("unread"), t.isUnread},
                               {QStringLiteral("subtitle"), t.cardSubtitle()},
                               {QStringLiteral("statusLabel"), t.statusLabel()},
                               {QStringLiteral("statusColor"), t.statusColor()}});
    }
    return out;
}

} // namespace lms
