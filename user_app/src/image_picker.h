#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class QQmlEngine;
class QWindow;

namespace lms {

// Chooses a picture on the desktop. The settings page asks this, so tests can
// answer without a dialog.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    // The chosen file's bytes; none when cancelled or the file cannot be read.
    virtual QCoro::Task<std::optional<QByteArray>> pickDesktopImageBytes() = 0;
};

namespace image_picking {

// Larger files are refused before they are read: an avatar never needs them,
// and reading one whole would hold the window.
inline constexpr qint64 kMaxPickedBytes = 20 * 1024 * 1024;

// Downloads, else documents, else $HOME, else $USERPROFILE; empty: the dialog's default.
QString startFolder();
// The bytes of a picked file; none when it is missing, unreadable, empty or too large.
std::optional<QByteArray> readPickedFile(const QString& path);

} // namespace image_picking

// The system's open-file dialog (the platform's native one where there is one),
// modal to the application window.
class DialogImagePicker : public ImagePicker {
public:
    void attach(QQmlEngine* engine, QWindow* window);
    QCoro::Task<std::optional<QByteArray>> pickDesktopImageBytes() override;

private:
    QPointer<QQmlEngine> _engine;
    QPointer<QWindow> _window;
};

} // namespace lms
