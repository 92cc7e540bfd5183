#pragma once
// Clips made on the spot for tests and benchmarks: a picture whose top half
// is the frame's colour (the first frame red) over a moving bar, an optional
// tone, an optional rotation (as the phones store portrait clips), in the
// container the file name's extension names.

#include <string>

#include "platform/foundation/Result.h"

namespace video::testing {

struct ClipSpec {
    int width = 320;
    int height = 240;
    double seconds = 1;
    int fps = 15;
    int rotation = 0;          // clockwise degrees the players turn it
    bool audio = true;         // a 440 Hz tone at 44.1 kHz, stereo
};

foundation::Status writeClip(const std::string& path, const ClipSpec& spec = {});

}  // namespace video::testing
