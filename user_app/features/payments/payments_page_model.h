#pragma once

#include "models/commerce.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QObject>
#include <QHash>
#include <QSet>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace lms {

class LmsRepository;
class Providers;

// The payments page: the student's purchases as billing cards, and paying or
// extending one instalment at a time (the other rows stay usable).
class PaymentsPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    // The instalments whose request is running; the other rows stay usable.
    Q_PROPERTY(QVariantList busyInstallments READ busyInstallments NOTIFY changed)
    Q_PROPERTY(QString pageError READ pageError NOTIFY changed)
    Q_PROPERTY(bool awaitingGateway READ awaitingGateway NOTIFY changed)
    Q_PROPERTY(QString shebaName READ shebaName NOTIFY changed)
    Q_PROPERTY(QString shebaNumber READ shebaNumber NOTIFY changed)

public:
    explicit PaymentsPageModel(QObject* parent = nullptr);
    explicit PaymentsPageModel(Providers& providers, QObject* parent = nullptr);
    ~PaymentsPageModel() override;

    // Tests shorten the waits between status checks.
    void setPollDelays(std::chrono::milliseconds first, std::chrono::milliseconds next) {
        _firstPoll = first;
        _nextPoll = next;
    }

    bool loading() const;
    QString errorText() const;
    bool empty() const;
    QVariantList cards() const;
    QVariantList busyInstallments() const;
    bool isBusy(qint64 installmentId) const { return _busy.contains(installmentId); }
    QString pageError() const { return _pageError; }
    bool awaitingGateway() const { return _awaitingGateway; }
    QString shebaName() const;
    QString shebaNumber() const;
    const std::optional<QList<PurchaseRecord>>& purchases() const;

    Q_INVOKABLE void refresh() { refreshTask(); }
    Q_INVOKABLE void payInstallmentGateway(qint64 installmentId) { payInstallmentGatewayTask(installmentId); }
    // The transfer details as typed in the dialog.
    Q_INVOKABLE void payInstallmentSheba(qint64 installmentId, const QString& details) {
        payInstallmentShebaTask(installmentId, details);
    }
    // What the student typed for this instalment's transfer and the service has not taken yet.
    Q_INVOKABLE QString draftDetails(qint64 installmentId) const { return _drafts.value(installmentId); }
    Q_INVOKABLE void extendInstallment(qint64 installmentId) { extendInstallmentTask(installmentId); }

    QCoro::Task<> refreshTask();
    QCoro::Task<> payInstallmentGatewayTask(qint64 installmentId);
    QCoro::Task<> payInstallmentShebaTask(qint64 installmentId, QString details);
    QCoro::Task<> extendInstallmentTask(qint64 installmentId);
    // Back from the browser while a gateway payment is awaited.
    QCoro::Task<> foregroundTask();

    void classBegin() override;
    void componentComplete() override;

signals:
    void changed();

private:
    void _bind(Providers* providers);
    void _open();
    QCoro::Task<> _loadMethods();
    QCoro::Task<bool> pollInstallmentPaid(qint64 purchaseId, qint64 installmentId);
    // One instalment's request: busy while it runs, then the list again; a failure goes to the page error.
    QCoro::Task<> _runForInstallment(qint64 installmentId, std::function<QCoro::Task<>()> request);
    bool _gatewayEnabled() const { return !_methods || _methods->zarinpalEnabled; }
    bool _shebaEnabled() const { return _methods && _methods->shebaEnabled; }
    void _setBusy(qint64 id, bool busy);
    void _setPageError(const QString& text);
    void _setAwaiting(bool awaiting);

    Providers* _providers = nullptr;
    LmsRepository* _repository = nullptr;
    bool _watching = false;
    QSet<qint64> _busy;
    QHash<qint64, QString> _drafts;
    QString _pageError;
    bool _awaitingGateway = false;
    std::optional<PublicPaymentMethods> _methods;
    std::chrono::milliseconds _firstPoll{800};
    std::chrono::milliseconds _nextPoll{1500};
    int _pollAttempts = 60;
    Qt::ApplicationState _appState = Qt::ApplicationActive;
};

} // namespace lms
