#pragma once

#include <QCoroTask>
#include "models/call_booking.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lms {

class LmsRepository;
class Providers;

// The card that books the one call with the teacher on an owned course.
class CallBookingCardModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(qint64 courseId READ courseId WRITE setCourseId NOTIFY courseIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool booked READ booked NOTIFY changed)
    Q_PROPERTY(QString bookedTime READ bookedTime NOTIFY changed)

public:
    explicit CallBookingCardModel(QObject* parent = nullptr);
    explicit CallBookingCardModel(Providers& providers, QObject* parent = nullptr);

    qint64 courseId() const { return _courseId; }
    void setCourseId(qint64 id);
    bool loading() const { return _loading; }
    QString errorText() const { return _error; }
    bool booked() const { return _bookedAt.has_value(); }
    QString bookedTime() const;

    // The picker's days: {key, label, slots: [{text, time}]}.
    static QVariantList daysForPicker(const QList<CallSlotDay>& days);

    Q_INVOKABLE void load() { loadTask(); }
    Q_INVOKABLE void openPicker() { openPickerTask(); }
    Q_INVOKABLE void book(const QString& slot) { bookTask(slot); }
    QCoro::Task<> loadTask();
    QCoro::Task<> openPickerTask();
    QCoro::Task<> bookTask(QString slot);

    void classBegin() override;
    void componentComplete() override;

signals:
    void courseIdChanged();
    void changed();
    // The slot sheet should open over the window with these days.
    void pickerReady(const QVariantList& days);
    // A short notice for the student.
    void notice(const QString& text);

private:
    void _setLoading(bool loading);

    Providers* _providers = nullptr;
    LmsRepository* _repository = nullptr;
    qint64 _courseId = 0;
    bool _complete = false;
    bool _loading = false;
    QString _error;
    std::optional<QString> _bookedAt;
    quint64 _loadGeneration = 0;
};

} // namespace lms
