/*
 * Drives the sign-in form model against one locally started service, checking both what the form
 * reports and which request bodies the service recorded. The service lives for the whole run,
 * while init() builds a new Providers and form before each test function or data row and wipes the
 * request log and faults. The form reaches the session through a backend taken from the current
 * Providers, so the two are replaced together, the form going first. The restart test does this by
 * hand, carrying the configuration over so that stored tokens are found again.
 */
#include <QSslCertificate>
#include <QtTest>

#include "../../../lms_core/tests/common/await_task.h"
#include "api/error_texts.h"
#include "providers.h"
#include "session_notifier.h"
#include "sign_in_form.h"
#include "storage/token_store.h"
#include "test_service.h"

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;

// The sign-in form driven through its model against the local course service.
class TestSignInService : public QObject {
    Q_OBJECT

    TestService _service;
    // Declared before _form, so implicit destruction also takes the form down first.
    std::unique_ptr<Providers> _providers;
    std::unique_ptr<SignInFormModel> _form;
    int _run = 0;

    // Looked up on each call, because a cached pointer would outlive the Providers that a test
    // replaces midway.
    SessionNotifier* session() { return _providers->sessionProvider(); }

    SignInBackend backend() {
        return sessionSignInBackend(session());
    }

    // The service records bodies as text.
    static Json bodyOf(const Json& request) {
        // With exceptions turned off, a malformed body parses to a discarded value instead of
        // throwing; a request without a body gives null.
        return request.contains("body") ? Json::parse(request["body"].get<std::string>(), nullptr, false)
                                        : Json();
    }

    // A request without a body still adds a null entry, so the array's size doubles as the number
    // of verify requests.
    Json verifyBodies() {
        Json bodies = Json::array();
        for (const Json& r : _service.requests(QStringLiteral("/api/auth/otp/verify")))
            bodies.push_back(bodyOf(r));
        return bodies;
    }

private slots:
    void initTestCase() {
        // Redirects standard paths to test locations, so it has to come before the first Providers
        // is built.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(_service.start());
    }

    void init() {
        Providers::Config config;
        config.client.baseUrl = _service.baseUrl();
        config.client.installSecret = _service.clientSecret();
        config.client.pins = {_service.pin()};
        config.client.extraCaCertificates = QSslCertificate::fromData(_service.caPem());
        // The counter outlives each test: the first gets signin1, the next signin2, which keeps
        // their stored tokens apart.
        config.vaultNamespace = QStringLiteral("signin%1").arg(++_run);
        _providers = std::make_unique<Providers>(config);
        _form = std::make_unique<SignInFormModel>(backend());
        _service.clearRequests();
        // A failed check returns from its test early and can leave a fault set, so faults are
        // cleared here too.
        _service.clearFaults();
    }
    void cleanup() {
        _form.reset();
        _providers.reset();
    }

    void existingNumberSignsIn() {
        _form->setPhone(QStringLiteral("۰۹۱۲۰۰۰۰۰۰۰")); // Persian digits
        awaitTask(_form->sendAsync());
        QVERIFY(_form->codeSent());
        QVERIFY(!_form->askName());
        const Json sent = _service.requests(QStringLiteral("/api/auth/otp/send"));
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(QString::fromStdString(bodyOf(sent[0])["phone"].get<std::string>()),
                 QStringLiteral("09120000000"));

        _form->setCode(QStringLiteral("۱۲۳۴۵"));
        _form->codeEntered();
        _form->codeEntered(); // a second Enter while the first runs
        // codeEntered() gives no task to await here, so the result is polled; busy is polled
        // separately because it may drop later than signedIn rises.
        QTRY_VERIFY_WITH_TIMEOUT(session()->signedIn(), 20000);
        QTRY_VERIFY(!_form->busy());
        const Json bodies = verifyBodies();
        QCOMPARE(bodies.size(), size_t(1));
        QCOMPARE(bodies[0]["code"].get<std::string>(), std::string("12345"));
        QVERIFY(!bodies[0].contains("name"));
        QVERIFY(!bodies[0].contains("national_id"));
    }

    void newNumberNeedsNameAndNationalId() {
        _form->setPhone(QStringLiteral("09127770000"));
        awaitTask(_form->sendAsync());
        QVERIFY(_form->askName());
        _form->setCode(_service.lastOtp(QStringLiteral("09127770000")));
        _form->setName(QStringLiteral("مریم"));
        // The first nine digits, weighted 10 down to 2, sum to 101; 101 mod 11 is 2, so the check
        // digit must be 11 - 2 = 9, not 8.
        _form->setNationalId(QStringLiteral("0013542418")); // fails the checksum
        awaitTask(_form->signInAsync());
        QCOMPARE(_form->errorText(), QStringLiteral("کد ملی معتبر وارد کنید."));
        QCOMPARE(verifyBodies().size(), size_t(0)); // refused before any request

        // Only the id is entered again: phone, code and name must survive the refusal.
        _form->setNationalId(QStringLiteral("۰۰۱۳۵۴۲۴۱۹"));
        awaitTask(_form->signInAsync());
        QVERIFY(session()->signedIn());
        const Json bodies = verifyBodies();
        QCOMPARE(bodies.size(), size_t(1));
        QCOMPARE(bodies[0]["name"].get<std::string>(), QStringLiteral("مریم").toStdString());
        QCOMPARE(bodies[0]["national_id"].get<std::string>(), std::string("0013542419"));
    }

    void serviceErrorShowsItsSentence() {
        _form->setPhone(QStringLiteral("09120000000"));
        awaitTask(_form->sendAsync());
        _form->setCode(QStringLiteral("99999")); // wrong code
        awaitTask(_form->signInAsync());
        QVERIFY(!session()->signedIn());
        QVERIFY(!_form->errorText().isEmpty());
        QCOMPARE(_form->errorText(), session()->errorText());
        QVERIFY(!_form->busy());
    }

    // A start with a stored session whose check fails: a certificate the pins
    // refuse says so on the sign-in page; a service that is only unwell says
    // nothing. Either way the stored session signs in on the next good start.
    void startThatCannotCheckTheSession_data() {
        QTest::addColumn<bool>("wrongPin");
        QTest::addColumn<int>("meStatus"); // 0: no fault
        QTest::addColumn<QString>("shown");
        QTest::newRow("certificate not pinned") << true << 0 << QString::fromUtf8(error_texts::kCertificateRejected);
        QTest::newRow("service unavailable") << false << 503 << QString();
    }
    void startThatCannotCheckTheSession() {
        QFETCH(bool, wrongPin);
        QFETCH(int, meStatus);
        QFETCH(QString, shown);
        const Json answer = _service.signIn();
        TokenStore* tokens = _providers->tokenStoreProvider();
        const auto text = [&](const char* key) { return QString::fromStdString(answer[key].get<std::string>()); };
        awaitTask(tokens->saveToken(text("token")));
        awaitTask(tokens->saveRefreshToken(text("refresh_token")));
        awaitTask(tokens->saveGateSecret(text("gate_secret")));
        // A copy, since the Providers it comes from is destroyed next; it keeps the vault
        // namespace that holds the three tokens.
        const Providers::Config stored = _providers->config();
        _form.reset();
        _providers.reset();

        Providers::Config config = stored;
        if (wrongPin)
            config.client.pins = {QString(64, u'a')};
        if (meStatus)
            _service.addFault({{"path", "/api/auth/me"}, {"match", "exact"}, {"status", meStatus}});
        _providers = std::make_unique<Providers>(config);
        // The form exists before bootstrap() runs, so it is there when the check fails.
        _form = std::make_unique<SignInFormModel>(backend());
        awaitTask(session()->bootstrap());
        QVERIFY(!session()->signedIn());
        QCOMPARE(_form->errorText(), shown);
        _form.reset();
        _providers.reset();
        // Lifted before the second start, whose check needs the service's real answer.
        _service.clearFaults();

        // Uses the stored configuration with the right pin. The tokens are not saved again, so
        // signing in proves that the failed start kept them.
        _providers = std::make_unique<Providers>(stored);
        _form = std::make_unique<SignInFormModel>(backend());
        awaitTask(session()->bootstrap());
        QVERIFY(session()->signedIn());
        QCOMPARE(_form->errorText(), QString());
    }
};

QTEST_MAIN(TestSignInService)
#include "tst_sign_in_service.moc"
