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

// The invisible direction controls: ARABIC LETTER MARK (U+061C), LRM and RLM
// (U+200E, U+200F), the embeddings and overrides (U+202A to U+202E) and the
// isolates (U+2066 to U+2069). In a text from the service they can reorder
// what is drawn around them: a file name "gpj.exe" shown as "exe.jpg".
bool isBidiControl(QChar c);
// `text` without them (the zero-width non-joiner, U+200C, is a letter's, and stays).
QString withoutBidiControls(QStringView text);

} // namespace lms
