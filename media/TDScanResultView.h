#pragma once
// The scanned-code panel: one code over the whole screen, with at most one
// action on it chosen by who opened it. The scanner opens it for every code
// it reads ("IM": "发送" sends the code into the conversation; "TDQue":
// "添加" adds it to the question); stored codes are shown for reading and
// copying only ("ShowScanCell": no button).
//
// A code that begins with "dorva+" is a picture code: the rest is a JSON
// object whose `bigimageurl` names the picture to show and hand back. The
// picture is only fetched from http(s) addresses, through the app's picture
// cache (which bounds the download and the decoder), and the blocking
// waiting view stays at most kPictureTimeout seconds.
//
// The panel hands results back through its two blocks; its owner decides
// where they go (the scanner passes them on to whoever opened it).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Timer.h"
#include "platform/media/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace photos {

// Result kinds a send handler receives.
inline constexpr const char* kScanResultImage = "image";
inline constexpr const char* kScanResultText = "text";
// Caller tags.
inline constexpr const char* kScanFromIM = "IM";
inline constexpr const char* kScanFromQuestion = "TDQue";
inline constexpr const char* kScanFromShowCell = "ShowScanCell";

// What a result carries: the code text for "text", the picture for "image"
// (null when the code's picture could not be had).
struct ScanContent {
    std::string text;
    media::Image image;
};

class TDScanResultView : public ui::View, public ui::GestureRecognizerDelegate {
  public:
    using HandleSendActionEvent =
        std::function<void(const std::string& kind, const ScanContent& content)>;
    using HandleCancelEvent = std::function<void()>;

    static constexpr std::string_view kPicturePrefix = "dorva+";
    static constexpr double kPictureTimeout = 20;              // seconds under the waiting view
    static constexpr std::size_t kMaxPictureCode = 16 * 1024;  // longer texts are not parsed

    // The panel as its layout builds it (picture view, text box with its
    // label, the action button, the tap and long-press gestures).
    static std::shared_ptr<TDScanResultView> loadFromLayout();
    ~TDScanResultView() override;

    // Stores the three, covers the main screen in the application window,
    // above everything, and lays itself out.
    void showTDScanResultViewBySupVC(ui::ViewController* supVC, std::string result,
                                     std::string from);
    void setHandleSendActionEvent(HandleSendActionEvent handler) {
        handleSendActionEvent_ = std::move(handler);
    }
    void setHandleCancelEvent(HandleCancelEvent handler) {
        handleCancelEvent_ = std::move(handler);
    }
    // Hides the copy menu, leaves the screen and runs the cancel block.
    void removeView();

    void updateAllSubViews();
    void sendBtnAction();
    void tapBgViewAction();
    void longPressContentLabelAction(ui::GestureRecognizer& recognizer);
    void imCopy();

    // The picture address of a picture code: its `bigimageurl` when the
    // text is a picture code with an http(s) address; nothing otherwise.
    static bool isPictureCode(std::string_view result);
    static std::optional<std::string> pictureAddress(std::string_view result);

    const std::string& result() const { return result_; }
    const std::string& from() const { return from_; }
    ui::ViewController* supVC() const { return supVC_.lock().get(); }
    ui::ImageView* resultImageView() const { return resultImageView_.get(); }
    ui::View* resultTextView() const { return resultTextView_.get(); }
    ui::Label* resultTextContentLabel() const { return resultTextContentLabel_.get(); }
    ui::Button* sendBtn() const { return sendBtn_.get(); }
    bool isLoadingPicture() const { return loading_; }
    // True while the action button's dismissal runs (the cancel block can tell
    // a send from a cancel).
    bool isSending() const { return sending_; }

    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(std::string_view action) const override;
    bool performAction(std::string_view action) override;
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
    bool shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

  private:
    TDScanResultView();
    void buildLayout();
    bool isPictureMode() const { return isPictureCode(result_); }
    void loadPicture(const std::string& url);
    void pictureArrived(media::Image image);
    void endLoading();
    void placeButton();

    std::weak_ptr<ui::ViewController> supVC_;
    std::string result_;
    std::string from_;
    std::shared_ptr<ui::ImageView> resultImageView_;
    std::shared_ptr<ui::View> resultTextView_;
    std::shared_ptr<ui::Label> resultTextContentLabel_;
    std::shared_ptr<ui::Button> sendBtn_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
    HandleSendActionEvent handleSendActionEvent_;
    HandleCancelEvent handleCancelEvent_;
    bool loading_ = false;
    bool sending_ = false;
    std::shared_ptr<foundation::Timer> pictureDeadline_;
};

}  // namespace photos
