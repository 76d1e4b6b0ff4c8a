#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lms {

class Providers;

// The new-ticket page: the course choices from the catalog and sending the ticket.
class NewTicketModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // "عمومی" (no course, id 0) first, then the catalog's courses: {title, id}.
    Q_PROPERTY(QVariantList courses READ courses NOTIFY coursesChanged)
    Q_PROPERTY(bool coursesLoading READ coursesLoading NOTIFY coursesChanged)
    Q_PROPERTY(bool coursesFailed READ coursesFailed NOTIFY coursesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    static constexpr int subjectMaxLength = 180;

    explicit NewTicketModel(QObject* parent = nullptr);
    explicit NewTicketModel(Providers& providers, QObject* parent = nullptr);
    ~NewTicketModel() override;

    QVariantList courses() const;
    bool coursesLoading() const;
    bool coursesFailed() const;
    bool busy() const { return _busy; }
    QString errorText() const { return _error; }

    // courseId 0: no course.
    Q_INVOKABLE void send(const QString& subject, const QString& message, qint64 courseId) {
        sendTask(subject, message, courseId);
    }
    QCoro::Task<> sendTask(QString subject, QString message, qint64 courseId);

    void classBegin() override;
    void componentComplete() override;

signals:
    void changed();
    void coursesChanged();
    // The new ticket's id; the page goes to its page.
    void created(qint64 ticketId);

private:
    void _bind(Providers* providers);

    Providers* _providers = nullptr;
    bool _watching = false;
    bool _busy = false;
    QString _error;
};

} // namespace lms
