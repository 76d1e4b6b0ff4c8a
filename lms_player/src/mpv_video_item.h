#pragma once

#include <QPointer>
#include <QQuickItem>

#include "mpv_engine.h"

namespace lms {

// Draws an MpvEngine's video. With an OpenGL scene graph it renders through
// the engine's OpenGL render API into a texture; with any other backend
// (e.g. the software one used off screen) through its software renderer.
class MpvVideoItem : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(lms::MpvEngine* engine READ engine WRITE setEngine NOTIFY engineChanged)
public:
    explicit MpvVideoItem(QQuickItem* parent = nullptr);
    ~MpvVideoItem() override;

    MpvEngine* engine() const { return _engine; }
    void setEngine(MpvEngine* engine);

signals:
    void engineChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) override;
    void releaseResources() override;

private:
    QPointer<MpvEngine> _engine;
};

} // namespace lms
