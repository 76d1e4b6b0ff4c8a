#pragma once

#include "entry_page_model.h"
#include "providers.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lms {

class AppRouter;
class LmsRepository;

namespace bookmark_texts {
inline constexpr char16_t kEmpty[] = u"هنوز نشانی ذخیره نکرده‌اید.";
} // namespace bookmark_texts

// One row of the bookmarks page.
struct BookmarkRow {
    bool lesson = true;
    QString title;
    QString subtitle;
    qint64 courseId = 0;

    static BookmarkRow from(const BookmarkItem& item);
    QVariantMap toVariant() const;
};

// The bookmarks page over the kept-alive bookmarksProvider: opens a bookmark's
// course and removes bookmarks without asking. A removal makes the entry stale,
// so the list loads again behind the rows on screen; a failed one leaves the
// list as it was and shows the sentence in `notice`.
class BookmarksPageModel : public EntryPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    explicit BookmarksPageModel(QObject* parent = nullptr);
    explicit BookmarksPageModel(Providers& providers, QObject* parent = nullptr);

    QVariantList rows() const;
    bool empty() const;
    QString emptyText() const { return QString::fromUtf16(bookmark_texts::kEmpty); }
    QString notice() const { return _notice; }

    // Goes to the bookmark's course page (its lesson and position are not passed).
    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void remove(int row);
    // True when the service removed it; a row being removed is not sent twice.
    QCoro::Task<bool> removeTask(int row);

signals:
    void rowsChanged();
    void noticeChanged();

protected:
    AsyncEntryBase* entryFor(Providers& providers) override;

private:
    const BookmarkItem* _item(int row) const;
    static QString _key(const BookmarkItem& item);
    void _setNotice(const QString& text);

    QPointer<BookmarkListEntry> _entry;
    QPointer<LmsRepository> _repository;
    QPointer<AppRouter> _router;
    QSet<QString> _removing;
    QString _notice;
};

} // namespace lms
