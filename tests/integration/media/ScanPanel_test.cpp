// The code scanner against the stack's devserver, as a user meets it: the
// camera sees a picture code whose picture the file server holds, the panel
// loads it over HTTP under the waiting view, and "发送" hands the picture to
// the screen that opened the scanner, which then closes. A picture code
// naming an address the server does not have leaves the panel without a
// button, and the waiting view goes.

#include <gtest/gtest.h>

#include "media/testing/ScanTest.h"
#include "platform/ui/NavigationController.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/media/FileProxyUpload.h"

namespace photos {
namespace {

class ScanOnStack : public testing::ScanTest {
  protected:
    void SetUp() override {
        if (!integration::stack().hasDevserver())
            GTEST_SKIP() << "devserver not built";
        base_ = integration::stack().httpBase;
        // The app's own picture cache over HTTP, one attempt per picture.
        media::ImageDownloadCache::Options options;
        options.diskFolder = dir_ / "pictures";
        options.maxAttempts = 1;
        media::ImageDownloadCache::setShared(
            std::make_shared<media::ImageDownloadCache>(options, media::httpImageFetcher()));
    }

    // A picture put on the file server, as a sender's upload would; its address.
    std::string uploadPicture(const media::Image& picture) {
        return integration::uploadToFileProxy(base_, *media::jpegRepresentation(picture, 0.9),
                                              "code.jpg");
    }

    void openScanner() {
        host_ = std::make_shared<ui::ViewController>();
        window_ = ui_.showWindow(host_);
        scanner_ = QRCodeViewController::initWithNibName();
        scanner_->setComeFrom(kScanFromIM);
        scanner_->setCamera(camera_.get());
        scanner_->setHandleScanResultCallBackEvent(
            [this](const std::string& kind, const ScanContent& content) {
                sentKind_ = kind;
                sentImage_ = content.image;
            });
        host_->presentViewController(std::make_shared<ui::NavigationController>(scanner_), true);
        ui_.advance(QRCodeViewController::kStartDelay + 1);
    }
    TDScanResultView* panelOnScreen() {
        for (const auto& v : window_->subviews())
            if (auto* p = dynamic_cast<TDScanResultView*>(v.get()))
                return p;
        return nullptr;
    }

    std::string base_;
    std::shared_ptr<ui::ViewController> host_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<QRCodeViewController> scanner_;
    std::string sentKind_;
    media::Image sentImage_;
};

TEST_F(ScanOnStack, APictureCodeLoadsFromTheFileServerAndIsSent) {
    const std::string url = uploadPicture(media::samplePicture(400, 300, 4));
    ASSERT_FALSE(url.empty());
    pointCameraAt(frameWith(*media::qrCodePicture("dorva+{\"bigimageurl\":\"" + url + "\"}", 3)));
    openScanner();
    TDScanResultView* panel = panelOnScreen();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(prompts_->waitingTexts(), std::vector<std::string>{"加载图片中..."});
    ASSERT_TRUE(waitUntil([&] { return !prompts_->waiting(); }));
    ASSERT_FALSE(panel->sendBtn()->isHidden());
    EXPECT_EQ(panel->sendBtn()->currentTitle(), "发送");
    EXPECT_EQ(panel->resultImageView()->image().pixelWidth(), 400);

    ui::testing::tap(*panel->sendBtn());
    ui_.advance(1);
    EXPECT_EQ(sentKind_, kScanResultImage);
    EXPECT_EQ(sentImage_.pixelHeight(), 300);
    EXPECT_EQ(host_->presentedViewController(), nullptr);
}

TEST_F(ScanOnStack, AnAddressTheServerDoesNotHaveLeavesNoButton) {
    pointCameraAt(frameWith(*media::qrCodePicture(
        "dorva+{\"bigimageurl\":\"" + base_ + "dfs/download/M00/00/00/nothing-here.jpg\"}", 3)));
    openScanner();
    TDScanResultView* panel = panelOnScreen();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !prompts_->waiting(); }));
    EXPECT_TRUE(panel->sendBtn()->isHidden());
    EXPECT_TRUE(panel->resultImageView()->image().isNull());
    ui::testing::tap(*panel, {160, 20});
    EXPECT_TRUE(scanner_->zBarRV()->isRunning());  // back to scanning
    EXPECT_TRUE(sentKind_.empty());
}

}  // namespace
}  // namespace photos
