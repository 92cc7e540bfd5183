/*
 * Shows one scanned code over the window, as text or as a downloaded picture, and hands it back
 * through the owner's blocks. showTDScanResultViewBySupVC stores the input and runs
 * updateAllSubViews, which picks the mode from the prefix. A picture goes through loadPicture,
 * then endLoading, and on success pictureArrived. The loading_ flag ties the waiting view, the
 * deadline and the download together, so they are ended as one. Tap and button both close through
 * removeView, so the cancel block runs before a send too.
 */
#include "media/TDScanResultView.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/MySingleton.h"
#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageDownloadCache.h"
#include "platform/ui/Application.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "ui/controls/AppDelegateHooks.h"

namespace photos {
namespace {

constexpr const char* kCopyAction = "imCopy:";
constexpr std::size_t kMaxAddress = 4096;

std::shared_ptr<UserPrompts> prompts() {
    return MySingleton::instance().userPrompts();
}

// An absolute http(s) address with a host and nothing a request line could
// be bent by (spaces, control characters).
bool isWebAddress(const std::string& url) {
    if (url.empty() || url.size() > kMaxAddress)
        return false;
    // The unsigned type matters: where char is signed, a UTF-8 byte such as 0xE4 would be negative
    // and be refused as a control character.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f)
            return false;
    }
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    std::size_t hostStart = 0;
    if (lower.starts_with("https://")) {
        hostStart = 8;
    } else if (lower.starts_with("http://")) {
        hostStart = 7;
    } else {
        return false;
    }
    return hostStart < url.size() && url[hostStart] != '/' && url[hostStart] != '?' &&
           url[hostStart] != '#';
}

bool isInside(const ui::View* view, const ui::View* box) {
    // The walk starts at the view itself, so the box counts as inside itself. A null view gives
    // false.
    for (const ui::View* v = view; v; v = v->superview()) {
        if (v == box)
            return true;
    }
    return false;
}

}  // namespace

TDScanResultView::TDScanResultView() = default;

std::shared_ptr<TDScanResultView> TDScanResultView::loadFromLayout() {
    auto panel = std::shared_ptr<TDScanResultView>(new TDScanResultView());
    // Must run after the shared_ptr owns the panel, because buildLayout calls shared_from_this.
    panel->buildLayout();
    return panel;
}

void TDScanResultView::buildLayout() {
    const ui::Size screen = ui::Screen::main().bounds().size;
    setFrame({0, 0, screen.width, screen.height});
    setBackgroundColor(ui::Color::white(0, 0.85));
    // The result lies over the whole scanner until it is dismissed.
    ui::setOverlaysAnything(*this);

    resultImageView_ = std::make_shared<ui::ImageView>(bounds());
    resultImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    resultImageView_->setHidden(true);
    addSubview(resultImageView_);

    resultTextView_ = std::make_shared<ui::View>(ui::Rect{10, 10, screen.width - 20, 60});
    resultTextView_->setBackgroundColor(ui::Color::white());
    resultTextView_->setCornerRadius(6);
    resultTextContentLabel_ = std::make_shared<ui::Label>(ui::Rect{10, 10, screen.width - 40, 40});
    resultTextContentLabel_->setFont(ui::Font::system(16));
    resultTextContentLabel_->setTextColor(ui::Color::black());
    resultTextContentLabel_->setNumberOfLines(0);
    resultTextContentLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    // Touches on the text land on its box, as the gestures expect.
    resultTextContentLabel_->setUserInteractionEnabled(false);
    resultTextView_->addSubview(resultTextContentLabel_);
    addSubview(resultTextView_);

    sendBtn_ = std::make_shared<ui::Button>(
        ui::Rect{(screen.width - 120) / 2, screen.height - 50, 120, 40});
    sendBtn_->setTitle("确定");
    sendBtn_->setTitleColor(ui::Color::white());
    sendBtn_->setBackgroundColor(ui::Color::rgb255(0x2b, 0x9a, 0x4f));
    sendBtn_->setCornerRadius(5);
    // The button and both recognizers belong to the panel and store these handlers. Strong
    // captures would form a cycle, and the destructor, which ends a running load, would never run.
    std::weak_ptr<TDScanResultView> weak =
        std::static_pointer_cast<TDScanResultView>(shared_from_this());
    sendBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock())
            self->sendBtnAction();
    });
    addSubview(sendBtn_);

    tap_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock())
            self->tapBgViewAction();
    });
    // Both recognizers ask this panel in shouldReceiveTouch, which tells them apart by comparing
    // with tap_ and longPress_.
    tap_->setDelegate(this);
    addGestureRecognizer(tap_);
    longPress_ =
        std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& recognizer) {
            if (auto self = weak.lock())
                self->longPressContentLabelAction(recognizer);
        });
    longPress_->setDelegate(this);
    addGestureRecognizer(longPress_);
}

TDScanResultView::~TDScanResultView() {
    // A panel let go of while its picture loads still takes the waiting view down.
    if (loading_) {
        // Weak pointers to the panel have already expired here, so neither the deadline nor the
        // download callback can end the load. The destructor does it directly.
        if (auto cache = media::ImageDownloadCache::shared())
            cache->cancel(this);
        if (auto p = prompts())
            p->appWaitingEnd();
    }
    if (pictureDeadline_)
        pictureDeadline_->invalidate();
}

void TDScanResultView::showTDScanResultViewBySupVC(ui::ViewController* supVC, std::string result,
                                                   std::string from) {
    supVC_ = supVC ? supVC->weak_from_this() : std::weak_ptr<ui::ViewController>{};
    result_ = std::move(result);
    from_ = std::move(from);
    const ui::Size screen = ui::Screen::main().bounds().size;
    setFrame({0, 0, screen.width, screen.height});
    ui::Window* window = nullptr;
    // The application's own window is preferred and the key window is the fallback. With neither,
    // the panel is still laid out but is attached nowhere.
    if (auto* app = getAppDelegate())
        window = app->window();
    if (!window)
        window = ui::Application::shared().keyWindow();
    if (window) {
        // A panel already in this window is only raised, so it can show one code after another
        // without being removed in between.
        if (superview() != window) {
            removeFromSuperview();
            window->addSubview(shared_from_this());
        } else {
            window->bringSubviewToFront(this);
        }
    }
    updateAllSubViews();
}

bool TDScanResultView::isPictureCode(std::string_view result) {
    return result.starts_with(kPicturePrefix);
}

std::optional<std::string> TDScanResultView::pictureAddress(std::string_view result) {
    if (!isPictureCode(result))
        return std::nullopt;
    const std::string_view json = result.substr(kPicturePrefix.size());
    auto object = foundation::parseBoundedJsonObject(json, {kMaxPictureCode, 8});
    if (!object.isOk())
        return std::nullopt;
    auto found = object->find("bigimageurl");
    // The type is checked before the value is read as a string, so {"bigimageurl":42} yields no
    // address.
    if (found == object->end() || !found->is_string())
        return std::nullopt;
    std::string url = found->get<std::string>();
    if (!isWebAddress(url))
        return std::nullopt;
    return url;
}

void TDScanResultView::updateAllSubViews() {
    const ui::Rect panel = bounds();
    if (loading_)
        endLoading();  // a new code replaces one still loading
    if (isPictureMode()) {
        resultTextView_->setHidden(true);
        resultImageView_->setFrame({0, 0, panel.width(), panel.height()});
        // Clears the picture of the previous code, which would otherwise stay visible while the
        // new one loads or after it fails.
        resultImageView_->setImage({});
        resultImageView_->setHidden(false);
        sendBtn_->setHidden(true);
        const std::string_view json = std::string_view(result_).substr(kPicturePrefix.size());
        auto object = foundation::parseBoundedJsonObject(json, {kMaxPictureCode, 8});
        // The button was hidden above and only pictureArrived reveals it. Unreadable JSON falls
        // through to placeButton, which may set a title but does not unhide, so no picture means
        // no button.
        if (object.isOk()) {
            auto found = object->find("bigimageurl");
            if (found == object->end())
                return;  // nothing to load, no button
            // Only web addresses are fetched: a code may not make the app read
            // its own files or reach other schemes.
            if (auto url = pictureAddress(result_))
                loadPicture(*url);
            return;
        }
    } else {
        resultImageView_->setHidden(true);
        resultTextView_->setHidden(false);
        // Must come before placeButton, which hides the button again for kScanFromShowCell.
        sendBtn_->setHidden(false);
        resultTextContentLabel_->setText(result_);
        ui::Size size = ui::TextMeasurer::current().size(result_, resultTextContentLabel_->font(),
                                                         panel.width() - 20);
        size.width = std::min(size.width, panel.width() - 20);
        // On a panel 568 high the text gets at most 448, so its box is 468 and, centred, spans 50
        // to 518, which is just where the button begins. The max keeps the height from going
        // negative on a panel lower than 120.
        size.height = std::min(size.height, std::max(0.0, panel.height() - 120));
        resultTextView_->setFrame({0, 0, size.width + 20, size.height + 20});
        resultTextView_->setCenter({panel.width() / 2, panel.height() / 2});
        resultTextContentLabel_->setFrame({10, 10, size.width, size.height});
    }
    placeButton();
}

void TDScanResultView::placeButton() {
    if (from_ == kScanFromIM) {
        sendBtn_->setTitle("发送");
    } else if (from_ == kScanFromQuestion) {
        sendBtn_->setTitle("添加");
    } else if (from_ == kScanFromShowCell) {
        sendBtn_->setHidden(true);
    } else {
        // An unknown tag returns before the frame is set, so the button keeps the title and place
        // it already had.
        std::fprintf(stderr, "TDScanResultView: unknown caller tag \"%s\"\n", from_.c_str());
        return;
    }
    const ui::Rect panel = bounds();
    const ui::Rect button = sendBtn_->frame();
    // Centred, with 10 left below: on a 320 by 568 panel the 120 by 40 button lands at x 100, y
    // 518.
    sendBtn_->setFrame({(panel.width() - button.width()) / 2, panel.height() - 10 - button.height(),
                        button.width(), button.height()});
}

void TDScanResultView::loadPicture(const std::string& url) {
    auto cache = media::ImageDownloadCache::shared();
    auto p = prompts();
    // Set before anything can fail, because endLoading returns at once when the flag is false and
    // the waiting view would then stay up.
    loading_ = true;
    if (p)
        p->appWaitingStart("加载图片中...");
    if (!cache) {
        endLoading();
        return;
    }
    std::weak_ptr<TDScanResultView> weak =
        std::static_pointer_cast<TDScanResultView>(shared_from_this());
    // The one-shot deadline is armed before the download starts, so endLoading finds a timer to
    // stop however soon the answer comes.
    pictureDeadline_ =
        foundation::Timer::scheduled(std::chrono::duration_cast<foundation::Clock::Duration>(
                                         std::chrono::duration<double>(kPictureTimeout)),
                                     false, [weak](foundation::Timer&) {
                                         if (auto self = weak.lock(); self && self->loading_) {
                                             if (auto c = media::ImageDownloadCache::shared())
                                                 c->cancel(self.get());
                                             self->endLoading();
                                         }
                                     });
    cache->load(this, url, [weak](foundation::Result<media::Image> image) {
        auto self = weak.lock();
        // Drops an answer that comes after the deadline or after the panel is gone.
        if (!self || !self->loading_)
            return;
        // Runs for failures as well, so the waiting view goes either way; a failed or null picture
        // then leaves the button hidden.
        self->endLoading();
        if (image.isOk() && !image->isNull())
            self->pictureArrived(*image);
    });
}

void TDScanResultView::endLoading() {
    if (!loading_)
        return;
    // Cleared first, so that a call back into this method from the steps below stops at the guard
    // and appWaitingEnd is called once per load.
    loading_ = false;
    if (pictureDeadline_) {
        pictureDeadline_->invalidate();
        pictureDeadline_.reset();
    }
    if (auto cache = media::ImageDownloadCache::shared())
        cache->cancel(this);
    if (auto p = prompts())
        p->appWaitingEnd();
}

void TDScanResultView::pictureArrived(media::Image image) {
    resultImageView_->setImage(std::move(image));
    // The button shows whatever the caller, with the title its tag gives.
    sendBtn_->setHidden(false);
    placeButton();
    // placeButton has just hidden the button for this tag, so it is shown again here. That branch
    // sets no title, so a fresh panel shows "确定".
    if (from_ == kScanFromShowCell)
        sendBtn_->setHidden(false);
}

void TDScanResultView::removeView() {
    // The window may hold the last reference, and the cancel block may drop others; this one keeps
    // the panel alive until the method returns.
    auto keep = shared_from_this();
    if (ui::MenuController::shared().isMenuVisible())
        ui::MenuController::shared().setMenuVisible(false);
    removeFromSuperview();
    if (handleCancelEvent_) {
        // Called through a copy, so the block may replace handleCancelEvent_ while it runs without
        // destroying itself.
        auto cancel = handleCancelEvent_;
        cancel();
    }
}

void TDScanResultView::sendBtnAction() {
    auto keep = shared_from_this();
    const bool picture = isPictureMode();
    // Raised only around removeView, so the cancel block sees isSending() as true for a send and
    // false for a tap on the background.
    sending_ = true;
    removeView();
    sending_ = false;
    if (!handleSendActionEvent_)
        return;
    auto send = handleSendActionEvent_;
    if (picture) {
        // Leaving the window does not clear the image view, so the picture can still be read from
        // it.
        send(kScanResultImage, ScanContent{{}, resultImageView_->image()});
    } else {
        send(kScanResultText, ScanContent{result_, {}});
    }
}

void TDScanResultView::tapBgViewAction() {
    removeView();
}

void TDScanResultView::longPressContentLabelAction(ui::GestureRecognizer& recognizer) {
    // A long press goes on reporting states as the finger moves and lifts; acting on Began alone
    // opens the menu once per press.
    if (recognizer.state() != ui::GestureState::Began)
        return;
    if (isFirstResponder())
        resignFirstResponder();
    if (!becomeFirstResponder()) {
        std::fprintf(stderr, "TDScanResultView: cannot become first responder for the copy menu\n");
        return;
    }
    auto& menu = ui::MenuController::shared();
    if (menu.isMenuVisible())
        menu.setMenuVisible(false);
    menu.setMenuItems({{foundation::localizedString("拷贝"), kCopyAction}});
    // The rectangle is in the text box's own coordinates, hence bounds and not frame.
    menu.setTargetRect(resultTextView_->bounds(), resultTextView_.get());
    menu.setMenuVisible(true, true);
}

void TDScanResultView::imCopy() {
    // Takes the label's whole text, including the part that a height-limited box does not show.
    ui::Pasteboard::general().setString(resultTextContentLabel_->text());
}

bool TDScanResultView::canPerformAction(std::string_view action) const {
    return action == kCopyAction;
}

bool TDScanResultView::performAction(std::string_view action) {
    if (action == kCopyAction) {
        imCopy();
        return true;
    }
    return ui::View::performAction(action);
}

bool TDScanResultView::gestureRecognizerShouldBegin(ui::GestureRecognizer&) {
    return true;
}

bool TDScanResultView::shouldReceiveTouch(ui::GestureRecognizer& recognizer,
                                          const ui::Touch& touch) {
    // The two gestures divide the panel: the text box takes only long presses and the rest only
    // taps, so touching the text never closes the panel.
    const bool onText = isInside(touch.view(), resultTextView_.get());
    if (&recognizer == tap_.get())
        return !onText;
    if (&recognizer == longPress_.get())
        return onText;
    return true;
}

}  // namespace photos
