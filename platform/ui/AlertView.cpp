#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/ui/AlertWindow.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GraphicsContext.h"

namespace ui {

namespace {

constexpr double kPadding = 16;
constexpr double kFieldHeight = 30;
const Color kButtonText = Color::systemBlue();
const Color kLine = Color::white(0.8, 1);

// At most `limit` bytes of `text`, cut at a character's start, with an
// ellipsis when anything was cut.
std::string shownText(const std::string& text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "…";
}

std::shared_ptr<ScrollView> plainScrollView() {
    auto s = std::make_shared<ScrollView>();
    s->setBounces(false);
    s->setScrollsToTop(false);
    return s;
}

}  // namespace

AlertView::AlertView(std::string title, std::string message,
                     std::weak_ptr<AlertViewDelegate> delegate, std::string cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
    setBackgroundColor(Color::black().withAlpha(0.4));
    if (!cancelButtonTitle.empty()) {
        buttons_.push_back(std::move(cancelButtonTitle));
        cancelIndex_ = 0;
    }
    for (auto& t : otherButtonTitles)
        buttons_.push_back(std::move(t));
    panel_ = std::make_shared<View>();
    panel_->setBackgroundColor(Color::white(0.97, 1));
    panel_->setCornerRadius(7);
    panel_->setClipsToBounds(true);
    addSubview(panel_);
    textScroll_ = plainScrollView();
    buttonScroll_ = plainScrollView();
    rebuild();
}

AlertView::~AlertView() = default;

void AlertView::setTitle(std::string title) {
    title_ = std::move(title);
    rebuild();
}

void AlertView::setMessage(std::string message) {
    message_ = std::move(message);
    rebuild();
}

int AlertView::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    rebuild();
    return static_cast<int>(buttons_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons())
        return {};
    return buttons_[static_cast<std::size_t>(index)];
}

int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i != cancelIndex_)
            return i;
    }
    return -1;
}

void AlertView::setAlertViewStyle(AlertViewStyle style) {
    style_ = style;
    rebuild();
}

TextField* AlertView::textFieldAtIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(fields_.size()))
        return nullptr;
    return fields_[static_cast<std::size_t>(index)].get();
}

Button* AlertView::buttonAt(int index) const {
    if (index < 0 || index >= static_cast<int>(buttonViews_.size()))
        return nullptr;
    return buttonViews_[static_cast<std::size_t>(index)].get();
}

std::vector<int> AlertView::displayOrder() const {
    std::vector<int> order;
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i != cancelIndex_)
            order.push_back(i);
    }
    if (cancelIndex_ >= 0 && cancelIndex_ < numberOfButtons()) {
        if (numberOfButtons() == 2) {
            order.insert(order.begin(), cancelIndex_);
        } else {
            order.push_back(cancelIndex_);
        }
    }
    return order;
}

void AlertView::rebuild() {
    for (auto& v : std::vector<std::shared_ptr<View>>(panel_->subviews()))
        v->removeFromSuperview();
    for (auto* s : {textScroll_.get(), buttonScroll_.get()})
        for (auto& v : std::vector<std::shared_ptr<View>>(s->subviews()))
            v->removeFromSuperview();
    panel_->addSubview(textScroll_);
    panel_->addSubview(buttonScroll_);
    buttonViews_.clear();
    std::vector<std::shared_ptr<TextField>> oldFields = std::move(fields_);
    fields_.clear();
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::boldSystem(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(shownText(title_, kMaxShownBytes));
    textScroll_->addSubview(titleLabel_);
    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setFont(Font::system(13));
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setText(shownText(message_, kMaxShownBytes));
    textScroll_->addSubview(messageLabel_);

    int fieldCount = style_ == AlertViewStyle::Default                 ? 0
                     : style_ == AlertViewStyle::LoginAndPasswordInput ? 2
                                                                       : 1;
    for (int i = 0; i < fieldCount; ++i) {
        auto f = i < static_cast<int>(oldFields.size()) ? oldFields[static_cast<std::size_t>(i)]
                                                        : std::make_shared<TextField>();
        f->setBorderStyle(TextField::BorderStyle::Line);
        f->setFont(Font::system(13));
        f->setSecureTextEntry(style_ == AlertViewStyle::SecureTextInput ||
                              (style_ == AlertViewStyle::LoginAndPasswordInput && i == 1));
        panel_->addSubview(f);
        fields_.push_back(f);
    }
    buttonViews_.resize(buttons_.size());
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto b = std::make_shared<Button>();
        b->setTitle(buttons_[static_cast<std::size_t>(i)]);
        b->setTitleColor(kButtonText);
        b->setTitleColor(kButtonText.withAlpha(0.3), ControlState::Highlighted);
        b->titleLabel()->setFont(i == cancelIndex_ ? Font::boldSystem(17) : Font::system(17));
        b->setBorderColor(kLine);
        b->setBorderWidth(0.5);
        // The panel that holds the button is this view's own.
        b->addAction(ControlEvent::TouchUpInside, [this, i](Control&) { clickButton(i); });
        buttonScroll_->addSubview(b);
        buttonViews_[static_cast<std::size_t>(i)] = b;
    }
    setNeedsLayout();
}

Rect AlertView::panelFrame() const {
    return panel_->frame();
}

void AlertView::layoutSubviews() {
    double inner = kWidth - 2 * kPadding;
    // The text block as it would stand with room enough.
    double y = kPadding + 4;
    if (!title_.empty()) {
        double h = titleLabel_->sizeThatFits({inner, 0}).height;
        titleLabel_->setFrame({kPadding, y, inner, h});
        y += h + 4;
    }
    if (!message_.empty()) {
        double h = messageLabel_->sizeThatFits({inner, 0}).height;
        messageLabel_->setFrame({kPadding, y, inner, h});
        y += h;
    }
    const double textHeight = y + kPadding;
    const double fieldsHeight = static_cast<double>(fields_.size()) * (kFieldHeight + 4);
    std::vector<int> order = displayOrder();
    const double buttonsHeight =
        order.size() == 2 ? kButtonHeight : static_cast<double>(order.size()) * kButtonHeight;

    // A panel taller than the window gives up text first: the buttons keep
    // their room (half the panel at least, when there are many of them) and
    // the text scrolls in the rest.
    Rect b = bounds();
    const double most = std::max(b.height() - 2 * kScreenMargin, kButtonHeight + fieldsHeight);
    double textShown = textHeight;
    double buttonsShown = buttonsHeight;
    if (textHeight + fieldsHeight + buttonsHeight > most) {
        buttonsShown = std::min(buttonsHeight, std::max(most / 2, most - fieldsHeight - textHeight));
        buttonsShown = std::min(buttonsShown, most - fieldsHeight);
        textShown = std::max(0.0, most - fieldsHeight - buttonsShown);
    }
    textScroll_->setFrame({0, 0, kWidth, textShown});
    textScroll_->setContentSize({kWidth, textHeight});
    textScroll_->setScrollEnabled(textHeight > textShown);
    y = textShown;
    for (auto& f : fields_) {
        f->setFrame({kPadding, y - 4, inner, kFieldHeight});
        y += kFieldHeight + 4;
    }
    buttonScroll_->setFrame({0, y, kWidth, buttonsShown});
    buttonScroll_->setContentSize({kWidth, buttonsHeight});
    buttonScroll_->setScrollEnabled(buttonsHeight > buttonsShown);
    if (order.size() == 2) {
        buttonViews_[static_cast<std::size_t>(order[0])]->setFrame({0, 0, kWidth / 2, kButtonHeight});
        buttonViews_[static_cast<std::size_t>(order[1])]->setFrame(
            {kWidth / 2, 0, kWidth / 2, kButtonHeight});
    } else {
        double by = 0;
        for (int i : order) {
            buttonViews_[static_cast<std::size_t>(i)]->setFrame({0, by, kWidth, kButtonHeight});
            by += kButtonHeight;
        }
    }
    y += buttonsShown;
    panel_->setFrame({(b.width() - kWidth) / 2, (b.height() - y) / 2, kWidth, y});
}

void AlertView::show() {
    if (visible_)
        return;
    std::shared_ptr<View> self = sharedView();
    if (!self)
        return;
    auto d = delegate_.lock();
    if (d)
        d->willPresentAlertView(*this);
    visible_ = true;
    dismissing_ = false;
    std::weak_ptr<View> weakSelf = self;
    auto answer = [weakSelf](void (AlertView::*key)()) {
        return [weakSelf, key] {
            if (auto alert = std::dynamic_pointer_cast<AlertView>(weakSelf.lock()))
                ((*alert).*key)();
        };
    };
    AlertWindow::shared().present(self, {answer(&AlertView::answerReturn), answer(&AlertView::answerEscape)});
    layoutIfNeeded();
    setAlpha(0);
    Animator::animate(
        kAnimationDuration, [this] { setAlpha(1); },
        [weak = std::weak_ptr<View>(self), this](bool) {
            if (!weak.lock() || !visible_)
                return;
            if (auto dd = delegate_.lock())
                dd->didPresentAlertView(*this);
        });
    if (!fields_.empty())
        fields_.front()->becomeFirstResponder();
}

void AlertView::clickButton(int index) {
    if (!visible_ || dismissing_ || index < 0 || index >= numberOfButtons())
        return;
    std::shared_ptr<View> self = sharedView();
    if (auto d = delegate_.lock())
        d->clickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::answerReturn() {
    const int other = firstOtherButtonIndex();
    if (other >= 0) {
        auto d = delegate_.lock();
        if (!d || d->shouldEnableFirstOtherButton(*this))
            clickButton(other);
        return;
    }
    clickButton(cancelIndex_);
}

void AlertView::answerEscape() {
    if (cancelIndex_ >= 0 && cancelIndex_ < numberOfButtons())
        clickButton(cancelIndex_);
    else if (numberOfButtons() == 1)
        clickButton(0);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!visible_ || dismissing_)
        return;
    std::shared_ptr<View> self = sharedView();
    dismissing_ = true;
    if (auto d = delegate_.lock())
        d->willDismissWithButtonIndex(*this, index);
    for (auto& f : fields_)
        f->resignFirstResponder();
    auto finish = [self, this, index](bool) {
        AlertWindow::shared().remove(this);
        visible_ = false;
        dismissing_ = false;
        setAlpha(1);
        if (auto d = delegate_.lock())
            d->didDismissWithButtonIndex(*this, index);
    };
    if (animated) {
        Animator::animate(
            kAnimationDuration, [this] { setAlpha(0); }, finish);
    } else {
        finish(true);
    }
}

}  // namespace ui
