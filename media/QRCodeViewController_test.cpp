/*
 * Drives the scanner from opening to closing on a UI clock that moves only when a test advances
 * it: the delayed start, codes from the camera and the photo library, the panel, and the ways back
 * to scanning. Each test points the camera, calls open(), advances past kStartDelay and then
 * checks what is on screen. The state to watch is the pair of reader and scan line, which run or
 * stop together, and isWaiting(), which is set while the scanner must not take another code. Sent
 * codes collect in sent_, and closed() asks the host whether it still presents anything.
 */
#include "media/QRCodeViewController.h"

#include "media/testing/ScanTest.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/AppDelegateHooks.h"

namespace photos {
namespace {

using ui::testing::tap;

class ScannerTest : public testing::ScanTest {
  protected:
    // The chat screen's way: the scanner in a navigation controller,
    // presented modally from the screen on top.
    void open(const std::string& from = "IM", bool withBlock = true) {
        // Each call builds a new host, window and scanner, so a test may open twice. Tag, camera
        // and block are set before presenting, since the camera has to be known before the reader
        // starts.
        host_ = std::make_shared<ui::ViewController>();
        window_ = ui_.showWindow(host_);
        scanner_ = QRCodeViewController::initWithNibName();
        scanner_->setComeFrom(from);
        scanner_->setCamera(camera_.get());
        if (withBlock)
            scanner_->setHandleScanResultCallBackEvent(
                [this](const std::string& kind, const ScanContent& content) {
                    // One entry per call of the block, kind first: a QR code reading "x" gives
                    // "text x". Comparing the whole vector therefore also shows that a code was
                    // handed on only once.
                    sent_.push_back(kind + " " + content.text);
                });
        host_->presentViewController(std::make_shared<ui::NavigationController>(scanner_), true);
        // This half second counts towards the 2 s start delay, so 1.5 s of it are left when open()
        // returns.
        ui_.advance(0.5);
    }
    // The reader does not exist until the delayed start has run, hence the null check; before that
    // the answer is false.
    bool reading() const { return scanner_->zBarRV() && scanner_->zBarRV()->isRunning(); }
    bool closed() const { return host_->presentedViewController() == nullptr; }
    // The panel is a direct child of the window, not of the scanner's view. The window owns it, so
    // look it up again after a dismissal instead of keeping the old pointer.
    TDScanResultView* panelOnScreen() {
        for (const auto& v : window_->subviews())
            if (auto* p = dynamic_cast<TDScanResultView*>(v.get()))
                return p;
        return nullptr;
    }
    // The library button, then "从相册选择二维码", then the picture `name`.
    void pickFromLibrary(const std::string& name) {
        // A failed ASSERT in here leaves only this helper; the calling test runs on and has to
        // check the outcome itself.
        scanner_->onClickRightPhotoLibraryBtn();
        ASSERT_NE(scanner_->sourceSheet(), nullptr);
        EXPECT_EQ(scanner_->sourceSheet()->buttonTitleAtIndex(
                      scanner_->sourceSheet()->firstOtherButtonIndex()),
                  "从相册选择二维码");
        scanner_->sourceSheet()->clickButton(scanner_->sourceSheet()->firstOtherButtonIndex());
        ui_.advance(0.5);
        ASSERT_NE(scanner_->pictureReader(), nullptr);
        // The shared pointer keeps the picker alive through the loop, even if the scanner lets go
        // of it while handling the pick.
        auto picker = std::static_pointer_cast<UIImagePickerController>(
            scanner_->pictureReader()->shared_from_this());
        // A name that is not in the root album picks nothing, which then shows up as a missing
        // panel or alert in the test.
        for (const auto& asset : rootAlbum().assets)
            if (asset.path.filename() == name)
                picker->pickAsset(asset);
        ui_.advance(0.5);
    }

    std::shared_ptr<ui::ViewController> host_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<QRCodeViewController> scanner_;
    std::vector<std::string> sent_;
};

TEST_F(ScannerTest, ACameraCodeShowsInThePanelAndSendingHandsItOnOnceAndCloses) {
    pointCameraAt(frameWith(*media::qrCodePicture("https://kovara.example/a", 4)));
    open();
    EXPECT_EQ(scanner_->title(), "二维码/条码");
    EXPECT_TRUE(scanner_->isWaiting());
    EXPECT_TRUE(scanner_->qrcAIV()->isAnimating());
    scanner_->onClickRightPhotoLibraryBtn();  // within the first 2 s: nothing
    EXPECT_EQ(scanner_->sourceSheet(), nullptr);

    // 2.0 - 0.5 + 0.01 makes 2.01 s since opening: the reader has just started, and isWaiting()
    // can be seen false before a code sets it again.
    ui_.advance(QRCodeViewController::kStartDelay - 0.5 + 0.01);  // open() took 0.5 s; no frame yet
    EXPECT_FALSE(scanner_->qrcAIV()->isAnimating());
    EXPECT_FALSE(scanner_->isWaiting());
    ASSERT_NE(scanner_->zBarRV(), nullptr);
    // The reading square: the smaller side less 120, centred; the hint 20 above the bottom.
    const ui::Rect area = scanner_->view()->bounds();
    // For example, a 320 x 568 area gives a side of 320 - 120 = 200, centred on (160, 284).
    const double side = std::min(area.width(), area.height()) - 120;
    EXPECT_EQ(scanner_->zBarRV()->frame().size, (ui::Size{side, side}));
    EXPECT_EQ(scanner_->zBarRV()->center(), (ui::Point{area.width() / 2, area.height() / 2}));
    EXPECT_EQ(scanner_->scannerView()->frame(), scanner_->zBarRV()->frame());
    EXPECT_EQ(scanner_->qrcInfoView()->frame().maxY(), area.height() - 20);
    EXPECT_TRUE(scanner_->isScanLineRunning());

    ui_.advance(1);  // a few frames
    TDScanResultView* panel = panelOnScreen();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->result(), "https://kovara.example/a");
    EXPECT_EQ(panel->from(), "IM");
    // A shown code stops both reader and line and sets waiting, and that state is what turns the
    // library button off just below.
    EXPECT_FALSE(reading());
    EXPECT_FALSE(scanner_->isScanLineRunning());
    EXPECT_TRUE(scanner_->isWaiting());
    scanner_->onClickRightPhotoLibraryBtn();  // a result is shown: nothing
    EXPECT_EQ(scanner_->sourceSheet(), nullptr);

    tap(*panel->sendBtn());
    // The code stays in front of the camera during this second, so a reader restarted by the
    // closing screen would be caught by the checks that follow.
    ui_.advance(1);
    EXPECT_EQ(sent_, std::vector<std::string>{"text https://kovara.example/a"});
    EXPECT_TRUE(closed());
    EXPECT_FALSE(reading());  // no restart on the way out
}

// The application delegate: the panel goes into its window, and the
// scanner takes the tab bar's arrow away as it appears.
class RecordingAppDelegate : public AppDelegateHooks {
  public:
    ui::Window* window() override { return window_; }
    void loadGuideImageWithKey(const std::string&) override {}
    void removeTabBarArrow() override { ++arrowRemovals; }
    ui::Window* window_ = nullptr;
    int arrowRemovals = 0;
};
// Clears the global delegate on every way out of the test, including a failed ASSERT. Declare it
// after the delegate it registers: it is then destroyed first, and the global never points at a
// dead object.
struct Registered {
    explicit Registered(AppDelegateHooks* app) { setAppDelegate(app); }
    ~Registered() { setAppDelegate(nullptr); }
};

TEST_F(ScannerTest, DismissingThePanelGoesBackToScanningOnTheSameScreen) {
    RecordingAppDelegate app;
    Registered registered(&app);
    pointCameraAt(frameWith(*media::ean13Picture("590123412345", 2)));
    open("TDQue");
    // The window exists only after open(), but the panel needs it, so it is handed over before the
    // start delay runs out.
    app.window_ = window_.get();
    EXPECT_EQ(app.arrowRemovals, 1);
    ui_.advance(QRCodeViewController::kStartDelay + 1);
    TDScanResultView* panel = panelOnScreen();
    ASSERT_NE(panel, nullptr);
    // The picture is made from twelve digits and the thirteenth is the check digit: 17 + 3 x 22 =
    // 83, and 7 brings that to 90.
    EXPECT_EQ(panel->result(), "5901234123457");
    // The button's title follows the opener's tag: with "TDQue" the code is added.
    EXPECT_EQ(panel->sendBtn()->currentTitle(), "添加");
    tap(*panel, {160, 20});
    // The clock is not advanced after the tap, so removing the panel and restarting the reader
    // must both happen within the tap itself.
    EXPECT_EQ(panelOnScreen(), nullptr);
    EXPECT_TRUE(reading());
    EXPECT_TRUE(scanner_->isScanLineRunning());
    EXPECT_FALSE(scanner_->isWaiting());
    // The same code, still in view, counts again after the cache was flushed.
    ui_.advance(1);
    ASSERT_NE(panelOnScreen(), nullptr);
    EXPECT_TRUE(sent_.empty());
    EXPECT_FALSE(closed());
}

TEST_F(ScannerTest, AnInterleavedTwoOfFiveCodeIsNotReported) {
    pointCameraAt(frameWith(*media::interleaved2of5Picture("12345670")));
    open();
    ui_.advance(QRCodeViewController::kStartDelay + 2);
    // Without this count a missing panel would prove nothing, as the reader might not have looked
    // at a single frame.
    EXPECT_GT(scanner_->zBarRV()->framesRead(), 10u);
    EXPECT_EQ(panelOnScreen(), nullptr);
    EXPECT_TRUE(reading());
}

TEST_F(ScannerTest, ALibraryPictureCodeShowsWithoutTheReaderRunningUnderIt) {
    ASSERT_TRUE(foundation::files::writeAtomically(root_ / "qr.png",
                                                   png(*media::qrCodePicture("from the album", 6)))
                    .isOk());
    put("plain.jpg", 3);
    // The camera sees a picture without a code, so whatever the panel shows must come from the
    // library.
    pointCameraAt(media::samplePicture(640, 480, 9));
    open();
    ui_.advance(QRCodeViewController::kStartDelay);
    pickFromLibrary("qr.png");
    EXPECT_EQ(scanner_->presentedViewController(), nullptr);  // the picture reader closed
    TDScanResultView* panel = panelOnScreen();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->result(), "from the album");
    // Closing the picture reader brings the scanner back on screen, which must not restart the
    // camera while the panel is up.
    EXPECT_FALSE(reading());
    EXPECT_FALSE(scanner_->isScanLineRunning());
    EXPECT_TRUE(scanner_->isWaiting());
    tap(*panel, {160, 20});
    EXPECT_TRUE(reading());

    // A picture without a code: the alert, and scanning resumes once it is answered.
    pickFromLibrary("plain.jpg");
    ui::AlertView* alert = lastAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "没有扫二维码/条码");
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->tag(), QRCodeViewController::kNoCodeAlertTag);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Ok");
    // Reading waits for the answer to the alert; the picture reader's closing alone does not
    // resume it.
    EXPECT_FALSE(reading());
    alert->clickButton(0);
    ui_.advance(0.5);
    EXPECT_TRUE(reading());
    EXPECT_FALSE(scanner_->isWaiting());
}

TEST_F(ScannerTest, CancellingTheSheetOrThePictureReaderResumesScanning) {
    pointCameraAt(media::samplePicture(640, 480, 9));
    open();
    ui_.advance(QRCodeViewController::kStartDelay);
    scanner_->onClickRightPhotoLibraryBtn();
    // The button stops the reader as soon as the sheet opens, before anything is chosen, so each
    // way of cancelling has to start it again.
    EXPECT_FALSE(reading());
    EXPECT_FALSE(scanner_->isScanLineRunning());
    ASSERT_NE(scanner_->sourceSheet(), nullptr);
    EXPECT_EQ(
        scanner_->sourceSheet()->buttonTitleAtIndex(scanner_->sourceSheet()->cancelButtonIndex()),
        "取消");
    EXPECT_EQ(scanner_->sourceSheet()->actionSheetStyle(), ui::ActionSheetStyle::BlackTranslucent);
    scanner_->sourceSheet()->clickButton(scanner_->sourceSheet()->cancelButtonIndex());
    ui_.advance(0.5);
    EXPECT_TRUE(reading());
    EXPECT_TRUE(scanner_->isScanLineRunning());

    // The second way out: go on from the sheet to the picture reader and cancel there.
    scanner_->onClickRightPhotoLibraryBtn();
    scanner_->sourceSheet()->clickButton(scanner_->sourceSheet()->firstOtherButtonIndex());
    ui_.advance(0.5);
    ASSERT_NE(scanner_->pictureReader(), nullptr);
    scanner_->pictureReader()->cancel();
    ui_.advance(0.5);
    EXPECT_EQ(scanner_->presentedViewController(), nullptr);
    EXPECT_TRUE(reading());
}

TEST_F(ScannerTest, ClosingEarlyStopsTheDelayedStartAndASendWithoutABlockOnlyCloses) {
    pointCameraAt(frameWith(*media::qrCodePicture("no block", 4)));
    open();
    scanner_->gotoVesko();
    // The scanner was closed 0.5 s after opening; this runs well past the 2 s mark. Because
    // scanner_ still holds the object, the null reader shows that the start was called off, not
    // merely lost with the scanner.
    ui_.advance(QRCodeViewController::kStartDelay + 1);
    EXPECT_TRUE(closed());
    EXPECT_EQ(scanner_->zBarRV(), nullptr);

    sent_.clear();
    // An empty block must not be called: the tap on send still closes the scanner, and nothing is
    // recorded.
    open("IM", /*withBlock=*/false);
    ui_.advance(QRCodeViewController::kStartDelay + 1);
    TDScanResultView* panel = panelOnScreen();
    ASSERT_NE(panel, nullptr);
    tap(*panel->sendBtn());
    ui_.advance(1);
    EXPECT_TRUE(closed());
    EXPECT_TRUE(sent_.empty());
}

}  // namespace
}  // namespace photos
