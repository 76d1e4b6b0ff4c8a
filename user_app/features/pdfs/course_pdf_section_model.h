#pragma once

#include "async_entry.h"
#include "models/course_pdf.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lms {

class LmsRepository;
class Providers;

// The course page's PDF section: the documents of a purchased course (nothing
// is loaded for a course not bought), the viewer over the page, and the
// download of a document that is not view-only.
class CoursePdfSectionModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(qint64 courseId READ courseId WRITE setCourseId NOTIFY paramsChanged)
    Q_PROPERTY(bool purchased READ purchased WRITE setPurchased NOTIFY paramsChanged)
    // Where downloads go; empty: the platform's Downloads (or documents) folder.
    Q_PROPERTY(QString downloadFolder READ downloadFolder WRITE setDownloadFolder NOTIFY paramsChanged)

    Q_PROPERTY(bool shown READ shown NOTIFY paramsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    // {id, title, viewOnly} per document, in the service's order.
    Q_PROPERTY(QVariantList documents READ documents NOTIFY stateChanged)
    // The document being downloaded; 0 when none.
    Q_PROPERTY(qint64 downloadingId READ downloadingId NOTIFY downloadChanged)
    // The section's fixed texts by name (heading, viewOnly, downloadable, viewTip, downloadTip).
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit CoursePdfSectionModel(QObject* parent = nullptr);
    CoursePdfSectionModel(Providers& providers, QObject* parent = nullptr);
    ~CoursePdfSectionModel() override;

    qint64 courseId() const { return _courseId; }
    void setCourseId(qint64 id);
    bool purchased() const { return _purchased; }
    void setPurchased(bool purchased);
    QString downloadFolder() const { return _downloadFolder; }
    void setDownloadFolder(const QString& folder);

    bool shown() const { return _purchased && _courseId > 0; }
    bool loading() const;
    QString errorText() const;
    QVariantList documents() const;
    qint64 downloadingId() const { return _downloadingId; }
    static QVariantMap texts();
    // The list as loaded (empty before).
    QList<CoursePdfDoc> documentList() const;

    // Pushes the viewer page over the window for one document.
    Q_INVOKABLE void openViewer(qint64 pdfId);
    // Saves a document that is not view-only; the outcome comes as notice().
    Q_INVOKABLE void download(qint64 pdfId);
    // The download; completes with the saved file's path, or empty after a failure.
    QCoro::Task<QString> downloadTask(qint64 pdfId);

    void classBegin() override;
    void componentComplete() override;

signals:
    void paramsChanged();
    void stateChanged();
    void downloadChanged();
    // A short notice for the bottom of the window.
    void notice(const QString& text);

private:
    void _bind(Providers* providers);
    void _sync();
    std::optional<CoursePdfDoc> _find(qint64 pdfId) const;

    Providers* _providers = nullptr;
    LmsRepository* _repository = nullptr;
    AsyncEntry<QList<CoursePdfDoc>> _entry;
    qint64 _courseId = 0;
    bool _purchased = false;
    bool _complete = true; // false between classBegin and componentComplete
    bool _watching = false;
    QString _downloadFolder;
    qint64 _downloadingId = 0;
};

} // namespace lms
