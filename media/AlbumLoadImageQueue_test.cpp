/*
 * Checks both ways to a picture, setImageAtPath on a view and the synchronous getImageByPath,
 * against the one process-wide queue and cache. Tests compare shared pixels to prove that a
 * picture came from memory and was not decoded again. Queued loads reach their view only after
 * settle().
 */
#include "media/AlbumLoadImageQueue.h"

#include <gtest/gtest.h>

#include "media/ImageViewAlbumLoading.h"
#include "media/testing/MediaTest.h"

namespace photos {
namespace {

class AlbumQueueTest : public testing::MediaTest {
  protected:
    // The cache outlives each test, so it is emptied before and after; otherwise a picture left by
    // one test could answer another.
    AlbumQueueTest() { AlbumLoadImageQueue::sharedImageQueue().setImageCacheInfo({}); }
    ~AlbumQueueTest() override { AlbumLoadImageQueue::sharedImageQueue().setImageCacheInfo({}); }
    // The worker has to finish first, so that whatever its completions post to the main thread is
    // already waiting when runMain runs.
    void settle() {
        AlbumLoadImageQueue::sharedImageQueue().queue().waitUntilAllOperationsAreFinished();
        ui_.runMain();
    }
    ui::Image placeholder_ = ui::Image(media::Bitmap(2, 2, 0xff00ff00));
};

TEST_F(AlbumQueueTest, PathsThatCannotBeLoadedShowThePlaceholderAndQueueNothing) {
    std::filesystem::create_directories(root_ / "x");
    // A name that put() is given too, yet the table expects it to be refused before a read is
    // queued, just like the missing file.
    const std::string kovara = put("x/kovara", 1).string();
    struct Case {
        std::string path;
        bool placeholder;
    } cases[] = {{"", true}, {"", false}, {(root_ / "missing.jpg").string(), true}, {kovara, true}};
    for (const Case& c : cases) {
        // The view starts with a white pixel, so a call that left it untouched would fail either
        // check.
        auto view = std::make_shared<ui::ImageView>(ui::Image(media::Bitmap(1, 1, 0xffffffff)));
        if (c.placeholder) {
            setImageAtPath(*view, c.path, placeholder_);
            EXPECT_TRUE(view->image().sharesPixelsWith(placeholder_)) << c.path;
        } else {
            setImageAtPath(*view, c.path);
            EXPECT_TRUE(view->image().isNull()) << "no placeholder clears the view";
        }
        EXPECT_EQ(AlbumLoadImageQueue::sharedImageQueue().queue().operationCount(), 0u);
        EXPECT_TRUE(AlbumLoadImageQueue::sharedImageQueue().getImageByPath(c.path).isNull());
    }
    EXPECT_TRUE(AlbumLoadImageQueue::sharedImageQueue().imageCacheInfo().empty());
}

TEST_F(AlbumQueueTest, AFileIsReadOnceThenServedFromMemoryByEitherRoad) {
    const std::string path = put("a.jpg", 1, 60, 40).string();
    auto first = std::make_shared<ui::ImageView>();
    setImageAtPath(*first, path, placeholder_);
    EXPECT_TRUE(first->image().sharesPixelsWith(placeholder_)) << "until it is read";
    settle();
    ASSERT_FALSE(first->image().isNull());
    EXPECT_EQ(first->image().pixelWidth(), 60);

    auto second = std::make_shared<ui::ImageView>();
    setImageAtPath(*second, path);
    // No settle() comes between the call and this check, so a queued load could not pass it.
    EXPECT_TRUE(second->image().sharesPixelsWith(first->image())) << "at once, from the cache";
    EXPECT_EQ(AlbumLoadImageQueue::sharedImageQueue().queue().operationCount(), 0u);

    std::filesystem::remove(path);  // from now on only memory can answer
    const ui::Image direct = AlbumLoadImageQueue::sharedImageQueue().getImageByPath(path);
    EXPECT_TRUE(direct.sharesPixelsWith(first->image()));
}

TEST_F(AlbumQueueTest, TheSynchronousRoadCachesWhatDecodedAndNothingElse) {
    const std::string good = put("b.jpg", 2).string();
    const auto bad = root_ / "bad.jpg";
    ASSERT_TRUE(foundation::files::writeAtomically(bad, "not a picture").isOk());
    auto& queue = AlbumLoadImageQueue::sharedImageQueue();
    const ui::Image image = queue.getImageByPath(good);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(queue.getImageByPath(good).sharesPixelsWith(image));
    EXPECT_TRUE(queue.getImageByPath(bad.string()).isNull());
    // A null picture and an empty path are both refused, and bad.jpg did not decode, which leaves
    // b.jpg as the single entry.
    queue.cacheImage({}, "x");
    queue.cacheImage(image, "");
    EXPECT_EQ(queue.imageCacheInfo().size(), 1u);
}

TEST_F(AlbumQueueTest, ALoadOvertakenByANewerPathForTheSameViewIsDropped) {
    const std::string older = put("old.jpg", 3, 30, 30).string();
    const std::string newer = put("new.jpg", 4, 50, 50).string();
    auto view = std::make_shared<ui::ImageView>();
    // With no operation allowed to run, both loads are requested before either can finish; raising
    // the limit to 1 then releases them.
    AlbumLoadImageQueue::sharedImageQueue().queue().setMaxConcurrentOperationCount(0);  // hold
    setImageAtPath(*view, older);
    setImageAtPath(*view, newer);
    AlbumLoadImageQueue::sharedImageQueue().queue().setMaxConcurrentOperationCount(1);
    settle();
    ASSERT_FALSE(view->image().isNull());
    // The newer file is 50 wide and the older 30, so the width tells which load won.
    EXPECT_EQ(view->image().pixelWidth(), 50);
}

}  // namespace
}  // namespace photos
