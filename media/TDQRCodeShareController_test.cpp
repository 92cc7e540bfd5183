/*
 * Pushes the screen onto a real navigation stack, checks its texts, decodes the displayed picture
 * and then goes back. The decoded text is compared with kShareInstallAddress, so changing the
 * constant without redrawing the resource fails here.
 */
#include "media/TDQRCodeShareController.h"

#include "media/testing/MediaTest.h"
#include "platform/media/CodeReader.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/NavigationController.h"

namespace photos {
namespace {

class ShareScreenTest : public testing::MediaTest {
  protected:
    ShareScreenTest() {
        // The image store is shared by the whole process, so the fixture points it at the source
        // tree's pictures and the destructor resets it for later tests.
        media::ImageResources::shared().reset(
            std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
    }
    ~ShareScreenTest() override { media::ImageResources::shared().reset({}, 2); }
};

TEST_F(ShareScreenTest, ShowsTheInstallCodeThatTheScannerReadsBackAndGoesBack) {
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    auto window = ui_.showWindow(nav);
    auto screen = TDQRCodeShareController::initWithNibName();
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
    nav->pushViewController(screen, true);
    ui_.advance(1);
    EXPECT_EQ(screen->navigationItem().title(), "二维码分享");
    EXPECT_EQ(screen->appAuthorLabel()->text(), "扫一扫上面二维码安装Kerul");

    const media::Image shown = screen->QRCodeImageView()->image();
    ASSERT_FALSE(shown.isNull());
    media::CodeReader reader;
    auto symbols = reader.scan(shown);
    ASSERT_TRUE(symbols.isOk());
    ASSERT_EQ(symbols->size(), 1u);
    EXPECT_EQ((*symbols)[0].typeName, "QR-Code");
    EXPECT_EQ((*symbols)[0].data, kShareInstallAddress);

    screen->backFirstPageAction();
    ui_.advance(1);
    // Only the root controller is left, which shows that the pop took place.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace photos
