/*
 * Sets the engine's options by name, in three groups: core, scaling and hardware decoding. The
 * groups differ in what a refusal does, so their order in apply() matters. The MPEG-TS hint is not
 * set here but returned as text, for the caller to pass along when it opens a file.
 */
#include "engine_options.h"

#include <QList>

#include <utility>

#include "media_engine.h"

namespace lms::EngineOptions {

namespace {

QString hwdecValue() {
#if defined(Q_OS_WIN)
    return QStringLiteral("d3d11va");
#else
    return QStringLiteral("auto-safe"); // a hardware decoder when one works; never forced to software
#endif
}

bool set(MediaEngine& engine, const char* name, const QString& value) {
    return engine.setOption(QString::fromLatin1(name), value);
}

// Hardware decoding; the codec list and output levels only when it was taken.
bool applyHwdecProperty(MediaEngine& engine) {
    // The decoder setting decides the result; the two calls after it are not checked, so true does
    // not mean that they were accepted.
    if (!set(engine, EngineProperty::Hwdec, hwdecValue()))
        return false;
    set(engine, EngineProperty::HwdecCodecs, QStringLiteral("h264,hevc,av1,vp9"));
    set(engine, EngineProperty::VideoOutputLevels, QStringLiteral("full"));
    return true;
}

} // namespace

void apply(MediaEngine& engine) {
    using namespace EngineProperty;
    using EngineValue::No;
    using EngineValue::Yes;
    const QList<std::pair<const char*, const char*>> core = {
        {Cache, No},
        {DemuxerMaxBytes, EngineValue::DemuxerMaxBytes},
        {DemuxerReadaheadSecs, "1.5"},
        {DemuxerLavfProbesize, "262144"},
        {DemuxerLavfAnalyzeduration, "0.5"},
        {ForceSeekable, Yes},
        {HrSeek, No},
        {HrSeekFramedrop, Yes},
        {DemuxerSeekableCache, Yes},
        {StreamBufferSize, "1048576"},
        {VideoSync, "display-vdrop"},
        {Framedrop, "decoder"},
    };
    // The first core option the engine refuses ends the whole call, so scaling and hardware
    // decoding are then left untouched.
    for (const auto& [name, value] : core)
        if (!set(engine, name, QString::fromLatin1(value)))
            return;
    const QList<std::pair<const char*, const char*>> scaling = {
        {Scale, "bilinear"}, {Cscale, "bilinear"}, {Dither, No}, {Deband, No}};
    // A refusal here skips only the rest of this list; hardware decoding is still set below.
    for (const auto& [name, value] : scaling)
        if (!set(engine, name, QString::fromLatin1(value)))
            break;
    applyHwdecProperty(engine);
}

QString mpegTsFileOption() {
    // Has the form name=value, as one string for a single file.
    return QStringLiteral("%1=mpegts").arg(QLatin1String(EngineProperty::DemuxerLavfFormat));
}

} // namespace lms::EngineOptions
