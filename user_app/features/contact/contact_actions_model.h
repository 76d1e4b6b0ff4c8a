#pragma once

#include "models/contact_info.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace lms {

class Providers;

// The contact details behind the contact card: watched while the card shows,
// and each button hands its address to the system once it passed the check
// for its kind.
class ContactActionsModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString blurb READ blurb NOTIFY changed)
    Q_PROPERTY(bool hasTelegram READ hasTelegram NOTIFY changed)
    Q_PROPERTY(QString telegramLabel READ telegramLabel NOTIFY changed)
    Q_PROPERTY(bool hasWhatsapp READ hasWhatsapp NOTIFY changed)
    Q_PROPERTY(QString whatsappLabel READ whatsappLabel NOTIFY changed)
    Q_PROPERTY(bool hasPhone READ hasPhone NOTIFY changed)
    Q_PROPERTY(QString phoneLabel READ phoneLabel NOTIFY changed)

public:
    enum Action { Telegram, Whatsapp, Phone };
    Q_ENUM(Action)

    explicit ContactActionsModel(QObject* parent = nullptr);
    explicit ContactActionsModel(Providers& providers, QObject* parent = nullptr);
    ~ContactActionsModel() override;

    bool loading() const;
    bool loaded() const;
    QString errorText() const;
    QString blurb() const;
    bool hasTelegram() const { return _info().hasTelegram(); }
    QString telegramLabel() const { return _info().telegramLabel(); }
    bool hasWhatsapp() const { return _info().hasWhatsapp(); }
    QString whatsappLabel() const { return _info().whatsappLabel(); }
    bool hasPhone() const { return _info().hasPhone(); }
    QString phoneLabel() const { return _info().phoneLabel(); }

    // The address `action` opens, or "" when there is none or it failed the check.
    QString addressFor(Action action) const;
    Q_INVOKABLE void open(lms::ContactActionsModel::Action action);

    void classBegin() override;
    void componentComplete() override;

signals:
    void changed();

private:
    void _bind(Providers* providers);
    ContactInfo _info() const;

    Providers* _providers = nullptr;
    bool _watching = false;
};

} // namespace lms
