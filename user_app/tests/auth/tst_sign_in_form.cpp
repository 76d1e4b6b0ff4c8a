/*
 * Tests SignInFormModel on its own, with FakeBackend standing in for the session. A test sets the
 * fake's answers, calls the form as the user interface would, and compares the recorded calls with
 * the form's state, error text and focus requests. The flow has two stages: sending a phone
 * number, whose answer decides whether a name and national ID are asked for, and then verifying
 * the code. Unless hold is set, the fake answers before the call returns, so most checks need no
 * waiting.
 */
#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>

#include "sign_in_form.h"

using namespace lms;

namespace {

// A session holder that records the calls; answers can be held open.
class FakeBackend : public QObject {
    Q_OBJECT
public:
    // False means the number is known, true that it is new and the form must ask for a name and
    // national ID, and nullopt that sending failed.
    std::optional<bool> sendAnswer = false;
    QString error;
    // Applies to both send and verify. Calls are recorded before the wait, so they can be counted
    // while the answer is still open.
    bool hold = false;
    QStringList sentPhones;
    QList<QStringList> verifies; // code, name, national id, phone

    // The callbacks capture this, so the fake must outlive the form; each test declares it first.
    SignInBackend backend() {
        SignInBackend b;
        b.sendOtp = [this](QString phone) -> QCoro::Task<std::optional<bool>> {
            sentPhones << phone;
            if (hold)
                co_await qCoro(this, &FakeBackend::released);
            co_return sendAnswer;
        };
        // Verify returns no result of its own; an error has to be read through sessionError.
        b.verifyOtp = [this](QString code, QString name, QString id, QString phone) -> QCoro::Task<> {
            verifies << QStringList{code, name, id, phone};
            if (hold)
                co_await qCoro(this, &FakeBackend::released);
        };
        b.sessionError = [this] { return error; };
        // The context object bounds the connection: once it is destroyed, Qt drops the callback.
        b.watchSession = [this](QObject* context, std::function<void()> changed) {
            QObject::connect(this, &FakeBackend::changed, context, std::move(changed));
        };
        return b;
    }
    void release() { emit released(); }

signals:
    void released();
    void changed();
};

} // namespace

class TestSignInForm : public QObject {
    Q_OBJECT

private slots:
    void existingNumber() {
        FakeBackend fake;
        SignInFormModel form(fake.backend());
        QSignalSpy focus(&form, &SignInFormModel::focusRequested);
        QCOMPARE(form.initialFocus(), QStringLiteral("phone"));
        QCOMPARE(form.actionLabel(), QStringLiteral("ارسال کد"));
        // Persian digits with a space on each side. The request gets the trimmed Latin number,
        // while the field keeps its spaces and only has its digits replaced, so the text does not
        // shift under the user.
        form.setPhone(QStringLiteral(" ۰۹۱۲۰۰۰۰۰۰۰ "));
        form.phoneEntered(); // Enter before the code was sent: send
        QCOMPARE(fake.sentPhones, QStringList{QStringLiteral("09120000000")});
        QCOMPARE(form.phone(), QStringLiteral(" 09120000000 ")); // normalised in place
        QVERIFY(form.codeSent());
        QVERIFY(!form.askName());
        QCOMPARE(form.actionLabel(), QStringLiteral("ورود"));
        QCOMPARE(focus.last().first().toString(), QStringLiteral("code"));

        form.phoneEntered(); // after sending, Enter only moves on
        QCOMPARE(fake.sentPhones.size(), 1);
        QCOMPARE(focus.last().first().toString(), QStringLiteral("code"));

        form.setCode(QStringLiteral("١٢٣٤٥")); // Arabic-Indic digits
        // The number is known, so this name must be dropped: the verify call below carries an
        // empty name and national ID.
        form.setName(QStringLiteral("ignored"));
        form.codeEntered();
        QCOMPARE(fake.verifies.size(), 1);
        QCOMPARE(fake.verifies[0],
                 (QStringList{QStringLiteral("12345"), QString(), QString(), QStringLiteral("09120000000")}));
    }

    // Each row spoils one field and leaves the other valid, so the expected message and focus can
    // come only from that field.
    void newNumberChecksBeforeAnyRequest_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nationalId");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no name") << "  "
                                 << "0013542419" << QString::fromUtf8("نام برای ساخت حساب الزامی است.")
                                 << "name";
        QTest::newRow("no national id")
            << QString::fromUtf8("مریم") << " " << QString::fromUtf8("کد ملی برای ساخت حساب الزامی است.")
            << "nationalId";
        // Weighting the first nine digits of 0013542419 by 10 down to 2 gives 101; 101 mod 11 is
        // 2, and 11 - 2 = 9, the last digit. Ending in 8 therefore fails.
        QTest::newRow("bad checksum") << QString::fromUtf8("مریم") << "0013542418"
                                      << QString::fromUtf8("کد ملی معتبر وارد کنید.") << "nationalId";
        // This one satisfies the checksum: the weights sum to 54, 54 mod 11 is 10, and 11 - 10 =
        // 1. It needs a rule of its own to be refused.
        QTest::newRow("ten equal digits") << QString::fromUtf8("مریم") << "1111111111"
                                          << QString::fromUtf8("کد ملی معتبر وارد کنید.") << "nationalId";
        // The valid number without its check digit.
        QTest::newRow("nine digits") << QString::fromUtf8("مریم") << "001354241"
                                     << QString::fromUtf8("کد ملی معتبر وارد کنید.") << "nationalId";
    }

    void newNumberChecksBeforeAnyRequest() {
        QFETCH(QString, name);
        QFETCH(QString, nationalId);
        QFETCH(QString, error);
        QFETCH(QString, focus);
        FakeBackend fake;
        fake.sendAnswer = true;
        // A session error is present from the start, so the test can show which of the two errors
        // the form prefers.
        fake.error = QStringLiteral("service error");
        SignInFormModel form(fake.backend());
        QSignalSpy focusSpy(&form, &SignInFormModel::focusRequested);
        form.setPhone(QStringLiteral("09121111111"));
        // No code has been sent yet, so submit() sends one; the second submit() below tries to
        // sign in.
        form.submit();
        QVERIFY(form.askName());
        QCOMPARE(focusSpy.last().first().toString(), QStringLiteral("name"));
        QVERIFY(form.guidance().startsWith(QStringLiteral("حساب جدید است")));

        form.setName(name);
        form.setNationalId(nationalId);
        form.setCode(QStringLiteral("55555"));
        form.submit();
        QVERIFY(fake.verifies.isEmpty());
        QCOMPARE(form.localError(), error);
        QCOMPARE(form.errorText(), error); // the local error wins over the session's
        QCOMPARE(focusSpy.last().first().toString(), focus);
    }

    void newNumberSendsNameAndNationalId() {
        FakeBackend fake;
        fake.sendAnswer = true;
        SignInFormModel form(fake.backend());
        form.setPhone(QStringLiteral("09121111111"));
        form.send();
        form.setName(QStringLiteral("  مریم  "));
        form.setNationalId(QStringLiteral("۰۰۱۳۵۴۲۴۱۹"));
        form.setCode(QStringLiteral("55555"));
        // Enter in the name field and the explicit sign-in must add up to one verify call. The
        // name arrives trimmed and the national ID in Latin digits.
        form.nameEntered();
        form.signIn();
        QCOMPARE(fake.verifies.size(), 1);
        QCOMPARE(fake.verifies[0],
                 (QStringList{QStringLiteral("55555"), QStringLiteral("مریم"), QStringLiteral("0013542419"),
                              QStringLiteral("09121111111")}));
        QCOMPARE(form.localError(), QString());
    }

    void busyBlocksRepeats() {
        FakeBackend fake;
        fake.hold = true;
        SignInFormModel form(fake.backend());
        form.setPhone(QStringLiteral("09120000000"));
        form.send();
        QVERIFY(form.busy());
        // The first send is still open, so neither this call nor Enter in the phone field may
        // reach the backend.
        form.send();
        form.phoneEntered();
        QCOMPARE(fake.sentPhones.size(), 1);
        fake.release();
        QTRY_VERIFY(!form.busy());
        QVERIFY(form.codeSent());

        // hold is still on, so the verify stays open as well and needs a release() of its own.
        form.setCode(QStringLiteral("12345"));
        form.codeEntered();
        form.codeEntered(); // Enter twice quickly: one verify
        form.submit();
        QCOMPARE(fake.verifies.size(), 1);
        fake.release();
        QTRY_VERIFY(!form.busy());
    }

    void failedSendKeepsTheFormAndShowsTheSessionError() {
        FakeBackend fake;
        fake.sendAnswer = std::nullopt;
        SignInFormModel form(fake.backend());
        QSignalSpy state(&form, &SignInFormModel::stateChanged);
        form.setPhone(QStringLiteral("0912"));
        // The fake's error is a plain field, so the test must emit changed() itself to tell the
        // form about it.
        fake.error = QStringLiteral("شماره موبایل معتبر نیست.");
        emit fake.changed();
        form.send();
        QVERIFY(!form.codeSent());
        QVERIFY(!form.busy());
        // No local check has failed, so the session's error shows through.
        QCOMPARE(form.errorText(), QStringLiteral("شماره موبایل معتبر نیست."));
        QVERIFY(state.count() > 0);
    }
};

// The model needs an event loop but no window, so a core application is enough.
QTEST_GUILESS_MAIN(TestSignInForm)
#include "tst_sign_in_form.moc"
