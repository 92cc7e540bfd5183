#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"

namespace ui {

namespace {

constexpr double kTitleFontSize = 15;

}  // namespace

Button::Button(ButtonType type) : Button(Rect{}, type) {}

Button::Button(const Rect& frame, ButtonType type) : Control(frame), type_(type) {
    if (type_ == ButtonType::Custom)
        titleColors_[ControlState::Normal] = Color::white();
}

template <typename T>
const T* Button::lookup(const std::map<std::uint32_t, T>& table, std::uint32_t state) {
    auto it = table.find(state);
    if (it != table.end())
        return &it->second;
    // Highlighted while selected falls back to selected, then to normal.
    if (state & ControlState::Selected) {
        it = table.find(ControlState::Selected);
        if (it != table.end())
            return &it->second;
    }
    if (state & ControlState::Highlighted) {
        it = table.find(ControlState::Highlighted);
        if (it != table.end())
            return &it->second;
    }
    it = table.find(ControlState::Normal);
    return it != table.end() ? &it->second : nullptr;
}

void Button::setTitle(std::string title, std::uint32_t state) {
    titles_[state] = std::move(title);
    refreshContent();
}

std::string Button::titleForState(std::uint32_t state) const {
    const std::string* t = lookup(titles_, state);
    return t ? *t : std::string();
}

void Button::setTitleColor(const Color& color, std::uint32_t state) {
    titleColors_[state] = color;
    refreshContent();
}

Color Button::titleColorForState(std::uint32_t state) const {
    if (const Color* c = lookup(titleColors_, state)) {
        if (type_ == ButtonType::System && (state & ControlState::Highlighted) &&
            !titleColors_.count(state)) {
            return c->withAlpha(c->a * 0.2);
        }
        return *c;
    }
    Color tint = tintColor();
    if (type_ == ButtonType::System) {
        if (state & ControlState::Disabled)
            return Color::white(0.6, 1);
        if (state & ControlState::Highlighted)
            return tint.withAlpha(0.2);
    }
    return tint;
}

void Button::setImage(Image image, std::uint32_t state) {
    images_[state] = std::move(image);
    refreshContent();
}

Image Button::imageForState(std::uint32_t state) const {
    const Image* i = lookup(images_, state);
    return i ? *i : Image();
}

void Button::setBackgroundImage(Image image, std::uint32_t state) {
    backgrounds_[state] = std::move(image);
    setNeedsDisplay();
}

Image Button::backgroundImageForState(std::uint32_t state) const {
    const Image* i = lookup(backgrounds_, state);
    return i ? *i : Image();
}

Label* Button::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->setFont(Font::system(kTitleFontSize));
        titleLabel_->setTextAlignment(TextAlignment::Center);
        titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
        titleLabel_->setUserInteractionEnabled(false);
        addSubview(titleLabel_);
        refreshContent();
    }
    return titleLabel_.get();
}

ImageView* Button::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        imageView_->setContentMode(ContentMode::Center);
        // Below the title, as on the phone.
        insertSubview(imageView_, 0);
        refreshContent();
    }
    return imageView_.get();
}

void Button::setContentEdgeInsets(const EdgeInsets& insets) {
    contentInsets_ = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
    titleInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets) {
    imageInsets_ = insets;
    setNeedsLayout();
}

void Button::stateDidChange() {
    refreshContent();
}

void Button::refreshContent() {
    std::uint32_t st = state();
    std::string title = titleForState(st);
    Image image = imageForState(st);
    // The label and the picture are made when first needed.
    if (!titleLabel_ && !title.empty())
        titleLabel();
    if (!imageView_ && !image.isNull())
        imageView();
    if (titleLabel_) {
        titleLabel_->setHidden(title.empty());
        titleLabel_->setText(std::move(title));
        titleLabel_->setTextColor(titleColorForState(st));
    }
    if (imageView_) {
        imageView_->setHidden(image.isNull());
        imageView_->setImage(std::move(image));
    }
    setNeedsLayout();
    setNeedsDisplay();
}

Size Button::titleSize() const {
    if (!titleLabel_ || titleLabel_->text().empty())
        return {};
    return titleLabel_->sizeThatFits({0, 0});
}

namespace {

// The offset an edge inset gives a part placed by the alignment.
double insetShift(double before, double after, int align /* -1 start, 0 centre, 1 end */) {
    if (align < 0)
        return before;
    if (align > 0)
        return -after;
    return (before - after) / 2;
}

}  // namespace

Rect Button::imageRect(const Rect& b) const {
    Rect content = b.inset(contentInsets_);
    Size is = imageSize(imageForState(state()));
    Size ts = titleSize();
    double total = is.width + ts.width;
    int h = contentHorizontalAlignment() == ContentHorizontalAlignment::Left    ? -1
            : contentHorizontalAlignment() == ContentHorizontalAlignment::Right ? 1
                                                                                : 0;
    int v = contentVerticalAlignment() == ContentVerticalAlignment::Top      ? -1
            : contentVerticalAlignment() == ContentVerticalAlignment::Bottom ? 1
                                                                             : 0;
    double x = h < 0   ? content.x()
               : h > 0 ? content.maxX() - total
                       : content.x() + (content.width() - total) / 2;
    double y = v < 0   ? content.y()
               : v > 0 ? content.maxY() - is.height
                       : content.y() + (content.height() - is.height) / 2;
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill && ts.width == 0) {
        x = content.x();
        is.width = content.width();
    }
    if (contentVerticalAlignment() == ContentVerticalAlignment::Fill) {
        y = content.y();
        is.height = content.height();
    }
    x += insetShift(imageInsets_.left, imageInsets_.right, h);
    y += insetShift(imageInsets_.top, imageInsets_.bottom, v);
    return {x, y, is.width, is.height};
}

Rect Button::titleRect(const Rect& b) const {
    Rect content = b.inset(contentInsets_);
    Size is = imageSize(imageForState(state()));
    Size ts = titleSize();
    double room =
        std::max(0.0, content.width() - is.width - titleInsets_.left - titleInsets_.right);
    ts.width = std::min(ts.width, room);
    double total = is.width + ts.width;
    int h = contentHorizontalAlignment() == ContentHorizontalAlignment::Left    ? -1
            : contentHorizontalAlignment() == ContentHorizontalAlignment::Right ? 1
                                                                                : 0;
    int v = contentVerticalAlignment() == ContentVerticalAlignment::Top      ? -1
            : contentVerticalAlignment() == ContentVerticalAlignment::Bottom ? 1
                                                                             : 0;
    double x = (h < 0   ? content.x()
                : h > 0 ? content.maxX() - total
                        : content.x() + (content.width() - total) / 2) +
               is.width;
    double y = v < 0   ? content.y()
               : v > 0 ? content.maxY() - ts.height
                       : content.y() + (content.height() - ts.height) / 2;
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill) {
        x = content.x() + is.width;
        ts.width = std::max(0.0, content.width() - is.width);
    }
    x += insetShift(titleInsets_.left, titleInsets_.right, h);
    y += insetShift(titleInsets_.top, titleInsets_.bottom, v);
    return {x, y, ts.width, ts.height};
}

Size Button::sizeThatFits(Size) const {
    Size is = imageSize(imageForState(state()));
    Size ts = titleSize();
    double w = is.width + ts.width + contentInsets_.left + contentInsets_.right;
    double h = std::max(is.height, ts.height) + contentInsets_.top + contentInsets_.bottom;
    Size bg = imageSize(backgroundImageForState(state()));
    return {std::max(w, bg.width), std::max(h, bg.height)};
}

void Button::layoutSubviews() {
    if (imageView_)
        imageView_->setFrame(imageRect(bounds()));
    if (titleLabel_)
        titleLabel_->setFrame(titleRect(bounds()));
}

void Button::draw(GraphicsContext& context, const Rect&) {
    Image bg = backgroundImageForState(state());
    if (!bg.isNull())
        context.drawImage(bg, bounds());
}

}  // namespace ui
