#include "platform/ui/ActionSheet.h"

#include <algorithm>

#include "platform/ui/AlertWindow.h"
#include "platform/ui/Animator.h"

namespace ui {

namespace {

constexpr double kMargin = 8;
constexpr double kCancelGap = 8;
const Color kButtonText = Color::systemBlue();
const Color kDestructive = Color::rgb255(255, 59, 48);

}  // namespace

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::string cancelButtonTitle, std::string destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), delegate_(std::move(delegate)) {
    setBackgroundColor(Color::black().withAlpha(0.4));
    if (!destructiveButtonTitle.empty()) {
        buttons_.push_back(std::move(destructiveButtonTitle));
        destructiveIndex_ = 0;
    }
    for (auto& t : otherButtonTitles)
        buttons_.push_back(std::move(t));
    if (!cancelButtonTitle.empty()) {
        buttons_.push_back(std::move(cancelButtonTitle));
        cancelIndex_ = static_cast<int>(buttons_.size()) - 1;
    }
    panel_ = std::make_shared<View>();
    addSubview(panel_);
    rebuild();
}

ActionSheet::~ActionSheet() = default;

void ActionSheet::setTitle(std::string title) {
    title_ = std::move(title);
    rebuild();
}

int ActionSheet::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    rebuild();
    return static_cast<int>(buttons_.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons())
        return {};
    return buttons_[static_cast<std::size_t>(index)];
}

void ActionSheet::setCancelButtonIndex(int index) {
    cancelIndex_ = index;
    rebuild();
}

void ActionSheet::setDestructiveButtonIndex(int index) {
    destructiveIndex_ = index;
    rebuild();
}

int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i != cancelIndex_ && i != destructiveIndex_)
            return i;
    }
    return -1;
}

Button* ActionSheet::buttonAt(int index) const {
    if (index < 0 || index >= static_cast<int>(buttonViews_.size()))
        return nullptr;
    return buttonViews_[static_cast<std::size_t>(index)].get();
}

Rect ActionSheet::panelFrame() const {
    return panel_->frame();
}

void ActionSheet::rebuild() {
    for (auto& v : std::vector<std::shared_ptr<View>>(panel_->subviews()))
        v->removeFromSuperview();
    buttonViews_.clear();
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::system(13));
    titleLabel_->setTextColor(Color::white(0.56, 1));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(title_);
    titleLabel_->setBackgroundColor(Color::white(0.97, 1));
    panel_->addSubview(titleLabel_);
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto b = std::make_shared<Button>();
        b->setTitle(buttons_[static_cast<std::size_t>(i)]);
        b->setBackgroundColor(Color::white(0.97, 1));
        Color c = i == destructiveIndex_ ? kDestructive : kButtonText;
        b->setTitleColor(c);
        b->setTitleColor(c.withAlpha(0.3), ControlState::Highlighted);
        b->titleLabel()->setFont(i == cancelIndex_ ? Font::boldSystem(20) : Font::system(20));
        b->setBorderColor(Color::white(0.8, 1));
        b->setBorderWidth(0.5);
        // The panel that holds the button is this view's own.
        b->addAction(ControlEvent::TouchUpInside, [this, i](Control&) { clickButton(i); });
        panel_->addSubview(b);
        buttonViews_.push_back(b);
    }
    setNeedsLayout();
}

void ActionSheet::layoutSubviews() {
    Rect b = bounds();
    double w = b.width() - 2 * kMargin;
    double y = 0;
    if (!title_.empty()) {
        double h = titleLabel_->sizeThatFits({w - 32, 0}).height + 28;
        titleLabel_->setFrame({0, 0, w, h});
        y = h;
    }
    titleLabel_->setHidden(title_.empty());
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelIndex_)
            continue;
        buttonViews_[static_cast<std::size_t>(i)]->setFrame({0, y, w, kButtonHeight});
        y += kButtonHeight;
    }
    if (cancelIndex_ >= 0 && cancelIndex_ < numberOfButtons()) {
        y += kCancelGap;
        buttonViews_[static_cast<std::size_t>(cancelIndex_)]->setFrame({0, y, w, kButtonHeight});
        y += kButtonHeight;
    }
    panel_->setFrame({kMargin, b.height() - y - kMargin, w, y});
}

void ActionSheet::showInView(View*) {
    if (visible_)
        return;
    std::shared_ptr<View> self = sharedView();
    if (!self)
        return;
    if (auto d = delegate_.lock())
        d->willPresentActionSheet(*this);
    visible_ = true;
    dismissing_ = false;
    AlertWindow::shared().present(self);
    layoutIfNeeded();
    Rect to = panel_->frame();
    panel_->setFrame(to.offsetBy(0, bounds().height() - to.y()));
    setBackgroundColor(Color::black().withAlpha(0));
    Animator::animate(
        kAnimationDuration,
        [this, to] {
            panel_->setFrame(to);
            setBackgroundColor(Color::black().withAlpha(0.4));
        },
        [weak = std::weak_ptr<View>(self), this](bool) {
            if (!weak.lock() || !visible_)
                return;
            if (auto d = delegate_.lock())
                d->didPresentActionSheet(*this);
        });
}

void ActionSheet::clickButton(int index) {
    if (!visible_ || dismissing_ || index < 0 || index >= numberOfButtons())
        return;
    std::shared_ptr<View> self = sharedView();
    if (auto d = delegate_.lock())
        d->clickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!visible_ || dismissing_)
        return;
    std::shared_ptr<View> self = sharedView();
    dismissing_ = true;
    if (auto d = delegate_.lock())
        d->willDismissWithButtonIndex(*this, index);
    auto finish = [self, this, index](bool) {
        AlertWindow::shared().remove(this);
        visible_ = false;
        dismissing_ = false;
        setNeedsLayout();
        if (auto d = delegate_.lock())
            d->didDismissWithButtonIndex(*this, index);
    };
    if (animated) {
        Rect away = panel_->frame().offsetBy(0, bounds().height() - panel_->frame().y());
        Animator::animate(
            kAnimationDuration,
            [this, away] {
                panel_->setFrame(away);
                setBackgroundColor(Color::black().withAlpha(0));
            },
            finish);
    } else {
        finish(true);
    }
}

}  // namespace ui
