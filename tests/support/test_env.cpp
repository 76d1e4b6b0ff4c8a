/*
 * Returns paths fixed at compile time through macros, whatever the working directory is.
 */
#include "test_env.h"

namespace lms::test {

QString devDir() { return QStringLiteral(LMS_TEST_DEV_DIR); }
QString devServiceBinary() { return QStringLiteral(LMS_TEST_DEVSERVICE_BIN); }
QString sourceDir() { return QStringLiteral(LMS_TEST_SOURCE_DIR); }

} // namespace lms::test
