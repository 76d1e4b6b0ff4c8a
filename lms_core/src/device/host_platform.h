#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lms {

enum class HostCpu { x64, arm64, unknown };

struct HostPlatform {
    QString os; // "windows", "macos", "linux", or another lower-case name
    HostCpu cpu = HostCpu::unknown;

    static HostPlatform detect();
    // The processor from the build's own architecture ("x86_64", "arm64", ...)
    // or, when that is unknown, from PROCESSOR_ARCHITECTURE.
    static HostCpu cpuFrom(const QString& buildArch, const std::optional<QByteArray>& processorArchitecture);
};

struct SupportedDesktop {
    static constexpr const char* kUnsupportedText =
        "این برنامه فقط روی ویندوز و مک (ARM64 و x64) پشتیبانی می‌شود.";
    static bool isAllowed(const HostPlatform& platform = HostPlatform::detect());
};

} // namespace lms
