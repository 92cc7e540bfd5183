#include "platform/media/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

namespace media {
namespace {

#if defined(__GLIBC__)
// Pictures of many sizes made and dropped frame after frame among small
// blocks that stay (a screen's rows), with the heap set up as the app sets
// it up. The exit status is the heap's free bytes grown, in MiB.
int heldAfterPictures() {
    if (!foundation::fixHeapBounds())
        return 100;
    const long before = static_cast<long>(mallinfo2().fordblks);
    std::vector<void*> rows;
    rows.reserve(300);
    for (int frame = 0; frame < 300; ++frame) {
        // A bubble and an avatar a frame, as a chat places them, and a
        // row's small block that stays.
        Image bubble(Bitmap(300 + frame % 37, 80 + frame % 23, 0xff336699u), 2);
        Image avatar(Bitmap(88, 88 + frame % 5, 0xff996633u), 2);
        void* row = std::malloc(96);
        std::memset(row, 1, 96);
        rows.push_back(row);
    }
    const long held = static_cast<long>(mallinfo2().fordblks) - before;
    for (void* row : rows)
        std::free(row);
    return static_cast<int>(std::clamp(held / (1 << 20), 0L, 99L));
}
#endif

TEST(Image, PicturesMadeAndDroppedAmongBlocksThatStayLeaveNoHeapHeld) {
#if defined(__GLIBC__)
    if (!foundation::kPicturesHaveOwnMappings)
        GTEST_SKIP() << "this build's allocator (a sanitizer's) keeps pictures in its heap";
    // Of about 60 MB of pictures, none stays held in the heap (in it, they
    // leave a hole of each size among the rows).
    EXPECT_EXIT(_exit(heldAfterPictures()), ::testing::ExitedWithCode(0), "");
#else
    GTEST_SKIP() << "not glibc";
#endif
}

TEST(Image, APicturesPixelsAreWhatItWasMadeWith) {
    // Small (in the heap) and large (a mapping of its own) alike.
    for (const auto [w, h] : {std::pair{3, 2}, std::pair{400, 300}}) {
        Bitmap bitmap(w, h, 0xff102030u);
        bitmap.at(w - 1, h - 1) = 0xff405060u;
        const Image image(std::move(bitmap), 2);
        ASSERT_EQ(image.pixelWidth(), w);
        EXPECT_EQ(image.pixel(0, 0), 0xff102030u);
        EXPECT_EQ(image.pixel(w - 1, h - 1), 0xff405060u);
        Bitmap copy = image.bitmap();
        EXPECT_EQ(copy.pixels, image.bitmap().pixels);
    }
}

}  // namespace
}  // namespace media
