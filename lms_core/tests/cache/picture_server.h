#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

namespace lms::test {

// A tiny plain-HTTP server for picture downloads: canned answers per path,
// a count of requests and the headers of the last one.
class PictureServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
    };

    explicit PictureServer(QObject* parent = nullptr);
    bool start();
    QString url(const QString& pathAndQuery) const;

    void setAnswer(const QString& path, Answer answer) { _answers.insert(path, answer); }
    int hits(const QString& path) const { return _hits.value(path); }
    int totalHits() const;
    // Lower-case header names of the last request.
    QMap<QByteArray, QByteArray> lastHeaders() const { return _lastHeaders; }

private:
    void serve(class QTcpSocket* socket);

    QTcpServer _server;
    QHash<QString, Answer> _answers;
    QHash<QString, int> _hits;
    QMap<QByteArray, QByteArray> _lastHeaders;
};

} // namespace lms::test
