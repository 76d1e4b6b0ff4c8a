/*
 * Checks how a processor is worked out from a build name and an environment value, and which pairs
 * of system and processor are accepted. Both are table tests that pass their inputs in as
 * arguments, so rows for other platforms run on any host. The last test uses the real machine
 * instead.
 */
#include "device/host_platform.h"

#include <QtTest>

using namespace lms;

class TestHostPlatform : public QObject {
    Q_OBJECT
private slots:
    void cpu_data() {
        QTest::addColumn<QString>("build");
        QTest::addColumn<QByteArray>("env");
        // A QByteArray column cannot hold "no value", so this flag tells cpu() to pass
        // std::nullopt instead of the bytes.
        QTest::addColumn<bool>("envSet");
        // The enum travels through the table as int; allowed() turns it back with HostCpu(cpu).
        QTest::addColumn<int>("cpu");
        QTest::newRow("x86_64 build") << "x86_64" << QByteArray() << false << int(HostCpu::x64);
        // The two sources disagree on purpose: the build name must win over the environment.
        QTest::newRow("arm64 build") << "arm64" << QByteArray("AMD64") << true << int(HostCpu::arm64);
        // The value is in lower case here, unlike the rows below, and must still be recognised.
        QTest::newRow("env ARM64") << "" << QByteArray("arm64") << true << int(HostCpu::arm64);
        QTest::newRow("env ARM") << "" << QByteArray("ARM") << true << int(HostCpu::arm64);
        QTest::newRow("env AMD64") << "" << QByteArray("AMD64") << true << int(HostCpu::x64);
        QTest::newRow("env x86") << "" << QByteArray("x86") << true << int(HostCpu::x64);
        QTest::newRow("env IA64") << "" << QByteArray("IA64") << true << int(HostCpu::x64);
        QTest::newRow("env other") << "" << QByteArray("MIPS") << true << int(HostCpu::unknown);
        QTest::newRow("env missing") << "" << QByteArray() << false << int(HostCpu::unknown);
        QTest::newRow("unknown build, env missing")
            << "riscv64" << QByteArray() << false << int(HostCpu::unknown);
    }
    void cpu() {
        QFETCH(QString, build);
        QFETCH(QByteArray, env);
        QFETCH(bool, envSet);
        QFETCH(int, cpu);
        QCOMPARE(int(HostPlatform::cpuFrom(build, envSet ? std::optional<QByteArray>(env) : std::nullopt)),
                 cpu);
    }

    void allowed_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<int>("cpu");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("windows x64") << "windows" << int(HostCpu::x64) << true;
        QTest::newRow("macos arm64") << "macos" << int(HostCpu::arm64) << true;
        QTest::newRow("linux x64") << "linux" << int(HostCpu::x64) << true;
        // A known system is not enough; the processor must be known as well.
        QTest::newRow("linux unknown cpu") << "linux" << int(HostCpu::unknown) << false;
        // Here and in the next row the processor is one accepted above, so the system alone causes
        // the refusal.
        QTest::newRow("freebsd") << "freebsd" << int(HostCpu::x64) << false;
        QTest::newRow("android") << "android" << int(HostCpu::arm64) << false;
    }
    void allowed() {
        QFETCH(QString, os);
        QFETCH(int, cpu);
        QFETCH(bool, allowed);
        QCOMPARE(SupportedDesktop::isAllowed({os, HostCpu(cpu)}), allowed);
    }

    // Depends on the host: the suite fails on a machine that the rule does not accept.
    void thisMachineIsAllowed() { QVERIFY(SupportedDesktop::isAllowed()); }
};

QTEST_GUILESS_MAIN(TestHostPlatform)
#include "tst_host_platform.moc"
