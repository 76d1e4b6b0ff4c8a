/*
 * Lets the user choose an image in a QML file dialog and returns the file's bytes, or nothing if
 * the pick is cancelled, refused or cannot be shown. attach must supply the engine first; the
 * window is optional. Each pick creates its own dialog, waits for the answer through a
 * DialogWaiter and hands the chosen path to readPickedFile, which enforces the size limit.
 */
#include "image_picker.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>

#include <memory>

Q_LOGGING_CATEGORY(lcPicker, "lms.picker")

namespace lms {

namespace {

// Ends the wait for either of the dialog's answers.
class DialogWaiter : public QObject {
    Q_OBJECT
public:
    bool accepted = false;
public slots:
    void onAccepted() {
        // Set before the signal, because the waiting coroutine can resume inside the emit and
        // reads this flag.
        accepted = true;
        emit finished();
    }
    void onRejected() { emit finished(); }
signals:
    void finished();
};

const char kDialogQml[] = R"QML(
import QtQuick
import QtQuick.Dialogs
FileDialog {
    fileMode: FileDialog.OpenFile
    nameFilters: ["Images (*.jpg *.jpeg *.png *.gif *.bmp *.webp *.tif *.tiff *.tga *.ico *.psd *.exr *.pvr *.pbm *.pgm *.ppm *.pnm)"]
    modality: Qt.ApplicationModal
}
)QML";

#ifdef Q_OS_LINUX
// Without a native dialog Qt draws its own, which needs this module; opening it
// when the module is missing ends the process, so the pick fails instead.
bool fallbackDialogLoads(QQmlEngine* engine) {
    QQmlComponent probe(engine);
    probe.setData("import Qt.labs.folderlistmodel\nFolderListModel {}", QUrl(QStringLiteral("qrc:/lms/probe.qml")));
    // create returns null when the component has errors, which is how a missing module shows
    // itself.
    std::unique_ptr<QObject> model(probe.create());
    return model != nullptr;
}
#endif

QString existingFolder(QStandardPaths::StandardLocation location) {
    const QString path = QStandardPaths::writableLocation(location);
    // writableLocation can name a folder that does not exist, so it is checked on disk.
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

} // namespace

namespace image_picking {

// Tries the download folder, then the documents folder, then HOME and USERPROFILE. An empty result
// leaves the dialog at its own default folder.
QString startFolder() {
    for (const auto location : {QStandardPaths::DownloadLocation, QStandardPaths::DocumentsLocation}) {
        const QString folder = existingFolder(location);
        if (!folder.isEmpty())
            return folder;
    }
    for (const char* name : {"HOME", "USERPROFILE"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

std::optional<QByteArray> readPickedFile(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return std::nullopt;
    // Checked before opening, so a huge file is refused without being read into memory.
    if (info.size() > kMaxPickedBytes) {
        qCWarning(lcPicker) << "picked file refused, it is larger than" << kMaxPickedBytes << "bytes";
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPicker) << "picked file cannot be opened:" << file.errorString();
        return std::nullopt;
    }
    // Read at most one byte past the limit, in case the file grew since it was checked.
    QByteArray bytes = file.read(kMaxPickedBytes + 1);
    // read gives an empty array for an error as well as for an empty file, and both count as no
    // pick. A file of exactly kMaxPickedBytes is accepted.
    if (bytes.isEmpty() || bytes.size() > kMaxPickedBytes)
        return std::nullopt;
    return bytes;
}

} // namespace image_picking

// A null argument keeps what was set before, so engine and window can be given in separate calls.
void DialogImagePicker::attach(QQmlEngine* engine, QWindow* window) {
    if (engine)
        _engine = engine;
    if (window)
        _window = window;
}

QCoro::Task<std::optional<QByteArray>> DialogImagePicker::pickDesktopImageBytes() {
    if (!_engine) {
        qCWarning(lcPicker) << "no engine to open the file dialog with";
        co_return std::nullopt;
    }
#ifdef Q_OS_LINUX
    if (!fallbackDialogLoads(_engine)) {
        qCWarning(lcPicker) << "file dialog unavailable: module Qt.labs.folderlistmodel is not installed";
        co_return std::nullopt;
    }
#endif
    QQmlComponent component(_engine);
    component.setData(kDialogQml, QUrl(QStringLiteral("qrc:/lms/ImagePickerDialog.qml")));
    std::unique_ptr<QObject> dialog(component.create());
    if (!dialog) {
        qCWarning(lcPicker) << "file dialog cannot be created:" << component.errorString();
        co_return std::nullopt;
    }
    if (_window)
        dialog->setProperty("parentWindow", QVariant::fromValue(_window.data()));
    const QString folder = image_picking::startFolder();
    if (!folder.isEmpty())
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(folder));

    DialogWaiter waiter;
    // The dialog's type exists only in QML, so its signals are connected, and open is called, by
    // name.
    QObject::connect(dialog.get(), SIGNAL(accepted()), &waiter, SLOT(onAccepted()));
    QObject::connect(dialog.get(), SIGNAL(rejected()), &waiter, SLOT(onRejected()));
    QMetaObject::invokeMethod(dialog.get(), "open");
    co_await qCoro(&waiter, &DialogWaiter::finished);
    if (!waiter.accepted)
        co_return std::nullopt;
    const QUrl chosen = dialog->property("selectedFile").toUrl();
    // toLocalFile gives an empty path for a URL that is not a local file, and readPickedFile
    // answers that with nothing.
    co_return image_picking::readPickedFile(chosen.toLocalFile());
}

} // namespace lms

#include "image_picker.moc"
