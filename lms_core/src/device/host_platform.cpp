/*
 * Identifies the operating system and processor, and decides from both whether the app may run.
 * The system name is fixed at compile time on the three named platforms. The processor comes from
 * the build architecture, with the environment variable as fallback.
 */
#include "device/host_platform.h"

#include <QSysInfo>
#include <QtGlobal>

namespace lms {

namespace {

QString currentOs() {
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QSysInfo::productType().toLower();
#endif
}

} // namespace

HostCpu HostPlatform::cpuFrom(const QString& buildArch,
                              const std::optional<QByteArray>& processorArchitecture) {
    const QString arch = buildArch.toLower();
    if (arch == QLatin1String("x86_64") || arch == QLatin1String("amd64"))
        return HostCpu::x64;
    if (arch == QLatin1String("arm64") || arch == QLatin1String("aarch64"))
        return HostCpu::arm64;
    if (!processorArchitecture)
        return HostCpu::unknown;
    const QByteArray env = processorArchitecture->toUpper();
    // ARM64 must be tested first, because "ARM64" also contains "64" and would otherwise be taken
    // for x64. With build architecture "i386" and variable "x86", both tests above fail and the
    // next one gives x64.
    if (env.contains("ARM64") || env == "ARM")
        return HostCpu::arm64;
    if (env.contains("64") || env == "AMD64" || env == "X86")
        return HostCpu::x64;
    return HostCpu::unknown;
}

HostPlatform HostPlatform::detect() {
    std::optional<QByteArray> env;
    // An unset variable stays nullopt, which cpuFrom reports as unknown unless the build
    // architecture decides.
    if (qEnvironmentVariableIsSet("PROCESSOR_ARCHITECTURE"))
        env = qgetenv("PROCESSOR_ARCHITECTURE");
    return {currentOs(), cpuFrom(QSysInfo::buildCpuArchitecture(), env)};
}

bool SupportedDesktop::isAllowed(const HostPlatform& platform) {
    const bool desktop = platform.os == QLatin1String("windows") || platform.os == QLatin1String("macos") ||
                         platform.os == QLatin1String("linux");
    return desktop && platform.cpu != HostCpu::unknown;
}

} // namespace lms
