/*
 * Runs the code scanning screen: a spinner first, then, after a short timer, the camera reader
 * with a moving line over it. A code that is read stops both and opens the result panel; sending
 * hands the text to the opener's block and closes the screen, cancelling resumes reading. The
 * camera button leads through a sheet to the photo library, and a code found in the chosen picture
 * opens the same panel. isWaiting_ blocks that button during the start and while a result is
 * handled; the panel and alertShown_ keep viewDidAppear from restarting the reader.
 */
#include "media/QRCodeViewController.h"

#include <algorithm>

#include "media/PhotoPicking.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "ui/controls/AppDelegateHooks.h"
#include "ui/controls/NavigationBarStyle.h"

namespace photos {
namespace {

// The cast lets the timing constants be fractions of a second; anything finer than the clock's
// tick is cut off.
foundation::Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<foundation::Clock::Duration>(
        std::chrono::duration<double>(s));
}

const ui::Color kFrameGreen = ui::Color::rgb255(0x35, 0xc7, 0x5a);

}  // namespace

std::shared_ptr<QRCodeViewController> QRCodeViewController::initWithNibName() {
    auto scanner = std::shared_ptr<QRCodeViewController>(new QRCodeViewController());
    // Set before the controller is handed out, so it already holds when the opener pushes it.
    scanner->setHidesBottomBarWhenPushed(true);
    return scanner;
}

// Timers go first, and the reader loses its delegate before it is stopped, so that stopping cannot
// call back into an object being destroyed.
QRCodeViewController::~QRCodeViewController() {
    if (delayedStart_)
        delayedStart_->invalidate();
    if (scannerTimer_)
        scannerTimer_->invalidate();
    if (zBarRV_) {
        zBarRV_->setReaderDelegate({});
        zBarRV_->stop();
    }
}

// Needs a shared_ptr that already owns the object: shared_from_this throws in the constructor and
// in the destructor.
std::shared_ptr<QRCodeViewController> QRCodeViewController::self() {
    return std::static_pointer_cast<QRCodeViewController>(shared_from_this());
}

// Only the spinner goes into the root view here. The frame with its line and the hint are built
// but stay out of the view until DelayStartScanning places them, so the size given to the frame
// here is provisional.
void QRCodeViewController::loadView() {
    const ui::Size size = ui::Screen::main().bounds().size;
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, size.width, size.height});
    root->setBackgroundColor(ui::Color::black());

    scannerView_ = std::make_shared<ui::View>(ui::Rect{60, 60, size.width - 120, size.width - 120});
    scannerView_->setBackgroundColor(ui::Color::clear());
    scannerView_->setBorderWidth(2);
    scannerView_->setBorderColor(kFrameGreen);
    scannerView_->setClipsToBounds(true);
    // Touches pass through the frame to whatever lies under it.
    scannerView_->setUserInteractionEnabled(false);
    scannerLine_ = std::make_shared<ui::View>(ui::Rect{0, 0, scannerView_->frame().width(), 2});
    scannerLine_->setBackgroundColor(kFrameGreen);
    scannerView_->addSubview(scannerLine_);

    qrcAIV_ =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::WhiteLarge);
    qrcAIV_->setCenter({size.width / 2, size.height / 2 - 40});
    qrcAIV_->setHidesWhenStopped(true);
    root->addSubview(qrcAIV_);

    qrcInfoView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 200, 40});
    qrcInfoView_->setBackgroundColor(ui::Color::white(0, 0.5));
    qrcInfoView_->setCornerRadius(5);
    auto hint = std::make_shared<ui::Label>(ui::Rect{0, 0, 200, 40});
    hint->setText(foundation::localizedString("将二维码/条码放入框内即可自动扫描"));
    hint->setFont(ui::Font::system(12));
    hint->setTextColor(ui::Color::white());
    hint->setTextAlignment(ui::TextAlignment::Center);
    qrcInfoView_->addSubview(hint);
    setView(root);
}

void QRCodeViewController::viewDidLoad() {
    // The view stops under the bars.
    setExtendsUnderTopBar(false);
    setTitle(foundation::localizedString("二维码/条码"));
    // Keeps the camera button without effect until DelayStartScanning has run.
    isWaiting_ = true;
    qrcAIV_->startAnimating();
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    // The buttons and timers hold on to their closures, so these capture a weak pointer; a strong
    // one could keep the controller alive through its own members.
    std::weak_ptr<QRCodeViewController> weak = self();
    navstyle::setRightBarButtonItem(
        navigationItem(), "Navigation-BarBtn-Camera.png", "Navigation-BarBtn-Camera-Press.png",
        [weak] {
            if (auto s = weak.lock())
                s->onClickRightPhotoLibraryBtn();
        },
        30, 30);
    navstyle::setLeftBarButtonItem(
        navigationItem(), "RPW_back.png", "RPW_back_press.png",
        [weak] {
            if (auto s = weak.lock())
                s->gotoVesko();
        },
        20, 20);
    // Kept in a member so that the destructor and gotoVesko can cancel a start that has not
    // happened yet.
    delayedStart_ =
        foundation::Timer::scheduled(seconds(kStartDelay), false, [weak](foundation::Timer&) {
            if (auto s = weak.lock()) {
                s->delayedStart_.reset();
                s->DelayStartScanning();
            }
        });
}

void QRCodeViewController::DelayStartScanning() {
    if (!isViewLoaded() || !view()->window())
        return;
    qrcAIV_->stopAnimating();
    isWaiting_ = false;

    const ui::Rect bounds = view()->bounds();
    // The square leaves 60 points on each side of the shorter dimension and never goes negative.
    // Bounds of 320 by 504 give side 200 at (60, 152).
    const double side = std::max(0.0, std::min(bounds.width(), bounds.height()) - 120);
    const ui::Rect square{(bounds.width() - side) / 2, (bounds.height() - side) / 2, side, side};
    // With all four margins flexible the square keeps its size and stays centred when the view is
    // resized.
    const unsigned flexibleMargins =
        ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin |
        ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin;

    zBarRV_ = std::make_shared<CodeReaderView>(square, camera_);
    // This pointer shares the controller's own reference count. One made from `this` alone would
    // start a second count and delete the object twice. The sheet, picker and alert delegates
    // below are made the same way.
    zBarRV_->setReaderDelegate(std::shared_ptr<CodeReaderViewDelegate>(self(), this));
    zBarRV_->setAutoresizingMask(flexibleMargins);
    view()->addSubview(zBarRV_);
    zBarRV_->setCenter({bounds.width() / 2, bounds.height() / 2});
    zBarRV_->start();

    // The frame needs its final size before scannerStart, because sweepLine takes the line's width
    // and travel from it.
    scannerView_->setFrame(square);
    scannerView_->setAutoresizingMask(flexibleMargins);
    if (scannerView_->superview() != view())
        view()->addSubview(scannerView_);
    // The reader view was just added on top, so the frame has to come forward to be seen over the
    // camera picture.
    view()->bringSubviewToFront(scannerView_.get());
    scannerStart();

    qrcInfoView_->setFrame({(bounds.width() - 200) / 2, bounds.height() - 20 - 40, 200, 40});
    // The bottom margin is the fixed one, so the hint stays 20 points above the lower edge after a
    // resize.
    qrcInfoView_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                                      ui::Autoresizing::FlexibleRightMargin |
                                      ui::Autoresizing::FlexibleTopMargin);
    if (qrcInfoView_->superview() != view())
        view()->addSubview(qrcInfoView_);
}

void QRCodeViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* app = getAppDelegate())
        app->removeTabBarArrow();
}

void QRCodeViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (qrcAIV_ && qrcAIV_->isAnimating())
        return;  // the delayed start has not run
    // A code on screen (read from a library picture as the picker closed), or
    // the no-code alert: the reader waits for the user to leave them.
    if (isResultShown() || alertShown_)
        return;
    resumeScanning();
}

void QRCodeViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // This also runs when another screen covers this one; viewDidAppear starts reading again on
    // return.
    stopReader();
    scannerStop();
    ui::Screen::main().setStatusBarHidden(false);
}

bool QRCodeViewController::isResultShown() const {
    // The panel object is kept after it closes, so its place in a view tells whether it is
    // showing, not the pointer alone.
    return scanResultView_ && scanResultView_->superview() != nullptr;
}

// May run twice in a row, as when a cancelled picker calls it and viewDidAppear follows.
// scannerStart replaces the old timer, so the sweeps do not pile up.
void QRCodeViewController::resumeScanning() {
    if (zBarRV_)
        zBarRV_->start();
    isWaiting_ = false;
    scannerStart();
}

void QRCodeViewController::stopReader() {
    if (!zBarRV_)
        return;
    zBarRV_->stop();
    zBarRV_->flushCache();
}

void QRCodeViewController::gotoVesko() {
    // A start still pending is cancelled, so that no reader is built while the screen is closing.
    if (delayedStart_) {
        delayedStart_->invalidate();
        delayedStart_.reset();
    }
    dismissViewController(true);
}

// --- The scan line ---

void QRCodeViewController::scannerStart() {
    // Stopping first leaves at most one timer. The direct sweep is needed because a repeating
    // timer fires only after its first interval.
    scannerStop();
    sweepLine();
    std::weak_ptr<QRCodeViewController> weak = self();
    scannerTimer_ =
        foundation::Timer::scheduled(seconds(kLineRepeat), true, [weak](foundation::Timer&) {
            if (auto s = weak.lock())
                s->handleScannerEvent();
        });
}

void QRCodeViewController::scannerStop() {
    // Ends the repeats only; a sweep already under way runs to its end.
    if (!scannerTimer_)
        return;
    scannerTimer_->invalidate();
    scannerTimer_.reset();
}

void QRCodeViewController::handleScannerEvent() {
    sweepLine();
}

void QRCodeViewController::sweepLine() {
    const double width = scannerView_->frame().width();
    const double height = scannerView_->frame().height();
    // Old animations are cancelled before the line is put back at the top, or they could move it
    // again afterwards.
    ui::Animator::cancelAnimations(*scannerLine_);
    scannerLine_->setFrame({0, 0, width, 2});
    std::weak_ptr<ui::View> line = scannerLine_;
    ui::Animator::Options options;
    options.delay = kLineDelay;
    options.allowUserInteraction = true;
    ui::Animator::animate(
        kLineSweep, options,
        [line, width, height] {
            // The line is 2 points high, so in a frame of 200 it stops at y = 198, just inside the
            // lower edge.
            if (auto l = line.lock())
                l->setFrame({0, height - 2, width, 2});
        },
        [line, width](bool) {
            if (auto l = line.lock())
                l->setFrame({0, 0, width, 2});
        });
}

// --- Results ---

TDScanResultView& QRCodeViewController::scanResultView() {
    // Built on first use and then reused, so the two handlers are set just once.
    if (!scanResultView_) {
        scanResultView_ = TDScanResultView::loadFromLayout();
        std::weak_ptr<QRCodeViewController> weak = self();
        scanResultView_->setHandleSendActionEvent(
            [weak](const std::string& kind, const ScanContent& content) {
                auto s = weak.lock();
                if (!s)
                    return;
                // The opener may not have set a block; the code then goes nowhere.
                if (s->handleScanResultCallBackEvent_) {
                    // The copy keeps the block whole while it runs, even if it replaces or clears
                    // the member.
                    auto block = s->handleScanResultCallBackEvent_;
                    block(kind, content);
                }
                s->gotoVesko();
            });
        scanResultView_->setHandleCancelEvent([weak] {
            auto s = weak.lock();
            if (!s)
                return;
            // The panel also runs this as it goes for a send; the scanner then
            // closes, so reading does not start again.
            if (s->scanResultView_ && s->scanResultView_->isSending())
                return;
            s->resumeScanning();
        });
    }
    return *scanResultView_;
}

void QRCodeViewController::handleScanByResult(const std::string& text) {
    // Camera and library codes meet here, so both get the same panel and the same comeFrom_.
    scanResultView().showTDScanResultViewBySupVC(this, text, comeFrom_);
}

void QRCodeViewController::readerViewDidReadSymbols(
    CodeReaderView& reader, const std::vector<media::DecodedSymbol>& symbols, const media::Image&) {
    if (symbols.empty())
        return;
    isWaiting_ = true;
    // Only the first symbol is used. Its text is copied before the reader is stopped and flushed,
    // since `symbols` is merely a reference to the caller's data.
    const std::string text = symbols.front().data;
    reader.stop();
    reader.flushCache();
    scannerStop();
    handleScanByResult(text);
}

// --- Reading a library picture ---

void QRCodeViewController::onClickRightPhotoLibraryBtn() {
    // True before the reader has started and while a result is being handled; the tap is then
    // ignored.
    if (isWaiting_)
        return;
    stopReader();
    scannerStop();
    auto sheet = std::make_shared<ui::ActionSheet>(
        "", std::shared_ptr<ui::ActionSheetDelegate>(self(), this), "取消", "",
        std::vector<std::string>{"从相册选择二维码"});
    sheet->setActionSheetStyle(ui::ActionSheetStyle::BlackTranslucent);
    sourceSheet_ = sheet;
    sheet->showInView(view());
}

void QRCodeViewController::clickedButtonAtIndex(ui::ActionSheet& sheet, int index) {
    // Holds the sheet while the member is cleared, because `sheet` may refer to that very object
    // and is still read below.
    auto keep = sourceSheet_;
    sourceSheet_.reset();
    // A negative index counts as a cancel, and reading goes on.
    if (index == sheet.cancelButtonIndex() || index < 0) {
        resumeScanning();
        return;
    }
    chooseLibraryPicture();
}

void QRCodeViewController::chooseLibraryPicture() {
    if (zBarRV_)
        zBarRV_->stop();
    scannerStop();
    auto picker = UIImagePickerController::create();
    picker->setSourceType(UIImagePickerControllerSourceType::PhotoLibrary);
    picker->setMediaTypes({kUTTypeImage});
    picker->setDelegate(std::shared_ptr<UIImagePickerControllerDelegate>(self(), this));
    // The member keeps the picker owned until one of its two callbacks releases it.
    pictureReader_ = picker;
    presentViewController(picker, true);
}

void QRCodeViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    UIImagePickerController&, const ImagePickerInfo* info) {
    std::string text;
    bool found = false;
    // Missing info, an empty picture, a failed scan and a picture without codes all leave `found`
    // false and end in the alert.
    if (info && !info->UIImagePickerControllerOriginalImage.isNull()) {
        media::CodeReader reader;
        auto symbols = reader.scan(info->UIImagePickerControllerOriginalImage);
        if (symbols.isOk() && !symbols->empty()) {
            text = symbols->front().data;
            found = true;
        }
    }
    pictureReader_.reset();
    if (found) {
        isWaiting_ = true;
        // The panel goes up before the picker is dismissed, so that viewDidAppear finds it showing
        // and leaves the reader stopped.
        handleScanByResult(text);
        dismissViewController(true);
        return;
    }
    dismissViewController(true);
    // Stays set until the alert's button is pressed, which is what resumes reading in place of
    // viewDidAppear.
    alertShown_ = true;
    auto alert =
        std::make_shared<ui::AlertView>("", foundation::localizedString("没有扫二维码/条码"),
                                        std::shared_ptr<ui::AlertViewDelegate>(self(), this), "Ok");
    alert->setTag(kNoCodeAlertTag);
    alert->show();
}

void QRCodeViewController::imagePickerControllerDidCancel(UIImagePickerController&) {
    pictureReader_.reset();
    resumeScanning();
    dismissViewController(true);
}

void QRCodeViewController::clickedButtonAtIndex(ui::AlertView& alert, int) {
    // Only the no-code alert is handled. It has a single button, so the index is not needed.
    if (alert.tag() != kNoCodeAlertTag)
        return;
    alertShown_ = false;
    resumeScanning();
}

}  // namespace photos
