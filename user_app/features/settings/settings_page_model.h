#pragma once

#include "providers.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace lms {

class AppRouter;
class ImagePicker;
class LmsRepository;
class SessionNotifier;

// The settings page: the signed-in student's picture, name and mobile number.
// Changing the picture and saving the name share one busy flag; either failure
// ends as one error sentence and the name field keeps what was typed.
class SettingsPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY userChanged)
    Q_PROPERTY(QString mobile READ mobile NOTIFY userChanged)
    // The field's text; filled again whenever the session's name changes.
    Q_PROPERTY(QString nameText READ nameText WRITE setNameText NOTIFY nameTextChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY stateChanged)

public:
    explicit SettingsPageModel(QObject* parent = nullptr);
    explicit SettingsPageModel(Providers& providers, QObject* parent = nullptr);

    void bind(Providers& providers);
    void classBegin() override;
    void componentComplete() override {}

    QString userName() const;
    QString avatarUrl() const;
    QString mobile() const;
    QString nameText() const { return _nameText; }
    void setNameText(const QString& text);
    QString errorText() const { return _error; }
    bool hasError() const { return !_error.isEmpty(); }
    bool busy() const { return _busy; }
    bool uploading() const { return _uploading; }

    // Picks, shrinks and uploads a new picture; ignored while busy.
    QCoro::Task<> changePicture();
    // Sends the trimmed field text as the new name; ignored while busy.
    QCoro::Task<> saveName();

    Q_INVOKABLE void startChangePicture();
    Q_INVOKABLE void startSaveName();
    Q_INVOKABLE void openPayments();
    Q_INVOKABLE void logout();

signals:
    void userChanged();
    void nameTextChanged();
    void stateChanged();

private:
    void _sessionChanged();
    void _setBusy(bool busy, bool uploading);
    void _setError(const QString& error);

    QPointer<SessionNotifier> _session;
    QPointer<LmsRepository> _repository;
    QPointer<AppRouter> _router;
    ImagePicker* _picker = nullptr;
    QString _shownName;
    QString _nameText;
    QString _error;
    bool _busy = false;
    bool _uploading = false;
};

} // namespace lms
