#pragma once

namespace lms {

// Registers the player's QML types under "Lms.Player 1.0": MpvVideoItem (the
// video view; set its `engine`) and PlaybackController / MpvEngine as
// uncreatable types the page receives from C++.
void registerPlayerQmlTypes();

} // namespace lms
