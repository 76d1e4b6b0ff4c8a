/*
 * Shows the shared purchases entry as cards and runs the instalment actions: paying by gateway,
 * sending sheba details and extending. Binding connects to the entry, opening then reloads and
 * watches it, and the destructor ends the watch. An action marks its instalment busy, calls the
 * repository, refreshes the list and the methods, and releases the mark at the end; a failure
 * becomes the page error. The awaiting flag spans the trip to the gateway and is cleared by the
 * action itself or once the app is back in front and refreshed.
 */
#include "payments/payments_page_model.h"

#include "api/lms_repository.h"
#include "async_entry.h"
#include "device/external_address.h"
#include "payments/billing_card.h"
#include "providers.h"

#include <QCoroTimer>
#include <QLoggingCategory>
#include <QPointer>

namespace lms {

Q_LOGGING_CATEGORY(lcPayments, "lms.payments")

PaymentsPageModel::PaymentsPageModel(QObject* parent) : QObject(parent) {
    // Under a plain QCoreApplication the cast gives null, and the page does not react to app
    // switching.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        _appState = app->applicationState();
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            const Qt::ApplicationState before = _appState;
            _appState = state;
            // Only a change into Active during a gateway payment counts: Inactive to Active
            // refreshes, a repeated Active does not.
            if (state == Qt::ApplicationActive && before != Qt::ApplicationActive && _awaitingGateway)
                foregroundTask();
        });
    }
}

PaymentsPageModel::PaymentsPageModel(Providers& providers, QObject* parent) : PaymentsPageModel(parent) {
    _bind(&providers);
    _open();
}

PaymentsPageModel::~PaymentsPageModel() {
    // Pairs with the watch made in _open; a page that never opened has none to give back.
    if (_watching && _providers)
        _providers->myPurchasesProvider()->unwatch();
}

void PaymentsPageModel::classBegin() {
    _bind(Providers::of(this));
}

void PaymentsPageModel::componentComplete() {
    _open();
}

void PaymentsPageModel::_bind(Providers* providers) {
    // The first providers stay: binding again would connect the signals twice.
    if (!providers || _providers)
        return;
    _providers = providers;
    _repository = providers->repositoryProvider();
    PurchasesEntry* entry = providers->myPurchasesProvider();
    connect(entry, &AsyncEntryBase::stateChanged, this, &PaymentsPageModel::changed);
    connect(entry, &AsyncEntryBase::valueChanged, this, &PaymentsPageModel::changed);
    connect(entry, &AsyncEntryBase::errorChanged, this, &PaymentsPageModel::changed);
}

void PaymentsPageModel::_open() {
    if (!_providers || _watching)
        return;
    // Marks the visit as opened, so a second call adds no watch that the destructor's single
    // unwatch would leave behind.
    _watching = true;
    // Every visit starts from a fresh list.
    PurchasesEntry* entry = _providers->myPurchasesProvider();
    entry->invalidate();
    entry->watch();
    // Not awaited: a QCoro task runs on by itself, so the list does not wait for the methods.
    _loadMethods();
}

QCoro::Task<> PaymentsPageModel::_loadMethods() {
    QPointer<PaymentsPageModel> self(this);
    try {
        const PublicPaymentMethods methods = co_await _repository->paymentMethods();
        if (self) {
            // Skipped when the request fails, so methods from an earlier load stay in use.
            _methods = methods;
            emit changed();
        }
    } catch (...) {
        // Only the gateway is offered then.
    }
}

const std::optional<QList<PurchaseRecord>>& PaymentsPageModel::purchases() const {
    // The getter returns a reference, so the empty answer needs an object that outlives the call.
    static const std::optional<QList<PurchaseRecord>> none;
    return _providers ? _providers->myPurchasesProvider()->optionalValue() : none;
}

bool PaymentsPageModel::loading() const {
    return _providers && !purchases() && !_providers->myPurchasesProvider()->hasError();
}

QString PaymentsPageModel::errorText() const {
    if (!_providers || purchases())
        return {};
    return _providers->myPurchasesProvider()->errorMessage();
}

bool PaymentsPageModel::empty() const {
    return purchases() && purchases()->isEmpty();
}

QVariantList PaymentsPageModel::cards() const {
    QVariantList out;
    if (!purchases())
        return out;
    for (const PurchaseRecord& p : *purchases())
        out.append(billingCardView(p, _gatewayEnabled(), _shebaEnabled()));
    return out;
}

QString PaymentsPageModel::shebaName() const {
    return _methods ? _methods->shebaName.value_or(QString()).trimmed() : QString();
}

QString PaymentsPageModel::shebaNumber() const {
    return _methods ? _methods->sheba.value_or(QString()) : QString();
}

QVariantList PaymentsPageModel::busyInstallments() const {
    QVariantList out;
    for (qint64 id : _busy)
        out.append(id);
    return out;
}

void PaymentsPageModel::_setBusy(qint64 id, bool busy) {
    if (busy)
        _busy.insert(id);
    else
        _busy.remove(id);
    emit changed();
}

void PaymentsPageModel::_setPageError(const QString& text) {
    if (text == _pageError)
        return;
    _pageError = text;
    emit changed();
}

void PaymentsPageModel::_setAwaiting(bool awaiting) {
    if (awaiting == _awaitingGateway)
        return;
    _awaitingGateway = awaiting;
    emit changed();
}

QCoro::Task<> PaymentsPageModel::refreshTask() {
    if (!_providers)
        co_return;
    QPointer<PaymentsPageModel> self(this);
    PurchasesEntry* entry = _providers->myPurchasesProvider();
    co_await entry->refresh();
    if (!self)
        co_return;
    co_await _loadMethods();
}

QCoro::Task<> PaymentsPageModel::foregroundTask() {
    QPointer<PaymentsPageModel> self(this);
    // The flag stays up during the refresh. A poll already running is not stopped by this and ends
    // on its own terms.
    co_await refreshTask();
    if (self)
        _setAwaiting(false);
}

QCoro::Task<bool> PaymentsPageModel::pollInstallmentPaid(qint64 purchaseId, qint64 installmentId) {
    QPointer<PaymentsPageModel> self(this);
    LmsRepository* repository = _repository;
    // Reads the repository directly, so polling itself does not change the shown list. With
    // _pollAttempts at 3 the waits are _firstPoll, _nextPoll, _nextPoll, and then the answer is
    // false.
    for (int attempt = 0; attempt < _pollAttempts; ++attempt) {
        co_await QCoro::sleepFor(attempt == 0 ? _firstPoll : _nextPoll);
        if (!self)
            co_return false;
        QList<PurchaseRecord> list;
        try {
            list = co_await repository->myPurchases();
        } catch (...) {
            // A failed read costs one attempt but does not end the polling.
            continue;
        }
        if (!self)
            co_return false;
        for (const PurchaseRecord& p : list) {
            if (p.id != purchaseId)
                continue;
            // A purchase paid as a whole settles its instalment too, whatever that one's own
            // status says.
            if (p.status == u"paid")
                co_return true;
            for (const PurchaseInstallment& i : p.installments)
                if (i.id == installmentId && i.status == u"paid")
                    co_return true;
        }
    }
    co_return false;
}

// The purchase an instalment belongs to.
static std::optional<qint64> purchaseOf(const std::optional<QList<PurchaseRecord>>& list, qint64 installmentId) {
    if (!list)
        return std::nullopt;
    // With purchase 7 holding instalments 21 and 22, asking for 22 gives 7 and asking for 30 gives
    // nothing.
    for (const PurchaseRecord& p : *list)
        for (const PurchaseInstallment& i : p.installments)
            if (i.id == installmentId)
                return p.id;
    return std::nullopt;
}

QCoro::Task<> PaymentsPageModel::payInstallmentGatewayTask(qint64 installmentId) {
    // The busy set is shared by the three actions, so one instalment can't be paid and extended at
    // the same time.
    if (!_repository || _busy.contains(installmentId))
        co_return;
    QPointer<PaymentsPageModel> self(this);
    _setBusy(installmentId, true);
    _setPageError({});
    std::exception_ptr failure;
    try {
        const PurchaseStart start = co_await _repository->payInstallment(installmentId);
        if (!self)
            co_return;
        // When payment was skipped or no address came back, the flow goes straight to the refresh.
        if (!start.skippedPayment && !start.paymentUrl.isEmpty()) {
            const QString address = checkedExternalAddress(ExternalAddressKind::PaymentGateway, start.paymentUrl);
            if (address.isEmpty()) {
                qCWarning(lcPayments) << "payment address refused for instalment" << installmentId;
                // Thrown inside the try, so a refused address gets the same cleanup as a failed
                // request.
                throw std::runtime_error("نشانی درگاه پرداخت معتبر نیست.");
            }
            // Raised before the address opens, so the return to the app finds it set.
            _setAwaiting(true);
            _providers->openUrl(address);
            // The purchase the polling watches: the one the instalment is listed under.
            const qint64 purchaseId = purchaseOf(purchases(), installmentId).value_or(start.purchaseId);
            // The result is not used: paid or not, the refreshed list decides what the page shows.
            co_await pollInstallmentPaid(purchaseId, installmentId);
            if (!self)
                co_return;
        }
        co_await refreshTask();
        if (!self)
            co_return;
        _setAwaiting(false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        _setPageError(failureMessage(failure));
        _setAwaiting(false);
    }
    _setBusy(installmentId, false);
}

// request is taken by value and so lives in this coroutine's frame. A lambda coroutine reads its
// captures from that object after suspending, and a reference could be gone by then.
QCoro::Task<> PaymentsPageModel::_runForInstallment(qint64 installmentId, std::function<QCoro::Task<>()> request) {
    if (!_repository || _busy.contains(installmentId))
        co_return;
    QPointer<PaymentsPageModel> self(this);
    _setBusy(installmentId, true);
    _setPageError({});
    std::exception_ptr failure;
    try {
        co_await request();
        if (!self)
            co_return;
        co_await refreshTask();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        _setPageError(failureMessage(failure));
    _setBusy(installmentId, false);
}

QCoro::Task<> PaymentsPageModel::payInstallmentShebaTask(qint64 installmentId, QString details) {
    if (!_repository || _busy.contains(installmentId))
        co_return;
    // Kept until the service took it, so a failed send loses nothing typed.
    _drafts.insert(installmentId, details);
    const QString trimmed = details.trimmed();
    // Measured after trimming: two digits between spaces are refused, yet the draft keeps them as
    // typed.
    if (trimmed.size() < 3) {
        _setPageError(QStringLiteral(
            "اطلاعات واریز باید حداقل ۳ کاراکتر باشد (شماره پیگیری، زمان یا توضیح کوتاه)."));
        co_return;
    }
    LmsRepository* repository = _repository;
    // Longer details are cut, so of 1200 characters the first 1000 are sent.
    const QString info = trimmed.left(1000);
    // Named first: GCC 12 mishandles a temporary built inside a co_await expression.
    QPointer<PaymentsPageModel> self(this);
    std::function<QCoro::Task<>()> request = [repository, installmentId, info, self]() -> QCoro::Task<> {
        co_await repository->submitShebaInstallmentInfo(installmentId, info);
        // Dropped as soon as the service accepts, so a failure in the refresh that follows does
        // not bring the text back.
        if (self)
            self->_drafts.remove(installmentId);
    };
    co_await _runForInstallment(installmentId, std::move(request));
}

QCoro::Task<> PaymentsPageModel::extendInstallmentTask(qint64 installmentId) {
    // May be null here: _runForInstallment checks the repository before it calls request.
    LmsRepository* repository = _repository;
    std::function<QCoro::Task<>()> request = [repository, installmentId]() -> QCoro::Task<> {
        co_await repository->extendInstallment(installmentId);
    };
    co_await _runForInstallment(installmentId, std::move(request));
}

} // namespace lms
