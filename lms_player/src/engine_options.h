#pragma once

#include <QString>

namespace lms {

class MediaEngine;

namespace EngineOptions {

// The player's engine options in their order. A refused core option leaves
// the rest unset (the lesson still opens with what was set); a refused
// scaling option skips only the other scaling ones.
void apply(MediaEngine& engine);

// The per-file option that tells the demuxer an MPEG-TS stream is coming.
QString mpegTsFileOption();

} // namespace EngineOptions

} // namespace lms
