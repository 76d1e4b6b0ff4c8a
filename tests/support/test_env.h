#pragma once

#include <QString>

namespace lms::test {

// Generated development files (.dev): fonts, secrets, media.
QString devDir();
// The local course service executable built alongside the tests.
QString devServiceBinary();
QString sourceDir();

} // namespace lms::test
