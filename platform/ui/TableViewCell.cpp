#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <ostream>

#include "platform/ui/Animator.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/IndexPath.h"

namespace ui {

std::ostream& operator<<(std::ostream& os, const IndexPath& p) {
    return os << "[" << p.section << ", " << p.row << "]";
}

namespace {

constexpr double kMargin = 15;
constexpr double kAccessoryWidth = 33;
const Color kSelectedGray = Color::white(0.85, 1);

}  // namespace

TableViewCell::TableViewCell(Style style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    content_ = std::make_shared<View>(bounds());
    content_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addSubview(content_);
}

TableViewCell::~TableViewCell() = default;

Label* TableViewCell::textLabel() {
    if (!text_) {
        text_ = std::make_shared<Label>();
        text_->setFont(style_ == Style::Subtitle ? Font::system(18) : Font::system(18));
        content_->addSubview(text_);
        setNeedsLayout();
    }
    return text_.get();
}

Label* TableViewCell::detailTextLabel() {
    if (!detail_ && style_ != Style::Default) {
        detail_ = std::make_shared<Label>();
        detail_->setFont(Font::system(style_ == Style::Subtitle ? 12 : 17));
        detail_->setTextColor(style_ == Style::Value1 ? Color::white(0.56, 1) : Color::black());
        if (style_ == Style::Value1)
            detail_->setTextAlignment(TextAlignment::Right);
        content_->addSubview(detail_);
        setNeedsLayout();
    }
    return detail_.get();
}

ImageView* TableViewCell::imageView() {
    if (!image_) {
        image_ = std::make_shared<ImageView>();
        content_->addSubview(image_);
        setNeedsLayout();
    }
    return image_.get();
}

void TableViewCell::setAccessoryType(AccessoryType type) {
    accessory_ = type;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (accessoryView_)
        accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_)
        addSubview(accessoryView_);
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (background_)
        background_->removeFromSuperview();
    background_ = std::move(view);
    if (background_)
        insertSubview(background_, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackground_)
        selectedBackground_->removeFromSuperview();
    selectedBackground_ = std::move(view);
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    updateLabelsHighlight();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    updateLabelsHighlight();
}

void TableViewCell::updateLabelsHighlight() {
    bool on = (selected_ || highlighted_) && selectionStyle_ != SelectionStyle::None;
    if (on) {
        if (!selectedBackground_) {
            auto v = std::make_shared<View>();
            v->setBackgroundColor(kSelectedGray);
            selectedBackground_ = v;
        }
        if (!selectedBackground_->superview()) {
            selectedBackground_->setFrame(bounds());
            insertSubview(selectedBackground_, background_ ? 1 : 0);
        }
    } else if (selectedBackground_ && selectedBackground_->superview()) {
        selectedBackground_->removeFromSuperview();
    }
    if (text_)
        text_->setHighlighted(on);
    if (detail_)
        detail_->setHighlighted(on);
    if (image_)
        image_->setHighlighted(on);
    setNeedsDisplay();
}

void TableViewCell::setEditing(bool editing, bool) {
    editing_ = editing;
    if (!editing)
        hideDeleteConfirmation();
    setNeedsLayout();
}

void TableViewCell::setSeparatorInset(const EdgeInsets& insets) {
    separatorInset_ = insets;
    setNeedsDisplay();
}

void TableViewCell::setSeparator(bool visible, const Color& color) {
    separatorVisible_ = visible;
    separatorColor_ = color;
    setNeedsDisplay();
}

void TableViewCell::prepareForReuse() {
    hideDeleteConfirmation();
    selected_ = false;
    highlighted_ = false;
    updateLabelsHighlight();
    Animator::cancelAnimations(*this);
}

void TableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> action) {
    hideDeleteConfirmation();
    deleteButton_ = std::make_shared<Button>();
    deleteButton_->setBackgroundColor(Color::rgb255(255, 59, 48));
    deleteButton_->setTitle(title);
    deleteButton_->setTitleColor(Color::white());
    deleteButton_->addAction(ControlEvent::TouchUpInside, [action](Control&) {
        if (action)
            action();
    });
    addSubview(deleteButton_);
    setNeedsLayout();
    layoutIfNeeded();
}

void TableViewCell::hideDeleteConfirmation() {
    if (!deleteButton_)
        return;
    deleteButton_->removeFromSuperview();
    deleteButton_.reset();
    setNeedsLayout();
}

Rect TableViewCell::accessoryRect() const {
    Rect b = bounds();
    if (accessoryView_) {
        Rect f = accessoryView_->frame();
        return {b.width() - kMargin - f.width(), (b.height() - f.height()) / 2, f.width(),
                f.height()};
    }
    if (accessory_ == AccessoryType::None)
        return {b.width(), 0, 0, b.height()};
    return {b.width() - kAccessoryWidth, 0, kAccessoryWidth, b.height()};
}

void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    if (background_)
        background_->setFrame(b);
    if (selectedBackground_ && selectedBackground_->superview())
        selectedBackground_->setFrame(b);
    Rect acc = accessoryRect();
    if (accessoryView_)
        accessoryView_->setFrame(acc);
    // The delete button pushes the content aside.
    double shift = deleteButton_ ? kDeleteButtonWidth : 0;
    double indent = editing_ ? 38 : 0;
    double right = (accessoryView_ || accessory_ != AccessoryType::None) ? acc.x() : b.width();
    content_->setFrame({indent - shift, 0, right - indent, b.height()});
    if (deleteButton_)
        deleteButton_->setFrame({b.width() - shift, 0, shift, b.height()});

    Rect c = content_->bounds();
    double x = kMargin;
    if (image_ && !image_->image().isNull()) {
        Size s = imageSize(image_->image());
        image_->setFrame({kMargin, (c.height() - s.height) / 2, s.width, s.height});
        x = kMargin + s.width + kMargin;
    }
    double width = std::max(0.0, c.width() - x - kMargin);
    switch (style_) {
        case Style::Default:
            if (text_)
                text_->setFrame({x, 0, width, c.height()});
            break;
        case Style::Subtitle: {
            double th = text_ ? text_->sizeThatFits({width, 0}).height : 0;
            double dh = detail_ ? detail_->sizeThatFits({width, 0}).height : 0;
            double top = (c.height() - th - dh) / 2;
            if (text_)
                text_->setFrame({x, top, width, th});
            if (detail_)
                detail_->setFrame({x, top + th, width, dh});
            break;
        }
        case Style::Value1:
        case Style::Value2: {
            double dw = detail_ ? std::min(width, detail_->sizeThatFits({0, 0}).width) : 0;
            if (style_ == Style::Value1) {
                if (text_)
                    text_->setFrame({x, 0, width - dw, c.height()});
                if (detail_)
                    detail_->setFrame({x + width - dw, 0, dw, c.height()});
            } else {
                double label = std::min(67.0, width);
                if (text_)
                    text_->setFrame({x, 0, label, c.height()});
                if (detail_)
                    detail_->setFrame({x + label + 6, 0, width - label - 6, c.height()});
            }
            break;
        }
    }
}

void TableViewCell::draw(GraphicsContext& context, const Rect&) {
    Rect b = bounds();
    Color tint = tintColor();
    Rect acc = accessoryRect();
    if (!accessoryView_) {
        double cx = acc.midX();
        double cy = acc.midY();
        switch (accessory_) {
            case AccessoryType::DisclosureIndicator:
                context.strokeLine({cx - 3, cy - 6}, {cx + 3, cy}, Color::white(0.78, 1), 2,
                                   LineCap::Round);
                context.strokeLine({cx + 3, cy}, {cx - 3, cy + 6}, Color::white(0.78, 1), 2,
                                   LineCap::Round);
                break;
            case AccessoryType::Checkmark:
                context.strokeLine({cx - 6, cy}, {cx - 2, cy + 4}, tint, 2, LineCap::Round);
                context.strokeLine({cx - 2, cy + 4}, {cx + 6, cy - 5}, tint, 2, LineCap::Round);
                break;
            case AccessoryType::DetailButton:
            case AccessoryType::DetailDisclosureButton:
                context.strokeEllipse({cx - 11, cy - 11, 22, 22}, tint, 1);
                break;
            case AccessoryType::None:
                break;
        }
    }
    if (separatorVisible_) {
        context.fillRect({separatorInset_.left, b.height() - 0.5,
                          b.width() - separatorInset_.left - separatorInset_.right, 0.5},
                         separatorColor_);
    }
}

}  // namespace ui
