/*
 * Runs the purchase of the page's course, by gateway or by Sheba transfer, and derives the
 * displayed prices from the quote, the course and the chosen plan. The preview, payment,
 * reservation and transfer-detail coroutines share _busy, so one of them runs at a time; the
 * foreground check stands outside that lock. After a repository request a task checks that this
 * object still exists before it writes members or the page's status. Paid results meet in
 * afterPaidSuccess, which reloads the page. bind must come first: without a repository the tasks
 * return at once.
 */
#include "course/course_checkout.h"

#include "api/lms_repository.h"
#include "course/checkout_texts.h"
#include "course/course_detail_model.h"
#include "course/course_outline.h"
#include "device/external_address.h"
#include "providers.h"
#include "text/bidi_isolate.h"
#include "text/toman_format.h"

#include <QCoroTimer>
#include <QLoggingCategory>

namespace lms {

Q_LOGGING_CATEGORY(lcCheckout, "lms.checkout")

namespace {

const QString kAwaitingConfirmation = QStringLiteral("در انتظار تأیید پرداخت…");
const QString kAwaitingPayment = QStringLiteral("در انتظار پرداخت");
const QString kPaymentFailed = QStringLiteral("پرداخت ناموفق");
const QString kPaid = QStringLiteral("پرداخت‌شده");

} // namespace

// The match is exact. Unknown or empty text counts as Undecided, so polling goes on instead of
// reporting a failure.
CourseCheckout::PaymentOutcome CourseCheckout::outcomeOf(const QString& status) {
    if (status == QLatin1String("paid"))
        return PaymentOutcome::Paid;
    if (status == QLatin1String("partial"))
        return PaymentOutcome::Partial;
    if (status == QLatin1String("failed"))
        return PaymentOutcome::Failed;
    return PaymentOutcome::Undecided;
}

CourseCheckout::CourseCheckout(CourseDetailModel& page, QObject* parent) : QObject(parent), _page(page) {}

void CourseCheckout::bind(Providers* providers) {
    _providers = providers;
    // Both pointers are set or cleared together, so a task that found a repository can use
    // _providers without its own check.
    _repository = providers ? providers->repositoryProvider() : nullptr;
}

void CourseCheckout::setCouponText(const QString& text) {
    // Cut before comparing, so a longer paste with the same first 64 characters emits nothing.
    const QString held = text.left(kCouponMaxLength);
    if (held == _couponText)
        return;
    _couponText = held;
    emit couponTextChanged();
}

void CourseCheckout::setTransferDetails(const QString& text) {
    const QString held = text.left(kTransferDetailsMaxLength);
    if (held == _transferDetails)
        return;
    _transferDetails = held;
    emit transferDetailsChanged();
}

qint64 CourseCheckout::payable() const {
    // A quote marked invalid is ignored and the course price applies; with no course loaded the
    // amount is 0.
    if (quoteValid())
        return _quote->payableToman;
    return _page.course() ? _page.course()->priceToman : 0;
}

QString CourseCheckout::originalPriceLabel() const {
    return quoteValid() ? TomanFormat::labeled(_quote->originalAmountToman) : QString();
}

QString CourseCheckout::payableLabel() const {
    return _page.course() ? lms::payableLabel(payable()) : QString();
}

QString CourseCheckout::discountLabel() const {
    if (!quoteValid() || _quote->discountToman <= 0)
        return {};
    return QStringLiteral("تخفیف ") + TomanFormat::labeled(_quote->discountToman);
}

static bool allowsFour(const CourseDetailModel& page) {
    return page.course() && page.course()->allowFourInstallments;
}

int CourseCheckout::planMonths() const {
    // Checked again on each read, because the course can change after the choice: a stored 4 reads
    // as 1 when the course does not allow four parts.
    return checkout::effectivePlanMonths(_planMonths, allowsFour(_page));
}

void CourseCheckout::choosePlan(int months) {
    const int next = checkout::effectivePlanMonths(months, allowsFour(_page));
    if (next == _planMonths)
        return;
    _planMonths = next;
    emit changed();
}

QVariantList CourseCheckout::planOptions() const {
    return checkout::planOptions(payable(), _planMonths, allowsFour(_page));
}

QString CourseCheckout::scheduleTitle() const {
    return checkout::scheduleTitle(planMonths());
}

QString CourseCheckout::payableGrouped() const {
    return TomanFormat::grouped(payable());
}

QVariantList CourseCheckout::scheduleLines() const {
    return checkout::scheduleLines(payable(), planMonths());
}

bool CourseCheckout::gatewayEnabled() const {
    const auto& methods = _page.paymentMethods();
    // While the methods are unknown the gateway is offered but Sheba is not, as shebaEnabled needs
    // an explicit yes.
    return !methods || methods->zarinpalEnabled;
}

bool CourseCheckout::shebaEnabled() const {
    const auto& methods = _page.paymentMethods();
    return methods && methods->shebaEnabled;
}

QString CourseCheckout::gatewayLabel() const {
    return checkout::buyLabel(QStringLiteral("خرید دوره از طریق درگاه"), payable(), planMonths());
}

CourseCheckout::ShebaStep CourseCheckout::shebaStep() const {
    if (_shebaStatus == QLatin1String("awaiting_transfer"))
        return ShebaSendDetails;
    if (_shebaStatus == QLatin1String("awaiting_review"))
        return ShebaAwaitingReview;
    // An unknown status lands here as well as an empty one, but shebaButton reserves by itself
    // only on an empty one.
    return ShebaReserve;
}

QString CourseCheckout::shebaAmountLine() const {
    const int months = planMonths();
    return checkout::shebaAmountLine(checkout::shebaAmountNow(payable(), months, _reservedAmount), months);
}

QString CourseCheckout::shebaHelp() const {
    return checkout::shebaHelpText(planMonths());
}

void CourseCheckout::_setBusy(bool busy) {
    if (busy == _busy)
        return;
    _busy = busy;
    emit changed();
}

void CourseCheckout::_invalidatePurchases() {
    if (_providers)
        _providers->myPurchasesProvider()->invalidate();
}

QCoro::Task<> CourseCheckout::previewCouponTask() {
    if (_busy || !_repository || !_page.course())
        co_return;
    QPointer<CourseCheckout> self(this);
    _setBusy(true);
    _page.setPageError({});
    const QString code = _couponText.trimmed();
    std::exception_ptr failure;
    std::optional<CouponQuote> quote;
    try {
        quote = co_await _repository->previewCoupon(_page.courseId(), code);
    } catch (...) {
        // Kept and handled after the self check, since this object may have gone during the
        // request.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (quote) {
        // A reply replaces the quote even when it is invalid, which takes away an earlier
        // discount.
        _quote = quote;
        if (!quote->valid)
            _page.setPageError(quote->message);
    } else {
        // The previous quote stays.
        _page.setPageError(failureMessage(failure));
    }
    _busy = false;
    emit changed();
}

// Waits before each request. The defaults give 45 attempts with 2 seconds before each, so giving
// up takes at least 90 seconds. A request that throws ends the polling, and gatewayPaymentTask
// reports it.
QCoro::Task<bool> CourseCheckout::pollPayment(qint64 purchaseId) {
    QPointer<CourseCheckout> self(this);
    LmsRepository* repository = _repository;
    for (int attempt = 0; attempt < _pollAttempts; ++attempt) {
        co_await QCoro::sleepFor(_pollInterval);
        if (!self)
            co_return false;
        const QString status = co_await repository->paymentStatus(purchaseId);
        if (!self)
            co_return false;
        switch (outcomeOf(status)) {
        case PaymentOutcome::Paid:
        case PaymentOutcome::Partial:
            co_return true;
        case PaymentOutcome::Failed:
            // Running out of attempts also returns false; the failed tone set here is how the
            // caller tells the two apart.
            _page.setStatus(kPaymentFailed, CourseDetailModel::StatusFailed);
            co_return false;
        case PaymentOutcome::Undecided:
            _page.setStatus(kAwaitingConfirmation, CourseDetailModel::StatusPending);
            break;
        }
    }
    co_return false;
}

// The object may go away during the reload, so a caller must check its own pointer again before
// touching members. _busy is left for the calling task to release.
QCoro::Task<> CourseCheckout::afterPaidSuccess() {
    QPointer<CourseCheckout> self(this);
    _page.setStatus(kPaid, CourseDetailModel::StatusPaid);
    // Cleared before the reload suspends, so a foreground check that starts meanwhile finds
    // nothing to settle and does not repeat these steps.
    _pendingPayment.reset();
    emit changed();
    _invalidatePurchases();
    QPointer<CourseDetailModel> page(&_page);
    co_await _page.reloadTask();
    if (!self || !page)
        co_return;
    // The question waits until the reloaded course shows ownership; a paid status alone does not
    // raise it.
    if (_page.purchased())
        emit callBookingQuestion(_page.courseId());
}

QCoro::Task<> CourseCheckout::gatewayPaymentTask() {
    if (_busy || !_repository || !_page.course())
        co_return;
    QPointer<CourseCheckout> self(this);
    LmsRepository* repository = _repository;
    _setBusy(true);
    _page.setPageError({});
    // Replaces a failed tone left by an earlier attempt, which would otherwise be read after
    // polling as this attempt's result.
    _page.setStatus({}, CourseDetailModel::StatusPending);
    const qint64 courseId = _page.courseId();
    const QString coupon = _couponText.trimmed();
    const int months = planMonths();
    std::exception_ptr failure;
    try {
        const PurchaseStart start = co_await repository->startPayment(courseId, coupon, months);
        if (!self)
            co_return;
        if (start.alreadyPaid || start.skippedPayment) {
            co_await afterPaidSuccess();
        } else {
            // Recorded before the address is opened: when polling gives up undecided,
            // foregroundCheckTask can still settle this purchase.
            _pendingPayment = start.purchaseId;
            emit changed();
            _page.setStatus(kAwaitingConfirmation, CourseDetailModel::StatusPending);
            const QString address = checkedExternalAddress(ExternalAddressKind::PaymentGateway, start.paymentUrl);
            if (address.isEmpty()) {
                qCWarning(lcCheckout) << "payment address refused for purchase" << start.purchaseId;
                // Caught below, so a refused address reaches the page error by the same route as a
                // failed request, and _busy is released.
                throw std::runtime_error("نشانی درگاه پرداخت معتبر نیست.");
            }
            _providers->openUrl(address);
            const bool paid = co_await pollPayment(start.purchaseId);
            if (!self)
                co_return;
            if (paid) {
                co_await afterPaidSuccess();
            } else if (_page.statusTone() != CourseDetailModel::StatusFailed) {
                // Reached when the attempts ran out undecided. A failed payment skips this, so its
                // message is not overwritten.
                _page.setStatus(kAwaitingPayment, CourseDetailModel::StatusPending);
                _page.reload();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        _page.setPageError(failureMessage(failure));
    _setBusy(false);
}

QCoro::Task<bool> CourseCheckout::foregroundCheckTask() {
    if (!_pendingPayment || !_repository)
        co_return false;
    QPointer<CourseCheckout> self(this);
    const qint64 id = *_pendingPayment;
    QString status;
    try {
        status = co_await _repository->paymentStatus(id);
    } catch (...) {
        // Nothing changes; the page reloads as usual.
        co_return false;
    }
    if (!self)
        co_return false;
    const PaymentOutcome outcome = outcomeOf(status);
    if (outcome == PaymentOutcome::Paid) {
        co_await afterPaidSuccess();
        co_return true;
    }
    if (outcome == PaymentOutcome::Failed) {
        _page.setStatus(kPaymentFailed, CourseDetailModel::StatusFailed);
        // A failed payment is dropped, so the next foreground check sends no request for it. An
        // undecided one stays pending and is asked about again.
        _pendingPayment.reset();
        emit changed();
    }
    co_return false;
}

void CourseCheckout::_openShebaPanel() {
    const bool wasOpen = _shebaPanelOpen;
    _shebaPanelOpen = true;
    _shebaError.clear();
    if (const auto& methods = _page.paymentMethods()) {
        // Only gaps are filled: a number or name taken from a reservation outranks the one in the
        // payment methods.
        if (!_shebaNumber)
            _shebaNumber = methods->sheba;
        if (!_shebaName)
            _shebaName = methods->shebaName;
    }
    Q_UNUSED(wasOpen);
    emit changed();
}

void CourseCheckout::shebaButton() {
    _openShebaPanel();
    // With a reservation held, another press just opens the panel. After a failed first
    // reservation the status is still empty, so a press tries again.
    if (_shebaStatus.isEmpty())
        reserveShebaTask();
}

QCoro::Task<> CourseCheckout::reserveShebaTask() {
    if (_busy || !_repository || !_page.course())
        co_return;
    QPointer<CourseCheckout> self(this);
    _setBusy(true);
    _page.setPageError({});
    _shebaError.clear();
    _page.setStatus({}, CourseDetailModel::StatusPending);
    _openShebaPanel();
    std::exception_ptr failure;
    try {
        const ShebaReserveResult result = co_await _repository->reserveShebaPayment(
            _page.courseId(), _couponText.trimmed(), _transferDetails.trimmed(), planMonths());
        if (!self)
            co_return;
        if (result.alreadyPaid) {
            co_await afterPaidSuccess();
        } else {
            _reservationId = result.purchaseId;
            if (result.sheba)
                _shebaNumber = result.sheba;
            if (result.shebaName)
                _shebaName = result.shebaName;
            _shebaStatus = result.reserveStatus;
            // While an amount is held here, shebaAmountLine shows it instead of one computed from
            // price and plan, even if the plan changes later.
            _reservedAmount = result.amountToman;
            _page.setStatus(result.message, CourseDetailModel::StatusPending);
            _invalidatePurchases();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        _shebaError = failureMessage(failure);
    _busy = false;
    emit changed();
}

QCoro::Task<> CourseCheckout::sendTransferDetailsTask() {
    if (_busy || !_repository)
        co_return;
    if (!_reservationId) {
        _shebaError = QStringLiteral("ابتدا رزرو شبا را انجام دهید.");
        emit changed();
        co_return;
    }
    const QString details = _transferDetails.trimmed();
    // Counted after trimming, so "  ab  " has 2 characters and is refused without a request.
    if (details.size() < 3) {
        _shebaError = QStringLiteral(
            "اطلاعات واریز باید حداقل ۳ کاراکتر باشد (شماره پیگیری، زمان یا توضیح کوتاه).");
        emit changed();
        co_return;
    }
    QPointer<CourseCheckout> self(this);
    _busy = true;
    _shebaError.clear();
    emit changed();
    std::exception_ptr failure;
    try {
        co_await _repository->submitShebaPaymentInfo(*_reservationId, details);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        _shebaError = failureMessage(failure);
    } else {
        // The submit call yields no status to copy, so the new one is set here and shebaStep moves
        // on to ShebaAwaitingReview. After a failure the old status stays and the details can be
        // sent again.
        _shebaStatus = QStringLiteral("awaiting_review");
        _page.setStatus(QStringLiteral("اطلاعات واریز ثبت شد. منتظر تأیید مدیر باشید."),
                        CourseDetailModel::StatusPending);
        _invalidatePurchases();
    }
    _busy = false;
    emit changed();
}

} // namespace lms
