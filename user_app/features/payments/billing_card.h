#pragma once

#include "models/commerce.h"

#include <QVariantMap>

namespace lms {

// How a purchase or an instalment state is coloured.
enum class BillingTone { Paid, Pending, Failed, Neutral };

// Everything a billing card shows, decided here so the view only draws:
// {title, statusLabel, statusTone, totalsLine, paidLine, dateLines,
//  overdueWarning, noInstallmentSystem, installments: [{id, title, stateText,
//  stateTone, overdue, dueLine, paidLine, authorityLine, extended,
//  awaitingReview, canPay, canExtend, gatewayLabel, shebaLabel, noMethod}]}.
// Tones are BillingTone values.
QVariantMap billingCardView(const PurchaseRecord& purchase, bool gatewayEnabled, bool shebaEnabled);

// The source of a purchase as the student reads it.
QString purchaseSourceLabel(const QString& source);

} // namespace lms
