#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lms {

class Providers;
class TicketListStream;

// The support page: the tickets of the chosen status filter ("active" on every visit),
// polled while the page is shown.
class SupportPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QVariantList tickets READ tickets NOTIFY changed)

public:
    explicit SupportPageModel(QObject* parent = nullptr);
    explicit SupportPageModel(Providers& providers, QObject* parent = nullptr);
    ~SupportPageModel() override;

    QString filter() const { return _filter; }
    void setFilter(const QString& filter);
    bool loading() const;
    QString errorText() const;
    bool empty() const;
    // One map per card: id, subject, unread, subtitle, statusLabel, statusColor.
    QVariantList tickets() const;

    void classBegin() override;
    void componentComplete() override;

signals:
    void filterChanged();
    void changed();

private:
    void _bind(Providers* providers);
    void _watchFilter();
    void _unwatch();

    Providers* _providers = nullptr;
    QPointer<TicketListStream> _stream;
    QString _filter = QStringLiteral("active");
    bool _open = false;
};

} // namespace lms
