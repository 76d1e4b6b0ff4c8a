#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>

// A minimal HTTP media origin for proxy tests: serves byte ranges of a
// buffer, records every request, and can answer the next requests with a
// given status or after a delay.
class FakeMediaUpstream : public QObject {
    Q_OBJECT
public:
    struct Recorded {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;
    };

    explicit FakeMediaUpstream(QByteArray media, QObject* parent = nullptr);
    bool start();
    QString mediaUrl() const;

    // The next `count` media requests are answered with `status` (empty body).
    void failNext(int count, int status) { _faults.append({count, status}); }
    // The same, only for requests of the range that starts at `first`.
    void failRange(qint64 first, int count, int status) { _rangeFaults.insert(first, {count, status}); }
    void setDelayMs(int ms) { _delayMs = ms; }
    // Ranged answers stop for this long after half of their body.
    void setPauseAtHalfMs(int ms) { _pauseAtHalfMs = ms; }
    // Answer 200 with the whole file instead of 206.
    void setIgnoreRange(bool ignore) { _ignoreRange = ignore; }
    void setMedia(const QByteArray& media) { _media = media; }

    QList<Recorded> requests;

private:
    void _serve(class QTcpSocket* socket, const Recorded& req);

    QTcpServer _server;
    QByteArray _media;
    QList<std::pair<int, int>> _faults;
    QHash<qint64, std::pair<int, int>> _rangeFaults;
    int _delayMs = 0;
    int _pauseAtHalfMs = 0;
    bool _ignoreRange = false;
};
