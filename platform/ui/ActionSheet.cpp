#include "platform/ui/ActionSheet.h"

#include <algorithm>

#include "platform/ui/AlertWindow.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"

namespace ui {

namespace {

constexpr double kMargin = 8;
constexpr double kCancelGap = 8;
const Color kButtonText = Color::systemBlue();
const Color kDestructive = Color::rgb255(255, 59, 48);
const Color kDim = Color::black().withAlpha(0.4);

}  // namespace

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::string cancelButtonTitle, std::string destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), delegate_(std::move(delegate)) {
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
    choices_ = std::make_shared<ScrollView>();
    choices_->setBounces(false);
    choices_->setScrollsToTop(false);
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

void ActionSheet::rebuild() {
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews()))
        v->removeFromSuperview();
    for (auto& v : std::vector<std::shared_ptr<View>>(choices_->subviews()))
        v->removeFromSuperview();
    addSubview(choices_);
    buttonViews_.clear();
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::system(13));
    titleLabel_->setTextColor(Color::white(0.56, 1));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(title_);
    titleLabel_->setBackgroundColor(Color::white(0.97, 1));
    choices_->addSubview(titleLabel_);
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
        // The buttons are this view's own: they cannot outlive it.
        b->addAction(ControlEvent::TouchUpInside, [this, i](Control&) { clickButton(i); });
        if (i == cancelIndex_)
            addSubview(b);
        else
            choices_->addSubview(b);
        buttonViews_.push_back(b);
    }
    setNeedsLayout();
}

namespace {

// The sheet's parts at a width: the title and choices as they would stand,
// and the cancel button's room below them (with its gap).
struct SheetHeights {
    double choices = 0;
    double cancel = 0;
};

SheetHeights heightsOf(const ActionSheet& sheet, const Label& title, double w) {
    SheetHeights h;
    h.choices = sheet.title().empty() ? 0 : title.sizeThatFits({w - 32, 0}).height + 28;
    for (int i = 0; i < sheet.numberOfButtons(); ++i) {
        if (i != sheet.cancelButtonIndex())
            h.choices += ActionSheet::kButtonHeight;
    }
    if (sheet.cancelButtonIndex() >= 0 && sheet.cancelButtonIndex() < sheet.numberOfButtons())
        h.cancel = kCancelGap + ActionSheet::kButtonHeight;
    return h;
}

}  // namespace

double ActionSheet::heightForWidth(double w) const {
    const SheetHeights h = heightsOf(*this, *titleLabel_, w);
    // On a short screen the choices give up room, down to one row.
    const auto cover = cover_.lock();
    const Rect screen = cover ? cover->bounds() : Screen::main().bounds();
    const double most = std::max(screen.height() - kTopMargin - kMargin - h.cancel,
                                 std::min(h.choices, kButtonHeight));
    return std::min(h.choices, most) + h.cancel;
}

Rect ActionSheet::restingFrame() const {
    const auto cover = cover_.lock();
    Rect screen = cover ? cover->bounds() : Screen::main().bounds();
    double w = screen.width() - 2 * kMargin;
    double h = heightForWidth(w);
    return {kMargin, screen.height() - h - kMargin, w, h};
}

void ActionSheet::layoutSubviews() {
    double w = bounds().width();
    const SheetHeights h = heightsOf(*this, *titleLabel_, w);
    double y = 0;
    if (!title_.empty()) {
        double th = titleLabel_->sizeThatFits({w - 32, 0}).height + 28;
        titleLabel_->setFrame({0, 0, w, th});
        y = th;
    }
    titleLabel_->setHidden(title_.empty());
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelIndex_)
            continue;
        buttonViews_[static_cast<std::size_t>(i)]->setFrame({0, y, w, kButtonHeight});
        y += kButtonHeight;
    }
    const double shown = std::max(0.0, bounds().height() - h.cancel);
    choices_->setFrame({0, 0, w, shown});
    choices_->setContentSize({w, h.choices});
    choices_->setScrollEnabled(h.choices > shown + 0.5);
    if (cancelIndex_ >= 0 && cancelIndex_ < numberOfButtons()) {
        buttonViews_[static_cast<std::size_t>(cancelIndex_)]->setFrame(
            {0, shown + kCancelGap, w, kButtonHeight});
    }
}

void ActionSheet::showInView(View*) {
    // Up already; a cover the alert window dropped without an answer no
    // longer counts.
    if (visible_ && !cover_.expired())
        return;
    std::shared_ptr<View> self = sharedView();
    if (!self)
        return;
    if (auto d = delegate_.lock())
        d->willPresentActionSheet(*this);
    visible_ = true;
    dismissing_ = false;
    auto cover = std::make_shared<View>(Screen::main().bounds());
    cover_ = cover;
    cover->addSubview(self);
    auto cancel = [weak = std::weak_ptr<View>(self)] {
        if (auto sheet = std::dynamic_pointer_cast<ActionSheet>(weak.lock()))
            sheet->answerCancel();
    };
    AlertWindow::shared().present(cover, {cancel, cancel});
    Rect to = restingFrame();
    setFrame(to.offsetBy(0, cover->bounds().height() - to.y()));
    layoutIfNeeded();
    cover->setBackgroundColor(kDim.withAlpha(0));
    Animator::animate(
        kAnimationDuration,
        [this, to, cover] {
            setFrame(to);
            cover->setBackgroundColor(kDim);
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

void ActionSheet::answerCancel() {
    if (cancelIndex_ >= 0 && cancelIndex_ < numberOfButtons())
        clickButton(cancelIndex_);
    else
        dismissWithClickedButtonIndex(-1, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!visible_ || dismissing_)
        return;
    std::shared_ptr<View> self = sharedView();
    dismissing_ = true;
    if (auto d = delegate_.lock())
        d->willDismissWithButtonIndex(*this, index);
    std::shared_ptr<View> cover = cover_.lock();
    auto finish = [self, cover, this, index](bool) {
        AlertWindow::shared().remove(cover.get());
        removeFromSuperview();
        if (cover_.lock() == cover)
            cover_.reset();
        visible_ = false;
        dismissing_ = false;
        if (auto d = delegate_.lock())
            d->didDismissWithButtonIndex(*this, index);
    };
    if (animated && cover) {
        Rect away = frame().offsetBy(0, cover->bounds().height() - frame().y());
        Animator::animate(
            kAnimationDuration,
            [this, away, cover] {
                setFrame(away);
                cover->setBackgroundColor(kDim.withAlpha(0));
            },
            finish);
    } else {
        finish(true);
    }
}

}  // namespace ui
