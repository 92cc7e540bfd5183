/*
 * Checks that the controls' loader and the big picture screen share one download cache. A picture
 * is first loaded through the loader, then the same cache is made the shared one and the screen is
 * shown with the same address.
 */
#include "media/PictureServices.h"

#include "media/TDBigImageViewController.h"
#include "media/testing/MediaTest.h"

namespace photos {
namespace {

class PictureServicesTest : public testing::MediaTest {};

TEST_F(PictureServicesTest, TheControlsAndTheBigPictureLoadThroughTheSharedCache) {
    const auto file = put("p.jpg", 1);
    media::ImageDownloadCache::Options options;
    options.diskFolder = dir_ / "cache";
    auto cache = std::make_shared<media::ImageDownloadCache>(options, media::httpImageFetcher());
    CachedWebImageLoader loader(cache);
    media::Image got;
    loader.loadImage("file://" + file.string(), [&](media::Image image) { got = image; });
    // The completion may come later, so time is advanced before `got` is read; a null image would
    // mean it brought no picture.
    ui_.advance(1);
    ASSERT_FALSE(got.isNull());
    EXPECT_EQ(got.pixelWidth(), 120);
    EXPECT_FALSE(cache->cachedImage("file://" + file.string()).isNull());

    media::ImageDownloadCache::setShared(cache);
    auto host = std::make_shared<ui::ViewController>();
    auto window = ui_.showWindow(host);
    auto big = std::make_shared<TDBigImageViewController>();
    big->setImageUrl("file://" + file.string());
    host->presentViewController(big, false);
    ui_.advance(1);
    EXPECT_TRUE(big->iconView()->image().sharesPixelsWith(got));  // from memory, at once
    // The shared cache outlives the test, so it is cleared for the tests that follow.
    media::ImageDownloadCache::setShared(nullptr);
}

}  // namespace
}  // namespace photos
