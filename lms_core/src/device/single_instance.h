#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace lms {

// One running app per user: the first start listens on a per-user local socket;
// a later start only asks it to come forward, then ends. A peer can do nothing
// else: only the exact request is understood, everything else is dropped.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `key` names the socket; serverName() adds the user's own folder or id.
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        Primary,   // this process is the one instance and now listens
        Forwarded, // another instance runs and was asked to come forward
        Failed,    // neither: no socket could be made (the app still runs, unguarded)
    };
    // Blocks for at most about a second; call before the window exists.
    Claim claim();

    QString serverName() const { return _name; }
    static QString serverNameFor(const QString& key);

    // The exact bytes a second start sends.
    static QByteArray activationRequest();

signals:
    void activationRequested();

private:
    bool _tryForward();
    bool _listen();
    void _accept();
    void _read(QLocalSocket* socket);

    QString _name;
    QLocalServer* _server = nullptr;
};

} // namespace lms
