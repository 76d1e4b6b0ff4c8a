// The baseline of the signed-in start: a Qt Quick window that reads the
// account and the catalog from the service with signed HTTPS requests, one
// after the other, and draws the first 20 course titles as text rows. Its own
// executable so that it loads only what such a program needs.
// Arguments: base URL, access token, gate secret, CA file.
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringListModel>
#include <cstdio>
#include <functional>

namespace {

// Four 32-bit words from the system generator give 128 random bits, written as 32 hex characters.
QByteArray nonce() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const QString base = QString::fromLocal8Bit(argv[1]);
    const QByteArray token = argv[2];
    const QByteArray gate = argv[3];
    QFile caFile(QString::fromLocal8Bit(argv[4]));
    if (!caFile.open(QIODevice::ReadOnly))
        return 2;
    // The given CA is added to the default ones, and the configuration takes effect only on
    // requests that set it, as get does below.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromData(caFile.readAll(), QSsl::Pem));

    // Declared before the engine so that it is destroyed after it, because the QML list refers to
    // this model. The context property must also be set before loadData, or the name rows would
    // not resolve in the scene.
    QStringListModel rows;
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("rows"), &rows);
    bool drawnRows = false;
    // Connected before loadData, which can emit this signal while it runs. The object is null when
    // loading fails.
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app, [&](QObject* object) {
        auto* window = qobject_cast<QQuickWindow*>(object);
        if (!window) {
            QCoreApplication::exit(2);
            return;
        }
        // Remembers whether the model had rows when the current frame was being prepared. Testing
        // the model in frameSwapped instead could count a frame that was prepared while the list
        // was still empty.
        auto inScene = std::make_shared<bool>(false);
        QObject::connect(window, &QQuickWindow::afterAnimating, window,
                         [&rows, inScene] { *inScene = rows.rowCount() > 0; });
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&drawnRows, inScene] {
            // Skips frames drawn before the catalog arrived, and after the first hit keeps any
            // later frame from printing a second line.
            if (!*inScene || drawnRows)
                return;
            drawnRows = true;
            std::printf("FRAME %lld\n", QDateTime::currentMSecsSinceEpoch());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    });
    // Twenty rows of 32 pixels take 640 of the 800 pixels of height, so the whole list fits in the
    // first frame that has rows. The delegate's display property is filled from the string list
    // model's role of that name.
    engine.loadData("import QtQuick\nWindow { width: 1280; height: 800; visible: true\n"
                    "ListView { anchors.fill: parent; model: rows\n"
                    "delegate: Text { required property string display; text: display; height: 32 } } }");

    QNetworkAccessManager network;
    // Sends one signed GET and passes the body to done. Calls are chained by calling get again
    // inside done, so the catalog request starts only once the account reply has arrived. The
    // lambdas capture main's locals by reference, which holds because main stays in exec()
    // meanwhile.
    auto get = [&](const QString& path, std::function<void(const QByteArray&)> done) {
        QNetworkRequest request(QUrl(base + path));
        request.setSslConfiguration(ssl);
        const QByteArray ts = QByteArray::number(QDateTime::currentMSecsSinceEpoch() / 1000);
        const QByteArray n = nonce();
        const QByteArray bodyHash = QCryptographicHash::hash({}, QCryptographicHash::Sha256).toHex();
        // The signed text has the form user|ts|nonce|GET|path|hash, where the hash of the empty
        // body is still a field. The client name, timestamp and nonce must equal the header values
        // below, or the signature would not match what is sent.
        const QByteArray canonical = "user|" + ts + '|' + n + "|GET|" + path.toUtf8() + '|' + bodyHash;
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("X-Varnel-Client", "user");
        request.setRawHeader("X-Varnel-Ts", ts);
        request.setRawHeader("X-Varnel-Nonce", n);
        request.setRawHeader("X-Varnel-Sign",
                             QMessageAuthenticationCode::hash(canonical, gate, QCryptographicHash::Sha256).toHex());
        request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply* reply = network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
            // The reply is still emitting its signal here, so deletion is deferred to the event
            // loop; it remains readable for the rest of this handler.
            reply->deleteLater();
            // HTTP error statuses land here as well as connection and TLS failures, and end the
            // program with code 3.
            if (reply->error() != QNetworkReply::NoError) {
                std::fprintf(stderr, "read failed: %s\n", qPrintable(reply->errorString()));
                QCoreApplication::exit(3);
                return;
            }
            done(reply->readAll());
        });
    };
    get(QStringLiteral("/api/auth/me"), [&](const QByteArray&) {
        get(QStringLiteral("/api/catalog"), [&](const QByteArray& body) {
            // Accepts the course list either directly under data or one level deeper, as
            // data.data. Any other shape yields an empty array.
            const QJsonValue data = QJsonDocument::fromJson(body).object().value(QStringLiteral("data"));
            const QJsonArray courses = data.isArray() ? data.toArray()
                                                      : data.toObject().value(QStringLiteral("data")).toArray();
            QStringList titles;
            for (const QJsonValue& c : courses) {
                if (titles.size() == 20)
                    break;
                titles << c.toObject().value(QStringLiteral("title")).toString();
            }
            // Pads a short list so that 20 rows are drawn whatever the catalog holds: 3 courses
            // give 3 titles and 17 dashes. Even an empty catalog therefore leads to a reported
            // frame.
            while (titles.size() < 20)
                titles << QStringLiteral("—");
            rows.setStringList(titles);
        });
    });
    return app.exec();
}
