#pragma once

#include "async_entry.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace lms {

class Providers;

// A page's view model over one AsyncEntry: QML binds `state` to the loading,
// error and data views. Made from QML it takes the engine's container when the
// component begins; C++ tests hand theirs to bind(). The page watches the
// entry while the model lives.
class EntryPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ANONYMOUS
    Q_PROPERTY(lms::AsyncEntryBase* state READ state CONSTANT)

public:
    ~EntryPageModel() override;

    // Once: sets the page up on these providers and starts watching.
    void bind(Providers& providers);
    void classBegin() override;
    void componentComplete() override {}

    AsyncEntryBase* state() const { return _entry; }

signals:
    // The entry's value was replaced or dropped.
    void dataChanged();

protected:
    using QObject::QObject;
    // The entry this page shows, with what the page needs taken from `providers`.
    virtual AsyncEntryBase* entryFor(Providers& providers) = 0;

private:
    QPointer<AsyncEntryBase> _entry;
};

} // namespace lms
