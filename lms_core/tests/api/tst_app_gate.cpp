/*
 * Checks how AppGate signs requests against signatures worked out outside the program. A request
 * is reduced to a body string by bodyForSign and to a path by requestPath; together with time,
 * nonce, method and one of two secrets these make up the headers that the first table test
 * compares. signedHeadersAt takes time and nonce from the caller, so its result can be repeated,
 * while signedHeaders picks its own and is tested for form. The other cases take single steps
 * apart: the canonical string, the choice of secret by path, the failure when that secret is
 * missing, and the base headers.
 */
#include "api/app_gate.h"
#include "api/failure.h"

#include <QtTest>

// Lets QtTest keep an ApiRequest in a data table column. The macro has to stand at global scope,
// outside namespace lms.
Q_DECLARE_METATYPE(lms::ApiRequest)

using namespace lms;
using Json = nlohmann::ordered_json;

namespace {

// Expected signatures were computed independently with `openssl dgst -sha256 -hmac`.
const QString kInstall = QString(QStringLiteral("3f")).repeated(32);
const QString kGate = QStringLiteral("gate-secret-XYZ");
// Time and nonce are inputs of the signature, so they are frozen here; changing either makes the
// expected signatures in the table wrong.
constexpr qint64 kTs = 1760000000;
const QString kNonce = QStringLiteral("00112233445566778899aabbccddeeff");
const QString kBase = QStringLiteral("https://127.0.0.1:8443");

// duration_ms is listed before body, so a signer that kept the order of the form would produce
// another string. The 10000 bytes of the file reappear as a number in the signed text.
ApiRequest voiceReply() {
    MultipartForm form;
    form.fields = {{QStringLiteral("duration_ms"), QStringLiteral("4200")},
                   {QStringLiteral("body"), QStringLiteral("سلام")}};
    form.files.push_back(
        {QStringLiteral("voice"), QStringLiteral("voice.m4a"), "audio/mp4", QByteArray(10000, 'x')});
    return ApiRequest::postForm(QStringLiteral("/api/tickets/5/voice"), form);
}

} // namespace

class TestAppGate : public QObject {
    Q_OBJECT
private slots:
    void signsLikeAnIndependentHmac_data() {
        QTest::addColumn<ApiRequest>("request");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("sign");

        Json otp = Json::object();
        otp["phone"] = "09120000000";
        otp["client"] = "user";
        QTest::newRow("json body, install secret")
            << ApiRequest::post(QStringLiteral("/api/auth/otp/send"), otp)
            << QStringLiteral("/api/auth/otp/send")
            << QStringLiteral("362c4c016a78b30cbf6685bdeda6e0e435015deec703e817514fde2ed1ca6460");
        // Expects the signature of the row above: the missing slash is added before the path is
        // used, both for choosing the secret and for signing.
        QTest::newRow("no leading slash is an install-secret path")
            << ApiRequest::post(QStringLiteral("api/auth/otp/send"), otp)
            << QStringLiteral("/api/auth/otp/send")
            << QStringLiteral("362c4c016a78b30cbf6685bdeda6e0e435015deec703e817514fde2ed1ca6460");
        // The expected path ends before the question mark, so the values of q and page have no
        // part in the signature.
        QTest::newRow("empty body, query not signed")
            << ApiRequest::get(QStringLiteral("/api/catalog"), QUrlQuery(QStringLiteral("q=x&page=2")))
            << QStringLiteral("/api/catalog")
            << QStringLiteral("f84d1d3c02e94e379bd46ca820cc28043fb334dd30f5ef3860c9465f8bbc05c9");
        QTest::newRow("voice reply form")
            << voiceReply() << QStringLiteral("/api/tickets/5/voice")
            << QStringLiteral("de76c52a424ad6f673ef3b8bd7f7f81b46b3dc00fe21f6b9945f7909c0851265");
        QTest::newRow("tools path uses the install secret")
            << ApiRequest::get(QStringLiteral("/tools/ffmpeg/win/ffmpeg.zip"))
            << QStringLiteral("/tools/ffmpeg/win/ffmpeg.zip")
            << QStringLiteral("766d630668e55ffd3518ed05d1c1c278016da6668e378f0692f70d5bae128771");
    }
    void signsLikeAnIndependentHmac() {
        QFETCH(ApiRequest, request);
        QFETCH(QString, path);
        QFETCH(QString, sign);
        QCOMPARE(AppGate::requestPath(kBase, request), path);
        // request.path goes in as the caller wrote it, with or without its slash, so
        // signedHeadersAt has to normalise it itself; the requestPath check above does not do that
        // for it.
        const HttpHeaders h =
            AppGate::signedHeadersAt(AppGate::bodyForSign(request), QString::fromLatin1(request.method),
                                     request.path, kGate, kInstall, kTs, kNonce);
        // These are the six headers compared below, so an extra header fails here even though no
        // line names it.
        QCOMPARE(h.size(), 6);
        QCOMPARE(h.text("X-Varnel-Sign"), sign);
        QCOMPARE(h.text("X-Varnel-Ts"), QStringLiteral("1760000000"));
        QCOMPARE(h.text("X-Varnel-Nonce"), kNonce);
        QCOMPARE(h.text("Accept"), QStringLiteral("application/json"));
        QCOMPARE(h.text("User-Agent"), QStringLiteral("VarnelLMS-User/1.0"));
        QCOMPARE(h.text("X-Varnel-Client"), QStringLiteral("user"));
    }

    // Sorted by name, body comes before duration_ms. The file adds its field name and its size, so
    // its content, file name and MIME type do not change the signature.
    void formItemsAreSortedAndFilesCountedNotHashed() {
        QCOMPARE(QString::fromUtf8(AppGate::bodyForSign(voiceReply())),
                 QStringLiteral("body=سلام&duration_ms=4200&file:voice:10000"));
    }

    void jsonBodyHashedAsSentInInsertionOrder() {
        // z goes in before a and has to stay there: the signature covers the bytes that are sent,
        // and sorting the keys in one of the two places would make them differ. The Persian text
        // stays UTF-8 instead of becoming escapes.
        Json body = Json::object();
        body["z"] = 1;
        body["a"] = "متن";
        const ApiRequest r = ApiRequest::post(QStringLiteral("/api/x"), body);
        QCOMPARE(AppGate::bodyForSign(r), r.jsonBytes());
        QCOMPARE(QString::fromUtf8(r.jsonBytes()), QStringLiteral("{\"z\":1,\"a\":\"متن\"}"));
        // A request without a body signs zero bytes, not the JSON text null or {}.
        QVERIFY(AppGate::bodyForSign(ApiRequest::post(QStringLiteral("/api/x"))).isEmpty());
        QVERIFY(AppGate::bodyForSign(ApiRequest::del(QStringLiteral("/api/x/1"))).isEmpty());
    }

    // One string is built from get with a=1, the other from GET with a=2. They are equal because
    // the method is put in upper case and the query is left out.
    void queryOnlyChangesNothingButTsAndNonce() {
        const QString a = AppGate::canonicalString(
            kTs, kNonce, QStringLiteral("get"),
            AppGate::requestPath(kBase,
                                 ApiRequest::get(QStringLiteral("/api/c"), QUrlQuery(QStringLiteral("a=1")))),
            {});
        const QString b = AppGate::canonicalString(
            kTs, kNonce, QStringLiteral("GET"),
            AppGate::requestPath(kBase,
                                 ApiRequest::get(QStringLiteral("/api/c"), QUrlQuery(QStringLiteral("a=2")))),
            {});
        QCOMPARE(a, b);
        QVERIFY(a.startsWith(QStringLiteral("user|1760000000|")));
        // The last field is a digest of the body, and an empty body still fills it: the SHA-256 of
        // zero bytes begins with e3b0c442.
        QVERIFY(a.contains(QStringLiteral("|GET|/api/c|e3b0c442")));
    }

    // The auth paths match as a whole, so a suffix on refresh turns the answer to false, while
    // /tools/ffmpeg/ works as a prefix that needs its last slash. The otp verify row has no
    // leading slash and still matches.
    void installSecretPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("install");
        QTest::newRow("bootstrap") << "/api/auth/bootstrap" << true;
        QTest::newRow("otp send") << "/api/auth/otp/send" << true;
        QTest::newRow("otp verify") << "api/auth/otp/verify" << true;
        QTest::newRow("refresh") << "/api/auth/refresh" << true;
        QTest::newRow("below tools") << "/tools/ffmpeg/x" << true;
        QTest::newRow("tools itself") << "/tools/ffmpeg" << false;
        QTest::newRow("otp prefix") << "/api/auth/otp" << false;
        QTest::newRow("me") << "/api/auth/me" << false;
        QTest::newRow("refresh with suffix") << "/api/auth/refresh/x" << false;
    }
    void installSecretPaths() {
        QFETCH(QString, path);
        QFETCH(bool, install);
        QCOMPARE(AppGate::usesInstallSecret(path), install);
    }

    // The path decides which secret is needed, and the other one is not taken in its place: the
    // first call has just the install secret, the second just the gate secret. QFAIL catches a
    // signer that returns instead of throwing.
    void missingSecretsFailWithTheirTexts() {
        try {
            AppGate::signedHeaders({}, QStringLiteral("GET"), QStringLiteral("/api/auth/me"), QString(),
                                   kInstall);
            QFAIL("signed without a gate secret");
        } catch (const Failure& f) {
            QCOMPARE(f.text(), QStringLiteral("Session gate secret missing. Sign in again."));
        }
        try {
            AppGate::signedHeaders({}, QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"), kGate,
                                   QString());
            QFAIL("signed without the install secret");
        } catch (const Failure& f) {
            QVERIFY(f.text().contains(QStringLiteral("LMS_CLIENT_SECRET")));
        }
        // The other kind of path still signs without the missing secret.
        QCOMPARE(AppGate::signedHeaders({}, QStringLiteral("GET"), QStringLiteral("/api/auth/me"), kGate,
                                        QString())
                     .size(),
                 6);
    }

    // Both calls have the same arguments, so within one second the nonce is what keeps the two
    // requests apart.
    void sameSecondDifferentNonces() {
        const HttpHeaders a =
            AppGate::signedHeaders({}, QStringLiteral("GET"), QStringLiteral("/x"), kGate, kInstall);
        const HttpHeaders b =
            AppGate::signedHeaders({}, QStringLiteral("GET"), QStringLiteral("/x"), kGate, kInstall);
        QVERIFY(a.text("X-Varnel-Nonce") != b.text("X-Varnel-Nonce"));
        QCOMPARE(a.text("X-Varnel-Nonce").size(), 32);
        QVERIFY(
            QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(a.text("X-Varnel-Nonce")).hasMatch());
        // One second of difference is allowed because the clock can tick over between the signing
        // and this comparison.
        QVERIFY(qAbs(a.text("X-Varnel-Ts").toLongLong() - QDateTime::currentSecsSinceEpoch()) <= 1);
    }

    void adminBaseHeaders() {
        const HttpHeaders h = AppGate::baseHeaders(QStringLiteral("admin"));
        QCOMPARE(h.text("User-Agent"), QStringLiteral("VarnelLMS-Admin/1.0"));
        QCOMPARE(h.text("X-Varnel-Client"), QStringLiteral("admin"));
        // An unknown client name falls back to user instead of being sent on.
        QCOMPARE(AppGate::baseHeaders(QStringLiteral("other")).text("X-Varnel-Client"),
                 QStringLiteral("user"));
    }
};

QTEST_GUILESS_MAIN(TestAppGate)
#include "tst_app_gate.moc"
