#include "app_launch.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>

#include "api/api_client.h"
#include "font_loader.h"
#include "providers.h"
#include "session_notifier.h"

namespace lms {

QUrl rootWindowUrl() {
    return QUrl(QStringLiteral("qrc:/Varnel/App/Main.qml"));
}

void loadRootWhenCompiled(QQmlApplicationEngine& engine, const QUrl& root, const QList<QUrl>& alongside) {
    // The root is asked for first (the loader thread takes the files in turn).
    // The components hold the compiled types in the engine's cache until the
    // root has been made from them.
    auto* component = new QQmlComponent(&engine, root, QQmlComponent::Asynchronous, &engine);
    QList<QQmlComponent*> held{component};
    for (const QUrl& url : alongside)
        held.append(new QQmlComponent(&engine, url, QQmlComponent::Asynchronous, &engine));
    auto load = [engine = &engine, root, held] {
        engine->load(root);
        for (QQmlComponent* c : held)
            c->deleteLater();
    };
    if (!component->isLoading()) {
        load();
        return;
    }
    QObject::connect(component, &QQmlComponent::statusChanged, &engine,
                     [component, load](QQmlComponent::Status status) {
                         if (status == QQmlComponent::Loading)
                             return;
                         QObject::disconnect(component, &QQmlComponent::statusChanged, nullptr, nullptr);
                         // load() reports a compile error the way a direct load would.
                         load();
                     });
}

void launchApp(QQmlApplicationEngine& engine, Providers& providers, const QByteArray& trustAnchorPem) {
    loadRootWhenCompiled(engine, rootWindowUrl(), {QUrl(QStringLiteral("qrc:/Varnel/App/LoginPage.qml"))});
    // Reading the anchor loads the TLS library: it waits until the compile is under way.
    if (!trustAnchorPem.isEmpty())
        ApiClient::installTrustAnchor(trustAnchorPem);
    installAppFonts();
    providers.sessionProvider()->startBootstrap();
}

} // namespace lms
