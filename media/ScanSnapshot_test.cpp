// The scanner, the scanned-code panel and the QR share screen drawn with the
// app's font and compared with the reference pictures in testdata/snapshots
// (UPDATE_SNAPSHOTS=1 rewrites them).

#include "media/QRCodeViewController.h"
#include "media/TDQRCodeShareController.h"
#include "media/testing/ScanTest.h"
#include "platform/media/ImageResources.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"

namespace photos {
namespace {

class ScanSnapshots : public testing::ScanTest {
  protected:
    // The Pango measurer stays in force for as long as font_ lives, so text is laid out with real
    // glyph widths. If it cannot be created, value() fails here, before any picture is compared.
    ScanSnapshots() : font_(render::PangoTextMeasurer::create().value()) {
        media::ImageResources::shared().reset(
            std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
    }
    // The image folder is shared by the whole process; emptying it keeps later tests from drawing
    // with the app's pictures.
    ~ScanSnapshots() override { media::ImageResources::shared().reset({}, 2); }

    ::testing::AssertionResult matches(ui::View& view, const std::string& name) {
        return render::testing::snapshotMatches(view, APP_TEST_DATA_DIR, name);
    }
    std::shared_ptr<QRCodeViewController> openScanner() {
        host_ = std::make_shared<ui::ViewController>();
        window_ = ui_.showWindow(host_);
        auto scanner = QRCodeViewController::initWithNibName();
        scanner->setComeFrom("IM");
        scanner->setCamera(camera_.get());
        host_->presentViewController(std::make_shared<ui::NavigationController>(scanner), true);
        // Ends just after the delayed start, so the callers' own advances count from the moment
        // reading begins.
        ui_.advance(QRCodeViewController::kStartDelay + 0.01);
        return scanner;
    }

    ui::ScopedTextMeasurer font_;
    std::shared_ptr<ui::ViewController> host_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(ScanSnapshots, TheScannerReading) {
    pointCameraAt(media::samplePicture(640, 480, 12));
    auto scanner = openScanner();
    // A sweep takes kLineSweep, 3.0 s, so a change to it or to this advance moves the line in the
    // reference picture.
    ui_.advance(1.5);  // the line half way down
    EXPECT_TRUE(matches(*window_, "scanner_reading"));
}

TEST_F(ScanSnapshots, TheResultPanelOverTheScanner) {
    pointCameraAt(
        frameWith(*media::qrCodePicture("https://kovara.example/invite/demo?from=scan", 4)));
    auto scanner = openScanner();
    ui_.advance(1);
    EXPECT_TRUE(matches(*window_, "scan_result_panel"));
}

TEST_F(ScanSnapshots, APictureCodeLoadedInThePanel) {
    const std::string url = "http://127.0.0.1:9/code.png";
    window_ = ui_.showWindow(std::make_shared<ui::ViewController>());
    auto panel = TDScanResultView::loadFromLayout();
    // The panel is shown without a scanner: the text after "dorva+" is JSON, and its bigimageurl
    // is the picture to load.
    panel->showTDScanResultViewBySupVC(nullptr, "dorva+{\"bigimageurl\":\"" + url + "\"}", "IM");
    // The answer can only go to a request already made, so wait for the panel to ask.
    fetcher_->waitForAsks(1);
    fetcher_->answer(url, png(media::samplePicture(300, 400, 8)));
    // The send button appears once the picture is in; waiting for it keeps the loading state out
    // of the snapshot.
    ASSERT_TRUE(waitUntil([&] { return !panel->sendBtn()->isHidden(); }));
    EXPECT_TRUE(matches(*window_, "scan_result_picture"));
}

TEST_F(ScanSnapshots, TheQrShareScreen) {
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    window_ = ui_.showWindow(nav);
    nav->pushViewController(TDQRCodeShareController::initWithNibName(), false);
    ui_.advance(1);
    EXPECT_TRUE(matches(*window_, "qr_share"));
}

}  // namespace
}  // namespace photos
