/*
 * Draws an engine's video as a Qt Quick item, with a scene graph node that owns the mpv render
 * context. A frame ready in mpv travels through a queued call to the item's update(), which leads
 * the scene graph to updatePaintNode, where the node asks mpv what changed and draws into its
 * texture. The node shares ownership of the core, so the core outlives the context even if the
 * engine drops it first. Contexts and GL objects are made and freed inside the scene graph's
 * calls, while setEngine works on the GUI thread.
 */
#include "mpv_video_item.h"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QRunnable>
#include <QSGRendererInterface>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <mpv/render_gl.h>

#include "mpv_library.h"
#include "player_log.h"

namespace lms {

namespace {

// Lives on the GUI thread; the engine's update callback (any thread) asks it
// to schedule a repaint of the item.
class UpdateRelay : public QObject {
    Q_OBJECT
public:
    explicit UpdateRelay(QQuickItem* item) : _item(item) {}
    // Must return at once, without calling back into mpv or touching the item: the queued call
    // runs requestUpdate later in the relay's own thread.
    static void callback(void* ctx) {
        QMetaObject::invokeMethod(static_cast<UpdateRelay*>(ctx), "requestUpdate", Qt::QueuedConnection);
    }
public slots:
    void requestUpdate() {
        // The item can be deleted while a queued call is still on its way; the QPointer is then
        // null and the call does nothing.
        if (_item)
            _item->update();
    }

private:
    QPointer<QQuickItem> _item;
};

void* glProcAddress(void*, const char* name) {
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<void*>(ctx->getProcAddress(name)) : nullptr;
}

// One render context with its target; created, used and freed on the render
// thread (the scene graph's), never while the GUI thread touches the core.
class VideoNode : public QSGSimpleTextureNode {
public:
    VideoNode(std::shared_ptr<MpvCore> core, QQuickWindow* window, QQuickItem* item, MpvEngine* engine)
        : _core(std::move(core)), _window(window) {
        // The OpenGL path needs both an OpenGL scene graph and a context current on this thread;
        // otherwise frames are drawn in memory and uploaded.
        _gl = window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL &&
              QOpenGLContext::currentContext();
        // Created on the render thread but moved to the item's thread, because
        // QQuickItem::update() may only be called there.
        _relay = new UpdateRelay(item);
        _relay->moveToThread(item->thread());
        mpv_opengl_init_params glInit{&glProcAddress, nullptr};
        QList<mpv_render_param> params;
        if (_gl) {
            params << mpv_render_param{MPV_RENDER_PARAM_API_TYPE,
                                       const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)}
                   << mpv_render_param{MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit};
        } else {
            params << mpv_render_param{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)};
        }
        // No advanced control: it promises the engine that this thread never
        // waits for the core, but the scene graph may draw on the GUI thread,
        // which makes blocking engine calls (seek, load); the engine would
        // then wait forever for a frame this thread cannot draw.
        params << mpv_render_param{MPV_RENDER_PARAM_INVALID, nullptr};
        // On failure the constructor returns with _ctx null, valid() reports false and
        // updatePaintNode deletes the node again.
        if (_core->api().renderContextCreate(&_ctx, _core->handle(), params.data()) < 0) {
            playerWarning(QStringLiteral("render context create failed gl=%1").arg(_gl));
            _ctx = nullptr;
            return;
        }
        _core->api().renderContextSetUpdateCallback(_ctx, &UpdateRelay::callback, _relay);
        playerInfo(QStringLiteral("video render api=%1")
                       .arg(_gl ? QStringLiteral("opengl") : QStringLiteral("software")));
        engine->notifyRenderReady();
        setFiltering(QSGTexture::Linear);
        // Lets setTexture delete the previous QSGTexture wrapper at each change; without it the
        // software path would leak one texture per frame.
        setOwnsTexture(true);
    }

    ~VideoNode() override {
        if (_ctx) {
            // The callback goes first, so mpv cannot call into the relay once its deletion has
            // been requested below.
            _core->api().renderContextSetUpdateCallback(_ctx, nullptr, nullptr);
            _core->api().renderContextFree(_ctx);
        }
        // The relay belongs to the item's thread, so it is deleted by that thread's event loop,
        // not here.
        _relay->deleteLater();
        deleteGlObjects(_fbo, _tex);
        _core.reset(); // may destroy the core: only after the context is gone
    }

    bool valid() const { return _ctx != nullptr; }
    const MpvCore* core() const { return _core.get(); }

    // Renders when the engine has a new frame or the size changed; true when
    // a video frame (not just a redraw) was drawn.
    bool render(const QSize& size) {
        if (!_ctx || size.isEmpty())
            return false;
        const uint64_t flags = _core->api().renderContextUpdate(_ctx);
        const bool newFrame = flags & MPV_RENDER_UPDATE_FRAME;
        // Repaints that bring no new frame keep the texture as it is. After a resize the current
        // frame is drawn again at the new size, but the result is still false, so it is not
        // reported as a new frame.
        if (!newFrame && size == _size && texture())
            return false;
        if (size != _size)
            resizeTarget(size);
        if (_gl)
            renderGl();
        else
            renderSw();
        return newFrame;
    }

private:
    void resizeTarget(const QSize& size) {
        _size = size;
        if (_gl) {
            // The old objects are kept until setTexture has switched the node to the new texture;
            // deleting them earlier would leave the node pointing at a dead texture name.
            const unsigned int oldFbo = _fbo, oldTex = _tex;
            QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
            f->glGenTextures(1, &_tex);
            f->glBindTexture(GL_TEXTURE_2D, _tex);
            f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, GL_RGBA,
                            GL_UNSIGNED_BYTE, nullptr);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            f->glBindTexture(GL_TEXTURE_2D, 0);
            f->glGenFramebuffers(1, &_fbo);
            f->glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
            f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _tex, 0);
            f->glBindFramebuffer(GL_FRAMEBUFFER,
                                 QOpenGLContext::currentContext()->defaultFramebufferObject());
            // fromNative only wraps the GL texture without owning it, which is why deleteGlObjects
            // has to free the name itself.
            setTexture(QNativeInterface::QSGOpenGLTexture::fromNative(_tex, _window, size));
            deleteGlObjects(oldFbo, oldTex);
        } else {
            _image = QImage(size, QImage::Format_RGB32);
            _image.fill(Qt::black);
        }
    }

    void deleteGlObjects(unsigned int fbo, unsigned int tex) {
        QOpenGLContext* ctx = QOpenGLContext::currentContext();
        // GL names can only be deleted with a context current, and the software path has none to
        // delete.
        if (!_gl || !ctx)
            return;
        if (fbo)
            ctx->functions()->glDeleteFramebuffers(1, &fbo);
        if (tex)
            ctx->functions()->glDeleteTextures(1, &tex);
    }

    void renderGl() {
        mpv_opengl_fbo fbo{static_cast<int>(_fbo), _size.width(), _size.height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        // mpv changes GL state behind the scene graph's back; this pair tells Qt to expect that
        // and restore what it relies on.
        _window->beginExternalCommands();
        _core->api().renderContextRender(_ctx, params);
        _window->endExternalCommands();
        // The texture object stays the same while its content changes, so the node has to be
        // marked for the scene graph to draw it again.
        markDirty(QSGNode::DirtyMaterial);
    }

    void renderSw() {
        int size[2] = {_size.width(), _size.height()};
        // Bytes from one row to the next, taken from the image since rows may be padded: 100
        // pixels of RGB32 take 400 bytes.
        size_t stride = static_cast<size_t>(_image.bytesPerLine());
        char format[] = "bgr0";
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                     {MPV_RENDER_PARAM_SW_FORMAT, format},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, _image.bits()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        _core->api().renderContextRender(_ctx, params);
        // Uploads the finished image as a new texture; the node deletes the one it replaces.
        setTexture(_window->createTextureFromImage(_image));
    }

    std::shared_ptr<MpvCore> _core;
    QQuickWindow* _window;
    mpv_render_context* _ctx = nullptr;
    UpdateRelay* _relay = nullptr;
    bool _gl = false;
    QSize _size;
    QImage _image;
    unsigned int _fbo = 0;
    unsigned int _tex = 0;
};

} // namespace

MpvVideoItem::MpvVideoItem(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

MpvVideoItem::~MpvVideoItem() = default;

void MpvVideoItem::setEngine(MpvEngine* engine) {
    if (_engine == engine)
        return;
    // Drops the connection to the old engine, so its disposal no longer repaints this item.
    if (_engine)
        disconnect(_engine, nullptr, this, nullptr);
    _engine = engine;
    // Once disposed, the engine needs one more paint pass: there updatePaintNode finds no core and
    // frees the render context.
    if (_engine)
        connect(_engine, &MpvEngine::disposed, this, &QQuickItem::update);
    emit engineChanged();
    update();
}

QSGNode* MpvVideoItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
    auto* node = static_cast<VideoNode*>(oldNode);
    // The local shared_ptr keeps the core alive through this call, whatever the engine does with
    // its own reference.
    const std::shared_ptr<MpvCore> core = _engine ? _engine->core() : nullptr;
    if (!core) {
        delete node; // frees the render context on this (the render) thread
        return nullptr;
    }
    // A render context belongs to one core and cannot move to another, so a changed engine needs a
    // new node.
    if (node && node->core() != core.get()) {
        delete node;
        node = nullptr;
    }
    if (!node) {
        node = new VideoNode(core, window(), this, _engine);
        if (!node->valid()) {
            delete node;
            return nullptr;
        }
    }
    // The target is sized in device pixels, the node's rectangle in item units: a 640x360 item at
    // ratio 1.5 renders 960x540.
    const QSize size = (boundingRect().size() * window()->effectiveDevicePixelRatio()).toSize();
    node->setRect(boundingRect());
    if (node->render(size))
        _engine->notifyFrameRendered();
    return node;
}

void MpvVideoItem::releaseResources() {
    // Frees nothing on the GUI thread: the GL objects and the context go with the node, in its
    // destructor.
    update();
}

} // namespace lms

#include "mpv_video_item.moc"
