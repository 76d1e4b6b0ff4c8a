// A start with a stored session, to the first frame that shows catalog cards:
// the app (the start sequence of the real executable, as a child process with
// its own home folders) against a minimal Qt Quick program that makes the same
// two signed HTTPS reads and draws 20 text rows (its own small executable).
// Both talk to a private local service; the account's list cache is emptied
// before every start so the catalog is read from the service each time.
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

#include "../common/app_child.h"
#include "test_env.h"

Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_AppPlugin)

using namespace lms::bench;

namespace {

constexpr int kRuns = 15;

// When the service answered the latest request to path, in ms after epoch; -1 if none.
double answeredAt(lms::test::TestService& service, const QString& path, double epoch) {
    double at = -1;
    for (const auto& r : service.requests(path))
        if (r["path"] == path.toStdString())
            at = double(r["time_ms"].get<qint64>()) - epoch;
    return at;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && QByteArray(argv[1]) == "--child" && QByteArray(argv[2]) == "app")
        return runAppChild(argc, argv);

    // The children and this process share a private home: the stored session lives there.
    SignedInHome h(argc, argv);
    lms::test::TestService& service = h.service;
    const QString caFile = QDir(lms::test::devDir()).filePath(QStringLiteral("secrets/ca.pem"));
    const QString listCache = listCacheFolder();

    const QString self = QCoreApplication::applicationFilePath();
    const QString minimal = QCoreApplication::applicationDirPath() + QStringLiteral("/signed_in_baseline");
    QList<double> appMs, baseMs, qmlMs, meMs, sessionMs, catalogMs, cardsMs;
    for (int i = 0; i < kRuns + 1; ++i) {
        QDir(listCache).removeRecursively();
        Child b;
        b.start(minimal, {service.baseUrl(), h.session.token, h.session.gateSecret, caFile});
        const double bMs = b.waitLine("FRAME");
        b.stop();
        QDir(listCache).removeRecursively();
        service.clearRequests();
        Child a;
        a.start(self, h.appChildArguments());
        const double aMs = a.waitLine("MARK cards");
        a.stop();
        if (aMs < 0 || bMs < 0) {
            std::printf("signed_in_start: a child did not draw its rows (app %.0f ms, minimal %.0f ms)\n", aMs,
                        bMs);
            return 1;
        }
        if (i == 0)
            continue; // the first start of each pays for cold disk caches
        // The window compiles while the session is checked, so the phases
        // overlap: each is its time after the launch.
        const double epoch = double(a.epoch());
        meMs << answeredAt(service, QStringLiteral("/api/auth/me"), epoch);
        sessionMs << a.markMs(QStringLiteral("session"));
        catalogMs << answeredAt(service, QStringLiteral("/api/catalog"), epoch);
        qmlMs << a.markMs(QStringLiteral("qml"));
        cardsMs << a.markMs(QStringLiteral("cards"));
        appMs << aMs;
        baseMs << bMs;
    }
    std::printf("signed_in_start: app phases (medians, ms after launch): me answered %.1f, session applied %.1f, "
                "catalog read answered %.1f, window made %.1f, first frame with cards %.1f\n",
                median(meMs), median(sessionMs), median(catalogMs), median(qmlMs), median(cardsMs));
    std::printf("signed_in_start: app launch to catalog cards median %.1f ms (%d runs)\n", median(appMs),
                int(appMs.size()));
    std::printf("signed_in_start: minimal program to 20 rows median %.1f ms (%d runs)\n", median(baseMs),
                int(baseMs.size()));
    const double ratio = median(appMs) / median(baseMs);
    std::printf("signed_in_start: ratio=%.2f goal<=1.5\n", ratio);
    return ratio <= 1.5 ? 0 : 1;
}
