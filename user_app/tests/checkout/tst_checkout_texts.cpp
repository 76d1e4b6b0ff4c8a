/*
 * Table-driven checks of the checkout texts and amounts, and of which external addresses may be
 * opened. Each `_data` slot fills a table, and Qt Test runs the slot of the same name once per
 * row, so the names given to addColumn must match the QFETCH variables. Amounts are whole numbers,
 * and texts are compared exactly, including the isolates that ltrIsolate puts around digits. The
 * split of 1,000,000 into three recurs in the label, plan, schedule and transfer checks, so
 * changing the rounding rule breaks several slots at once.
 */
#include "course/checkout_texts.h"
#include "device/external_address.h"
#include "text/bidi_isolate.h"

#include <QVariantMap>
#include <QtTest>

using namespace lms;

class TestCheckoutTexts : public QObject {
    Q_OBJECT

private slots:
    void splitAmounts_data() {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<int>("parts");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("one payment") << qint64(1000000) << 1 << QList<qint64>{1000000};
        // Zero parts falls back to one, so the full 500 comes back as a single entry instead of an
        // empty list.
        QTest::newRow("zero parts is one") << qint64(500) << 0 << QList<qint64>{500};
        QTest::newRow("even halves") << qint64(1000000) << 2 << QList<qint64>{500000, 500000};
        // 1,000,000 / 3 is 333,333 with 1 left over, and the last part takes it.
        QTest::newRow("remainder on the last of three") << qint64(1000000) << 3
                                                        << QList<qint64>{333333, 333333, 333334};
        // 3,200,003 / 4 leaves 3. The whole remainder goes to the last part and is not spread one
        // by one over several.
        QTest::newRow("remainder on the last of four") << qint64(3200003) << 4
                                                       << QList<qint64>{800000, 800000, 800000, 800003};
        // 2 / 3 rounds down to 0, so the last part carries everything. The zero parts stay in the
        // list, which keeps its length equal to the number of parts.
        QTest::newRow("less than one Toman a part") << qint64(2) << 3 << QList<qint64>{0, 0, 2};
    }
    void splitAmounts() {
        QFETCH(qint64, amount);
        QFETCH(int, parts);
        QFETCH(QList<qint64>, expected);
        const QList<qint64> got = checkout::splitAmounts(amount, parts);
        QCOMPARE(got, expected);
        // The sum is checked apart from the expected list, so a mistyped row cannot hide money
        // gained or lost in the split.
        qint64 sum = 0;
        for (qint64 p : got)
            sum += p;
        QCOMPARE(sum, amount);
    }

    void buyLabel_data() {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<int>("months");
        QTest::addColumn<QString>("expected");
        const QString base = QStringLiteral("خرید دوره از طریق درگاه");
        QTest::newRow("one payment keeps the label") << qint64(1000000) << 1 << base;
        QTest::newRow("three instalments") << qint64(1000000) << 3
                                           << QStringLiteral("پرداخت قسط اول · ") + ltrIsolate(u"333,333") +
                                                  QStringLiteral(" تومان");
        // 12,345,678 / 4 is 3,086,419 with 2 left over. The label names the first instalment, so
        // it shows the rounded-down value and not the larger last one.
        QTest::newRow("four instalments of a big price")
            << qint64(12345678) << 4
            << QStringLiteral("پرداخت قسط اول · ") + ltrIsolate(u"3,086,419") + QStringLiteral(" تومان");
    }
    void buyLabel() {
        QFETCH(qint64, amount);
        QFETCH(int, months);
        QFETCH(QString, expected);
        // This label must stay identical to `base` in the data slot, because the one-payment row
        // expects it back unchanged.
        QCOMPARE(checkout::buyLabel(QStringLiteral("خرید دوره از طریق درگاه"), amount, months), expected);
    }

    void planOptions_data() {
        QTest::addColumn<bool>("allowFour");
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("selected");
        QTest::newRow("three options without four") << false << 2 << 3 << 2;
        QTest::newRow("four options when allowed") << true << 4 << 4 << 4;
        // A held plan that is no longer offered goes back to one payment, not to the nearest plan
        // of three. A 9 with four allowed is instead clamped to 4.
        QTest::newRow("a held four shows as one when not allowed") << false << 4 << 3 << 1;
        QTest::newRow("out of range is held to the range") << true << 9 << 4 << 4;
    }
    void planOptions() {
        QFETCH(bool, allowFour);
        QFETCH(int, held);
        QFETCH(int, count);
        QFETCH(int, selected);
        const QVariantList options = checkout::planOptions(1000000, held, allowFour);
        QCOMPARE(options.size(), count);
        // Zero means that no option was marked as selected. No row expects it, so a missing
        // selection fails the comparison.
        int chosen = 0;
        for (const QVariant& o : options)
            if (o.toMap().value("selected").toBool())
                chosen = o.toMap().value("months").toInt();
        QCOMPARE(chosen, selected);
        QCOMPARE(options.first().toMap().value("amount").toString(), ltrIsolate(u"1,000,000") + QStringLiteral(" ت"));
        // Index 2 is the plan of three. It exists in every row since the smallest count is 3, and
        // the size check above returns early if the list is shorter.
        QCOMPARE(options.at(2).toMap().value("amount").toString(),
                 ltrIsolate(u"333,333") + QStringLiteral(" ت/قسط"));
        QCOMPARE(options.at(2).toMap().value("label").toString(), QStringLiteral("۳ قسط"));
    }

    void scheduleOfThree() {
        QCOMPARE(checkout::scheduleTitle(3), QStringLiteral("زمان‌بندی 3 قسط"));
        // A single payment has no schedule: the title says so in words and scheduleLines gives an
        // empty list.
        QCOMPARE(checkout::scheduleTitle(1), QStringLiteral("پرداخت یکجا"));
        const QVariantList lines = checkout::scheduleLines(1000000, 3);
        QCOMPARE(lines.size(), 3);
        const QStringList when{QStringLiteral("الان"), QStringLiteral("ماه 2"), QStringLiteral("ماه 3")};
        // Schedule amounts are bare grouped digits, without the isolates and currency word used in
        // the other texts.
        const QStringList amounts{"333,333", "333,333", "333,334"};
        for (int k = 0; k < 3; ++k) {
            const QVariantMap line = lines.at(k).toMap();
            QCOMPARE(line.value("index").toString(), QString::number(k + 1) + u'.');
            QCOMPARE(line.value("when").toString(), when.at(k));
            QCOMPARE(line.value("amount").toString(), amounts.at(k));
        }
        QVERIFY(checkout::scheduleLines(1000000, 1).isEmpty());
    }

    void shebaAmountLine_data() {
        QTest::addColumn<qint64>("payable");
        QTest::addColumn<int>("months");
        QTest::addColumn<qint64>("reserved");
        QTest::addColumn<QString>("expected");
        // A reserved value of -1 marks a row without a reservation. Zero would count as a real
        // reserved amount.
        QTest::newRow("one payment") << qint64(1500000) << 1 << qint64(-1)
                                     << QStringLiteral("مبلغ قابل واریز: ") + ltrIsolate(u"1,500,000") +
                                            QStringLiteral(" تومان");
        QTest::newRow("first of three") << qint64(1000000) << 3 << qint64(-1)
                                        << QStringLiteral("مبلغ قابل واریز الان (قسط ۱ از 3): ") +
                                               ltrIsolate(u"333,333") + QStringLiteral(" تومان");
        // Half of 1,000,000 would be 500,000, but the reservation holds 480,000 and that is what
        // the user is told to transfer.
        QTest::newRow("the reservation's amount wins") << qint64(1000000) << 2 << qint64(480000)
                                                       << QStringLiteral("مبلغ قابل واریز الان (قسط ۱ از 2): ") +
                                                              ltrIsolate(u"480,000") + QStringLiteral(" تومان");
    }
    void shebaAmountLine() {
        QFETCH(qint64, payable);
        QFETCH(int, months);
        QFETCH(qint64, reserved);
        QFETCH(QString, expected);
        const std::optional<qint64> held = reserved >= 0 ? std::optional(reserved) : std::nullopt;
        // The amount is chosen first and worded second. Both calls need the same month count, or
        // the line would name an instalment that does not fit its amount.
        QCOMPARE(checkout::shebaAmountLine(checkout::shebaAmountNow(payable, months, held), months), expected);
    }

    void externalAddresses_data() {
        // The kind travels as an int and is cast back in the slot, so the enum needs no metatype
        // of its own.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        const int gateway = int(ExternalAddressKind::PaymentGateway);
        const int telegram = int(ExternalAddressKind::Telegram);
        const int whatsapp = int(ExternalAddressKind::Whatsapp);
        const int phone = int(ExternalAddressKind::Phone);
        const int meeting = int(ExternalAddressKind::Meeting);
        QTest::newRow("gateway https") << gateway << "https://pay.example.ir/StartPay/A0001" << true;
        QTest::newRow("gateway plain http") << gateway << "http://pay.example.ir/StartPay/A0001" << false;
        QTest::newRow("gateway file") << gateway << "file:///etc/passwd" << false;
        QTest::newRow("gateway custom scheme") << gateway << "ms-settings:privacy" << false;
        QTest::newRow("gateway with credentials") << gateway << "https://user:pw@pay.example.ir/" << false;
        QTest::newRow("telegram link") << telegram << "https://t.me/varnel_support" << true;
        // The host must match as a whole: this one begins with t.me but belongs to another domain.
        QTest::newRow("telegram look-alike host") << telegram << "https://t.me.example.com/x" << false;
        QTest::newRow("telegram javascript") << telegram << "javascript:alert(1)" << false;
        QTest::newRow("whatsapp link") << whatsapp << "https://wa.me/989120000001" << true;
        QTest::newRow("whatsapp other host") << whatsapp << "https://example.com/wa" << false;
        QTest::newRow("phone") << phone << "tel:021-91000000" << true;
        QTest::newRow("phone with plus and spaces") << phone << "tel:+98 21 9100 0000" << true;
        QTest::newRow("phone with parameters") << phone << "tel:021;ext=1?x=y" << false;
        QTest::newRow("phone without digits") << phone << "tel:" << false;
        // Meetings may use plain http, which the gateway rows refuse.
        QTest::newRow("meeting http") << meeting << "http://meet.example.ir/room" << true;
        QTest::newRow("meeting file") << meeting << "file:///tmp/x" << false;
        QTest::newRow("empty") << gateway << "" << false;
    }
    void externalAddresses() {
        QFETCH(int, kind);
        QFETCH(QString, address);
        QFETCH(bool, opens);
        // An empty result means refusal, so only acceptance is compared here, not the form of the
        // returned address.
        QCOMPARE(!checkedExternalAddress(ExternalAddressKind(kind), address).isEmpty(), opens);
    }
};

QTEST_MAIN(TestCheckoutTexts)
#include "tst_checkout_texts.moc"
