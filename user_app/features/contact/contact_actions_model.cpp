/*
 * Offers the contact texts and addresses of the contact info entry to a page and opens a chosen
 * address. _bind connects the entry's signals to changed and componentComplete starts watching;
 * from QML these run as two steps, from C++ the second constructor runs both. Nothing is copied
 * out of the entry: each getter reads its present value.
 */
#include "contact/contact_actions_model.h"

#include "device/external_address.h"
#include "providers.h"

#include <QLoggingCategory>

namespace lms {

Q_LOGGING_CATEGORY(lcContact, "lms.contact")

ContactActionsModel::ContactActionsModel(QObject* parent) : QObject(parent) {}

ContactActionsModel::ContactActionsModel(Providers& providers, QObject* parent) : QObject(parent) {
    _bind(&providers);
    componentComplete();
}

ContactActionsModel::~ContactActionsModel() {
    // Unwatches just when componentComplete really watched and the container still exists.
    if (_watching && _providers)
        _providers->contactInfoProvider()->unwatch();
}

void ContactActionsModel::classBegin() {
    _bind(Providers::of(this));
}

void ContactActionsModel::_bind(Providers* providers) {
    // A second call would connect the signals again and emit changed twice.
    if (!providers || _providers)
        return;
    _providers = providers;
    ContactInfoEntry* entry = providers->contactInfoProvider();
    connect(entry, &AsyncEntryBase::stateChanged, this, &ContactActionsModel::changed);
    connect(entry, &AsyncEntryBase::valueChanged, this, &ContactActionsModel::changed);
    connect(entry, &AsyncEntryBase::errorChanged, this, &ContactActionsModel::changed);
}

void ContactActionsModel::componentComplete() {
    if (!_providers || _watching)
        return;
    _watching = true;
    _providers->contactInfoProvider()->watch();
}

bool ContactActionsModel::loading() const {
    // Loading is what remains when the entry has neither a value nor an error; without a container
    // it is false.
    return _providers && !_providers->contactInfoProvider()->hasValue() &&
           !_providers->contactInfoProvider()->hasError();
}

bool ContactActionsModel::loaded() const {
    return _providers && _providers->contactInfoProvider()->hasValue();
}

QString ContactActionsModel::errorText() const {
    // An error is hidden while there is a value to show.
    return _providers && !loaded() ? _providers->contactInfoProvider()->errorMessage() : QString();
}

ContactInfo ContactActionsModel::_info() const {
    // Before a value arrives an empty ContactInfo stands in, so the callers need no check of their
    // own.
    if (!loaded())
        return {};
    return _providers->contactInfoProvider()->value();
}

QString ContactActionsModel::blurb() const {
    return _info().blurb.value_or(QString()).trimmed();
}

QString ContactActionsModel::addressFor(Action action) const {
    const ContactInfo info = _info();
    switch (action) {
    case Telegram:
        return checkedExternalAddress(ExternalAddressKind::Telegram, info.telegramAddress());
    case Whatsapp:
        return checkedExternalAddress(ExternalAddressKind::Whatsapp, info.whatsappAddress());
    case Phone:
        return checkedExternalAddress(ExternalAddressKind::Phone, info.phoneAddress());
    }
    return {};
}

void ContactActionsModel::open(Action action) {
    const QString address = addressFor(action);
    // An empty address means there is nothing to open; the log names the action, not the address.
    if (address.isEmpty()) {
        qCWarning(lcContact) << "contact address not opened for action" << action;
        return;
    }
    if (_providers)
        _providers->openUrl(address);
}

} // namespace lms
