#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "models/json_readers.h"

namespace lms {

// Payment methods the service currently accepts.
struct PublicPaymentMethods {
    bool zarinpalEnabled = false;
    bool shebaEnabled = false;
    std::optional<QString> sheba;
    std::optional<QString> shebaName;

    // What pages assume while the methods are unknown: gateway on, Sheba off.
    static PublicPaymentMethods assumed();
    static std::optional<PublicPaymentMethods> fromJson(const Json& json, QString* error = nullptr);
    static PublicPaymentMethods decode(const Json& json); // throws DecodeError
    friend bool operator==(const PublicPaymentMethods&, const PublicPaymentMethods&) = default;
};

// A coupon preview for one course.
struct CouponQuote {
    bool valid = false;
    QString message;
    qint64 originalAmountToman = 0;
    qint64 discountToman = 0;
    qint64 payableToman = 0;

    static std::optional<CouponQuote> fromJson(const Json& json, QString* error = nullptr);
    static CouponQuote decode(const Json& json); // throws DecodeError
    friend bool operator==(const CouponQuote&, const CouponQuote&) = default;
};

// The answer to starting a gateway payment (a purchase or an instalment).
struct PurchaseStart {
    qint64 purchaseId = 0;
    QString paymentUrl;
    bool alreadyPaid = false;
    bool skippedPayment = false;

    static std::optional<PurchaseStart> fromJson(const Json& json, QString* error = nullptr);
    static PurchaseStart decode(const Json& json); // throws DecodeError
    friend bool operator==(const PurchaseStart&, const PurchaseStart&) = default;
};

// The answer to reserving a bank transfer to a Sheba account.
struct ShebaReserveResult {
    qint64 purchaseId = 0;
    bool alreadyPaid = false;
    qint64 amountToman = 0;
    QString reserveStatus;
    std::optional<QString> sheba;
    std::optional<QString> shebaName;
    QString message;

    static std::optional<ShebaReserveResult> fromJson(const Json& json, QString* error = nullptr);
    static ShebaReserveResult decode(const Json& json); // throws DecodeError
    friend bool operator==(const ShebaReserveResult&, const ShebaReserveResult&) = default;
};

// One instalment of a purchase.
struct PurchaseInstallment {
    qint64 id = 0;
    qint64 sequence = 0;
    qint64 amountToman = 0;
    QString status;
    std::optional<QString> dueAt;
    std::optional<QString> paidAt;
    std::optional<QString> extendedAt;
    std::optional<QString> refId;
    std::optional<QString> authority;
    bool isOverdue = false;
    bool canPay = false;
    bool canExtend = false;

    static std::optional<PurchaseInstallment> fromJson(const Json& json, QString* error = nullptr);
    static PurchaseInstallment decode(const Json& json); // throws DecodeError
    friend bool operator==(const PurchaseInstallment&, const PurchaseInstallment&) = default;
};

// One purchase of the student, with its instalments.
struct PurchaseRecord {
    qint64 id = 0;
    QString courseTitle;
    QString status;
    QString source;
    std::optional<QString> reserveStatus;
    qint64 amountToman = 0;
    qint64 paidAmountToman = 0;
    qint64 remainingAmountToman = 0;
    qint64 paidInstallments = 0;
    qint64 totalInstallments = 1;
    std::optional<QString> couponCode;
    std::optional<QString> refId;
    std::optional<QString> authority;
    std::optional<QString> paidAt;
    std::optional<QString> createdAt;
    qint64 planMonths = 1;
    bool hasOverdue = false;
    QList<PurchaseInstallment> installments;

    bool isShebaReserve() const;
    // Paid in monthly parts rather than at once.
    bool isInstallmentPlan() const;
    QString planLabel() const;
    QString statusLabel() const;

    static std::optional<PurchaseRecord> fromJson(const Json& json, QString* error = nullptr);
    static PurchaseRecord decode(const Json& json); // throws DecodeError
    friend bool operator==(const PurchaseRecord&, const PurchaseRecord&) = default;
};

} // namespace lms
