#pragma once

#include <QString>
#include <QStringView>

namespace lms {

// A run that must keep its own left-to-right order inside a right-to-left line:
// clock texts, percentages, amounts, phone numbers and dates. Without it the
// paragraph's rules split the run ("۰:12" is drawn "12:۰", and after Persian
// words "27٪" shows its sign on the wrong side). The run is put between
// LEFT-TO-RIGHT ISOLATE (U+2066) and POP DIRECTIONAL ISOLATE (U+2069), which
// are not drawn; an empty run stays empty.
QString ltrIsolate(QStringView run);

} // namespace lms
