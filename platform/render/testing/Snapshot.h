#pragma once
// Snapshot tests: a view drawn to PNG and compared with a reference picture
// checked in beside the test, within a small tolerance (anti-aliasing may
// differ by a step or two between library builds).
//
// When the pictures differ, the one drawn is written beside the reference as
// "<name>.actual.png" for a look. With UPDATE_SNAPSHOTS=1 in the environment
// the references are rewritten instead (then look at them and commit them).

#include <filesystem>

#include "platform/foundation/Result.h"
#include "platform/media/Image.h"

namespace ui {
class View;
}

namespace render::testing {

struct SnapshotTolerance {
    // A pixel differs when one of its channels differs by more than this.
    int channel = 16;
    // The pictures match while at most this share of pixels differ.
    double pixelFraction = 0.002;
};

// Ok when `actual` matches the reference; otherwise why not.
foundation::Status compareWithReference(const media::Image& actual,
                                        const std::filesystem::path& reference,
                                        const SnapshotTolerance& tolerance = {});

// The view drawn at `scale` (the main screen's when 0), compared as above.
foundation::Status matchesSnapshot(ui::View& view, const std::filesystem::path& reference,
                                   double scale = 0, const SnapshotTolerance& tolerance = {});

// The path of the picture written when a comparison fails.
std::filesystem::path actualPathFor(const std::filesystem::path& reference);

}  // namespace render::testing
