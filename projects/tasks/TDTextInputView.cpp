/*
 * Asks for a line of text in a panel that slides up over its host and reports the answer to a
 * delegate. The owner calls `setTextInputeViewFrame` first, which parks the panel below the host,
 * and then `showTextInputViewTitle` for each question. Confirming or cancelling slides it out
 * again and calls the delegate; the view stays in place and can be shown again.
 */
#include "projects/tasks/TDTextInputView.h"

#include "platform/ui/Animator.h"
#include "projects/ProjectContext.h"
#include "projects/ProjectViews.h"

namespace projects {

using ui::Color;
using ui::Rect;

namespace {

const Color kGreen = Color::rgb255(52, 200, 148);

}  // namespace

TDTextInputView::TDTextInputView(MySingleton& app) : app_(app) {
    setBackgroundColor(Color::black().withAlpha(0.4));
    backView_ = std::make_shared<ui::View>();
    backView_->setBackgroundColor(Color::white());
    backView_->setCornerRadius(10);
    addSubview(backView_);
    titleLab_ = std::make_shared<ui::Label>(Rect{});
    titleLab_->setFont(ui::Font::boldSystem(16));
    titleLab_->setTextAlignment(ui::TextAlignment::Center);
    contentTextView_ = std::make_shared<ui::TextView>();
    contentTextView_->setFont(ui::Font::system(15));
    contentTextView_->setCornerRadius(10);
    contentTextView_->setBorderWidth(1);
    contentTextView_->setBorderColor(Color::lightGray());
    // Makes the text view call `didChange` and `shouldChangeText` below, which drive the
    // placeholder and the return key.
    contentTextView_->setDelegate(this);
    statusLabel_ = std::make_shared<ui::Label>(Rect{});
    statusLabel_->setFont(ui::Font::system(14));
    statusLabel_->setTextColor(Color::lightGray());
    statusLabel_->setText("请输入内容");
    cancelBtn_ = makeButton("取消", Color::rgb255(190, 190, 190), 3);
    cancelBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { cancelClickDown(); });
    sureBtn_ = makeButton("确定", kGreen, 3);
    sureBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { sureClickDown(); });
    // The placeholder label is added after the text view so that it lies over it.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{titleLab_, contentTextView_, statusLabel_,
                                                                          cancelBtn_, sureBtn_})
        backView_->addSubview(v);
}

void TDTextInputView::setTextInputeViewFrame(const Rect& host) {
    // Remembered so that hiding moves the panel down by exactly the height it was parked at.
    hostHeight_ = host.height();
    setFrame({0, host.height(), host.width(), host.height()});
    const double w = host.width() - 40;
    backView_->setFrame({20, 80, w, 230});
    titleLab_->setFrame({10, 12, w - 20, 24});
    contentTextView_->setFrame({15, 46, w - 30, 120});
    statusLabel_->setFrame({22, 52, w - 44, 20});
    // The buttons share the panel with gaps of 15. For a host 320 wide the panel is 280 and each
    // button 117.5: cancel covers 15 to 132.5 and confirm 147.5 to 265.
    cancelBtn_->setFrame({15, 180, (w - 45) / 2, 36});
    sureBtn_->setFrame({30 + (w - 45) / 2, 180, (w - 45) / 2, 36});
}

void TDTextInputView::showTextInputViewTitle(const std::string& title, const std::string& content, int tag) {
    // The tag travels back with the answer, so the delegate can tell which question was answered.
    setTag(tag);
    titleLab_->setText(title);
    contentTextView_->setText(content);
    statusLabel_->setHidden(!content.empty());
    slideTo(0);
}

void TDTextInputView::hiddleContentView() {
    slideTo(hostHeight_);
}

void TDTextInputView::slideTo(double y) {
    // Only the vertical origin changes; size and horizontal place stay as `setTextInputeViewFrame`
    // left them.
    ui::Animator::animate(0.3, 0, ui::Animator::Curve::Linear, [this, y] {
        Rect f = frame();
        f.origin.y = y;
        setFrame(f);
    });
}

void TDTextInputView::sureClickDown() {
    endEditing(true);
    const std::string text = contentTextView_->text();
    // An empty text keeps the panel open and does not reach the delegate, so the user can go on
    // typing.
    if (text.empty()) {
        ProjectPrompts(app_).toast("请输入驳回理由");
        return;
    }
    hiddleContentView();
    if (delegate_)
        delegate_->completedToClickWithTag(tag(), text, false);
}

void TDTextInputView::cancelClickDown() {
    endEditing(true);
    hiddleContentView();
    // The delegate gets the panel itself and not the typed text, which the next
    // `showTextInputViewTitle` overwrites.
    if (delegate_)
        delegate_->cancelToClick(*this);
}

void TDTextInputView::didChange(ui::TextView& view) {
    statusLabel_->setHidden(!view.text().empty());
}

bool TDTextInputView::shouldChangeText(ui::TextView& view, ui::Range, std::string_view replacement) {
    // The return key ends editing; the reason stays one paragraph.
    if (replacement == "\n") {
        view.resignFirstResponder();
        // Refusing the change keeps the newline itself out of the text.
        return false;
    }
    return true;
}

}  // namespace projects
