#pragma once

#include "models/commerce.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace lms {

class CourseDetailModel;
class LmsRepository;
class Providers;

// The purchase area of a course not yet bought: coupon preview, the payment
// plan, a gateway payment followed until the service settles it, and a Sheba
// reservation confirmed by transfer details. It lives and dies with its page;
// the page error and the status line are the page's.
class CourseCheckout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The course page owns its checkout")
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString couponText READ couponText WRITE setCouponText NOTIFY couponTextChanged)
    Q_PROPERTY(bool quoteValid READ quoteValid NOTIFY changed)
    Q_PROPERTY(QString quoteMessage READ quoteMessage NOTIFY changed)
    // The price block.
    Q_PROPERTY(QString originalPriceLabel READ originalPriceLabel NOTIFY changed)
    Q_PROPERTY(QString payableLabel READ payableLabel NOTIFY changed)
    Q_PROPERTY(QString discountLabel READ discountLabel NOTIFY changed)
    // The plan picker.
    Q_PROPERTY(int planMonths READ planMonths WRITE choosePlan NOTIFY changed)
    Q_PROPERTY(QVariantList planOptions READ planOptions NOTIFY changed)
    Q_PROPERTY(QString scheduleTitle READ scheduleTitle NOTIFY changed)
    Q_PROPERTY(QString payableGrouped READ payableGrouped NOTIFY changed)
    Q_PROPERTY(QVariantList scheduleLines READ scheduleLines NOTIFY changed)
    // The payment actions.
    Q_PROPERTY(bool gatewayEnabled READ gatewayEnabled NOTIFY changed)
    Q_PROPERTY(bool shebaEnabled READ shebaEnabled NOTIFY changed)
    Q_PROPERTY(QString gatewayLabel READ gatewayLabel NOTIFY changed)
    Q_PROPERTY(bool hasPendingPayment READ hasPendingPayment NOTIFY changed)
    // The Sheba block.
    Q_PROPERTY(bool shebaPanelOpen READ shebaPanelOpen NOTIFY changed)
    Q_PROPERTY(QString shebaName READ shebaName NOTIFY changed)
    Q_PROPERTY(QString shebaNumber READ shebaNumber NOTIFY changed)
    Q_PROPERTY(ShebaStep shebaStep READ shebaStep NOTIFY changed)
    Q_PROPERTY(QString shebaAmountLine READ shebaAmountLine NOTIFY changed)
    Q_PROPERTY(QString shebaHelp READ shebaHelp NOTIFY changed)
    Q_PROPERTY(QString shebaError READ shebaError NOTIFY changed)
    Q_PROPERTY(QString transferDetails READ transferDetails WRITE setTransferDetails NOTIFY transferDetailsChanged)

public:
    enum ShebaStep { ShebaReserve, ShebaSendDetails, ShebaAwaitingReview };
    Q_ENUM(ShebaStep)

    // What the service's payment status says.
    enum class PaymentOutcome { Paid, Partial, Failed, Undecided };
    static PaymentOutcome outcomeOf(const QString& status);

    // Longest texts kept from the fields (a paste cannot grow a request without bound).
    static constexpr int kCouponMaxLength = 64;
    static constexpr int kTransferDetailsMaxLength = 1000;

    CourseCheckout(CourseDetailModel& page, QObject* parent = nullptr);

    void bind(Providers* providers);
    // Tests shorten the wait between payment status checks.
    void setPollInterval(std::chrono::milliseconds interval) { _pollInterval = interval; }
    void setPollAttempts(int attempts) { _pollAttempts = attempts; }

    bool busy() const { return _busy; }
    QString couponText() const { return _couponText; }
    void setCouponText(const QString& text);
    bool quoteValid() const { return _quote && _quote->valid; }
    QString quoteMessage() const { return quoteValid() ? _quote->message : QString(); }
    const std::optional<CouponQuote>& quote() const { return _quote; }
    qint64 payable() const;
    QString originalPriceLabel() const;
    QString payableLabel() const;
    QString discountLabel() const;
    int planMonths() const;
    void choosePlan(int months);
    QVariantList planOptions() const;
    QString scheduleTitle() const;
    QString payableGrouped() const;
    QVariantList scheduleLines() const;
    bool gatewayEnabled() const;
    bool shebaEnabled() const;
    QString gatewayLabel() const;
    bool hasPendingPayment() const { return _pendingPayment.has_value(); }
    std::optional<qint64> pendingPayment() const { return _pendingPayment; }
    bool shebaPanelOpen() const { return _shebaPanelOpen; }
    QString shebaName() const { return _shebaName.value_or(QString()).trimmed(); }
    QString shebaNumber() const { return _shebaNumber.value_or(QString()); }
    ShebaStep shebaStep() const;
    std::optional<qint64> reservationId() const { return _reservationId; }
    QString shebaAmountLine() const;
    QString shebaHelp() const;
    QString shebaError() const { return _shebaError; }
    QString transferDetails() const { return _transferDetails; }
    void setTransferDetails(const QString& text);

    Q_INVOKABLE void previewCoupon() { previewCouponTask(); }
    Q_INVOKABLE void payWithGateway() { gatewayPaymentTask(); }
    // The Sheba button: opens the panel, and reserves when nothing is reserved yet.
    Q_INVOKABLE void shebaButton();
    Q_INVOKABLE void reserveSheba() { reserveShebaTask(); }
    Q_INVOKABLE void sendTransferDetails() { sendTransferDetailsTask(); }

    QCoro::Task<> previewCouponTask();
    QCoro::Task<> gatewayPaymentTask();
    QCoro::Task<> reserveShebaTask();
    QCoro::Task<> sendTransferDetailsTask();
    // Back in the foreground with a payment pending: settles it when the
    // service has; true when it ran the after-payment steps (no reload needed).
    QCoro::Task<bool> foregroundCheckTask();

signals:
    void changed();
    void couponTextChanged();
    void transferDetailsChanged();
    // A purchase went through and the reloaded course is owned.
    void callBookingQuestion(qint64 courseId);

private:
    // true when the service says paid (or partly paid); false after a failed
    // payment, the last attempt, or the page going away.
    QCoro::Task<bool> pollPayment(qint64 purchaseId);
    QCoro::Task<> afterPaidSuccess();
    void _openShebaPanel();
    void _setBusy(bool busy);
    void _invalidatePurchases();

    CourseDetailModel& _page;
    Providers* _providers = nullptr;
    LmsRepository* _repository = nullptr;
    std::chrono::milliseconds _pollInterval{2000};
    int _pollAttempts = 45;

    bool _busy = false;
    QString _couponText;
    std::optional<CouponQuote> _quote;
    std::optional<qint64> _pendingPayment;
    int _planMonths = 1;
    std::optional<qint64> _reservationId;
    std::optional<QString> _shebaNumber;
    std::optional<QString> _shebaName;
    QString _shebaStatus;
    bool _shebaPanelOpen = false;
    std::optional<qint64> _reservedAmount;
    QString _shebaError;
    QString _transferDetails;
};

} // namespace lms
