// The app's six curve files: each is read, and each curve filter maps pixels
// through exactly the tables its file describes.

#include <gtest/gtest.h>

#include "media/FilterImageViewController.h"
#include "media/PhotoPicking.h"
#include "platform/foundation/FileManager.h"

namespace photos {
namespace {

TEST(FilterCurvesTest, EachCurveFilterFollowsItsFile) {
    auto filters = media::PictureFilters::load(curvesFolder());
    ASSERT_TRUE(filters.isOk()) << filters.status().message();
    for (int index = 0; index < media::kFilterCount; ++index) {
        const auto name = media::curveNameOfFilter(index);
        // Filters that use no curve file have an empty name and nothing to compare with.
        if (name.empty()) continue;
        SCOPED_TRACE(std::string(name));
        auto bytes = foundation::files::readFile(curvesFolder() / (std::string(name) + ".acv"));
        ASSERT_TRUE(bytes.isOk());
        auto curve = media::parseCurveFile(*bytes);
        ASSERT_TRUE(curve.isOk());
        bool changes = false;
        for (int v : {0, 32, 64, 128, 192, 255}) {
            // Each channel gets its own value so that a mix-up between channels shows: v = 64
            // gives red 64, green 191 and blue 32.
            media::Bitmap one(1, 1, media::argb(255, v, 255 - v, v / 2));
            const auto out = filters->apply(media::Image(std::move(one)), index).pixel(0, 0);
            // The order of lookup matters: the channel's own table comes first, and its result is
            // the index into the composite table.
            EXPECT_EQ(media::redOf(out), curve->composite[curve->red[v]]);
            EXPECT_EQ(media::greenOf(out), curve->composite[curve->green[255 - v]]);
            EXPECT_EQ(media::blueOf(out), curve->composite[curve->blue[v / 2]]);
            // One changed pixel among the six is enough. Without this check a file of identity
            // tables would pass the comparisons above.
            changes |= out != media::argb(255, v, 255 - v, v / 2);
        }
        EXPECT_TRUE(changes) << "a curve file that changes nothing";
    }
}

}  // namespace
}  // namespace photos
