#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "pdfs/pdf_memory_document.h"

#include <memory>
#include <optional>

namespace lms {

class LmsRepository;
class Providers;

// The PDF viewer page: reads one course document's bytes through the
// authenticated stream, opens them in memory, and keeps the page indicator,
// the zoom level and the keyboard rules. The page's column of pages follows
// goToPageRequested and reports the page it shows with viewPageChanged.
class CoursePdfViewerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(qint64 courseId READ courseId WRITE setCourseId NOTIFY paramsChanged)
    Q_PROPERTY(qint64 pdfId READ pdfId WRITE setPdfId NOTIFY paramsChanged)
    Q_PROPERTY(QString documentName READ documentName NOTIFY paramsChanged)

    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    // Loaded without error: the page tools and keys work.
    Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
    Q_PROPERTY(lms::PdfMemoryDocument* document READ document NOTIFY stateChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pageChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY pageChanged)
    // "<current> / <count>", or "—" while the count is 0.
    Q_PROPERTY(QString pageIndicator READ pageIndicator NOTIFY pageChanged)
    Q_PROPERTY(qreal zoom READ zoom NOTIFY zoomChanged)
    Q_PROPERTY(bool canZoomIn READ canZoomIn NOTIFY zoomChanged)
    Q_PROPERTY(bool canZoomOut READ canZoomOut NOTIFY zoomChanged)
    // The jump dialog's field and label.
    Q_PROPERTY(QString jumpFieldText READ jumpFieldText WRITE setJumpFieldText NOTIFY jumpFieldChanged)
    Q_PROPERTY(QString jumpFieldLabel READ jumpFieldLabel NOTIFY pageChanged)
    // The page's fixed texts by name (tooltips, the dialog's title and buttons).
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit CoursePdfViewerModel(QObject* parent = nullptr);
    CoursePdfViewerModel(Providers& providers, QObject* parent = nullptr);
    ~CoursePdfViewerModel() override;

    qint64 courseId() const { return _courseId; }
    void setCourseId(qint64 id);
    qint64 pdfId() const { return _pdfId; }
    void setPdfId(qint64 id);
    QString documentName() const;

    bool loading() const { return _loading; }
    QString errorText() const { return _errorText; }
    bool hasError() const { return !_errorText.isEmpty(); }
    bool ready() const;
    PdfMemoryDocument* document() const { return _document.get(); }
    int pageCount() const { return _pageCount; }
    int currentPage() const { return _currentPage; }
    QString pageIndicator() const;
    qreal zoom() const { return _zoom; }
    bool canZoomIn() const;
    bool canZoomOut() const;
    QString jumpFieldText() const { return _jumpFieldText; }
    void setJumpFieldText(const QString& text);
    QString jumpFieldLabel() const;
    static QVariantMap texts();

    // The zoom levels the page moves through, smallest first (1 = page width fitted).
    static const QList<qreal>& zoomLevels();
    // The trimmed field text as a decimal integer of ASCII digits; nothing otherwise.
    static std::optional<qint64> parsePageNumber(const QString& text);

    // Reads and opens the document; QML starts it once its properties are set.
    Q_INVOKABLE void start();
    QCoro::Task<> startTask();

    // One page forward (+1) or back (-1), held to 1 .. page count.
    Q_INVOKABLE void _goPage(int step);
    // Fills the field with the current page and asks the page for the dialog.
    Q_INVOKABLE void _jumpToPageDialog();
    // The dialog closed: with "برو" (accepted) or without an answer.
    Q_INVOKABLE void answerJumpDialog(bool accepted);
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    // A key press or repeat; true when it was the viewer's.
    Q_INVOKABLE bool handleKey(int key, int modifiers);

    // The column's reports: it is laid out (page: its current page, 0 when
    // unknown), and the page at the top of its view changed.
    Q_INVOKABLE void viewReady(int page);
    Q_INVOKABLE void viewPageChanged(int page);

    void classBegin() override;
    void componentComplete() override { start(); }

signals:
    void paramsChanged();
    void stateChanged();
    void pageChanged();
    void zoomChanged();
    void jumpFieldChanged();
    // The column shows `page` (1-based) at its top.
    void goToPageRequested(int page);
    void jumpDialogRequested();
    // The keyboard focus goes back to the column.
    void focusRequested();

private:
    void _bind(Providers* providers);
    void _setPage(int current, int count);
    void _goTo(int page);
    void _documentLoaded();

    LmsRepository* _repository = nullptr;
    qint64 _courseId = 0;
    qint64 _pdfId = 0;
    bool _started = false;
    bool _loading = true;
    QString _errorText;
    std::unique_ptr<PdfMemoryDocument> _document;
    int _pageCount = 0;
    int _currentPage = 1;
    int _viewPage = 0; // the column's page; 0 when it has reported none
    qreal _zoom = 1.0;
    QString _jumpFieldText;
};

} // namespace lms
