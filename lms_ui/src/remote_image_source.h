#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace lms {

// Where picture views get their bytes. The process-wide instance is replaceable so
// the app can put its picture cache behind every view; the built-in one keeps
// pictures in memory only.
class RemoteImageSource {
public:
    virtual ~RemoteImageSource() = default;

    // Bytes already in memory for the address (empty when none), without waiting.
    virtual QByteArray readMemory(const QString& address) = 0;
    // The picture's bytes; an empty result is a failure.
    virtual QCoro::Task<QByteArray> load(const QString& address) = 0;

    static RemoteImageSource* instance();
    // Takes no ownership; nullptr restores the built-in source.
    static void setInstance(RemoteImageSource* source);
};

// The plain picture download: its own HTTP client (no service headers), one GET with
// "accept: image/*,*/*", a 20 s time-out, a non-2xx status or an empty body fails.
// Gives the body, or an empty array with `error` set.
struct PictureDownload {
    QByteArray bytes;
    QString error;
};
QCoro::Task<PictureDownload> downloadPicture(QString address);

// In-memory source: at most 128 pictures, least recently used dropped first; one
// download per address at a time, shared by every view that asks meanwhile.
class MemoryImageSource : public QObject, public RemoteImageSource {
    Q_OBJECT
public:
    explicit MemoryImageSource(QObject* parent = nullptr);

    QByteArray readMemory(const QString& address) override;
    QCoro::Task<QByteArray> load(const QString& address) override;

    static constexpr int kMaxEntries = 128;

signals:
    void fetched(const QString& address, const QByteArray& bytes);

private:
    void _remember(const QString& address, const QByteArray& bytes);

    QHash<QString, QByteArray> _memory;
    QStringList _recency;
    QHash<QString, bool> _inFlight;
};

} // namespace lms
