#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace lms::checkout {

// `amount` in `n` parts of amount / n; the remainder falls on the last part.
QList<qint64> splitAmounts(qint64 amount, int n);
// The gateway button's label for a plan of `n` payments.
QString buyLabel(const QString& label, qint64 amount, int n);
// The months actually held: 1..4, and 4 only where the course allows it.
int effectivePlanMonths(int months, bool allowFour);
// The plan tiles: {months, label, amount, selected}.
QVariantList planOptions(qint64 payable, int heldMonths, bool allowFour);
// The schedule panel's title and its lines {index, when, amount}.
QString scheduleTitle(int months);
QVariantList scheduleLines(qint64 payable, int months);
// The Sheba block's amount line and help text.
QString shebaAmountLine(qint64 amount, int months);
QString shebaHelpText(int months);
// The amount asked for now: the reservation's, else the first part of the plan.
qint64 shebaAmountNow(qint64 payable, int months, std::optional<qint64> reserved);

} // namespace lms::checkout
