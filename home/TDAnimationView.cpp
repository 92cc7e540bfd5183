/*
 * Runs a three-item launcher laid over a container view: two items stay visible, while the third
 * and a tinted background fade in together and out again. After construction, initWithBySuperView
 * attaches the view, resets the state and sets the third item's look; layoutSubviews then places
 * the items on a circle whose centre and radius the marker's orbit reuses. A touch outside the
 * pictures starts the show, which fades in for 1.5 seconds, stays for 10 and then hides itself.
 * isStartingAnimation_ covers the fades and isShowShortProView_ the time between, and touchesBegan
 * starts nothing during either.
 */
#include "home/TDAnimationView.h"

#include <chrono>

#include "app/MySingleton.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"

namespace home {

using ui::Color;
using ui::Point;
using ui::Rect;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSin60 = 0.8660254037844386;
constexpr double kMarkerSize = 14;

}  // namespace

TDAnimationView::TDAnimationView() {
    bgImageView_ = std::make_shared<ui::View>();
    bgImageView_->setBackgroundColor(Color::rgb255(232, 246, 238));
    bgImageView_->setUserInteractionEnabled(false);
    addSubview(bgImageView_);
    contentView_ = std::make_shared<ui::View>();
    addSubview(contentView_);
    // The actions hold a bare pointer to this view, so the items must not outlive it.
    findExpertView_ = makeItem("找专家", "find_per.png", Color::rgb255(93, 156, 236),
                               [this] { tapFindExpertAction(); });
    askQueView_ = makeItem("提问题", "ask_quest.png", Color::rgb255(246, 168, 65),
                           [this] { tapAskQueAction(); });
    shortProView_ = makeItem("短流程", "shot_process.png", Color::rgb255(48, 196, 144),
                             [this] { tapShortProAction(); }, &shortProLabel_);
    moveView_ = std::make_shared<ui::View>(Rect{0, 0, kMarkerSize, kMarkerSize});
    moveView_->setBackgroundColor(Color::rgb255(48, 196, 144));
    moveView_->setCornerRadius(kMarkerSize / 2);
    moveView_->setHidden(true);
    moveView_->setUserInteractionEnabled(false);
    contentView_->addSubview(moveView_);
}

std::shared_ptr<ui::View> TDAnimationView::makeItem(const std::string& caption,
                                                    const std::string& picture, Color color,
                                                    std::function<void()> action,
                                                    std::shared_ptr<ui::Label>* captionOut) {
    auto item = std::make_shared<ui::View>();
    auto button = std::make_shared<ui::Button>();
    showPicture(*button, picture, caption, color);
    button->addAction(ui::ControlEvent::TouchUpInside,
                      [action = std::move(action)](ui::Control&) { action(); });
    // The button must go in before the label: showShortProMode takes the item's first subview as
    // the button.
    item->addSubview(button);
    auto label = std::make_shared<ui::Label>(Rect{0, 0, 10, 20});
    label->setText(caption);
    label->setFont(ui::Font::system(15));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(Color::white(0.2));
    item->addSubview(label);
    if (captionOut)
        *captionOut = label;
    contentView_->addSubview(item);
    return item;
}

// shared_from_this needs the view to be held by a shared_ptr already, which is why attaching can't
// happen in the constructor. The container is kept weakly, so this view doesn't keep its parent
// alive.
void TDAnimationView::initWithBySuperView(ui::View& container, MySingleton& app) {
    supView_ = container.weak_from_this();
    container.addSubview(shared_from_this());
    isShowShortProView_ = false;
    isStartingAnimation_ = false;
    shortProView_->setAlpha(0);
    bgImageView_->setAlpha(0);
    showShortProMode(app);
    setNeedsLayout();
}

void TDAnimationView::showShortProMode(MySingleton& app) {
    const bool business = app.isCustomerCity() == "0" && app.isAddBusiness() == "1";
    shortProLabel_->setText(business ? "提商机" : "短流程");
    if (auto* button = dynamic_cast<ui::Button*>(shortProView_->subviews().front().get())) {
        showPicture(*button, business ? "bus_title" : "shot_process.png",
                    business ? "商" : "短", Color::rgb255(48, 196, 144));
    }
}

void TDAnimationView::showPicture(ui::Button& button, const std::string& picture,
                                  const std::string& caption, Color color) {
    if (auto image = media::ImageResources::shared().imageNamed(picture); !image.isNull()) {
        // The picture is the whole item: no badge or letter left under it
        // from the other mode.
        button.setImage(image);
        button.setTitle("");
        button.setBackgroundColor(Color::clear());
        return;
    }
    // Drawn when the app carries no picture of its own: a round badge with
    // the caption's first character.
    button.setImage(ui::Image());
    button.setBackgroundColor(color);
    // Three bytes are one of these captions' characters in UTF-8: "找专家" gives "找". An ASCII
    // caption would show three letters.
    button.setTitle(caption.substr(0, 3));
    button.setTitleColor(Color::white());
    button.titleLabel()->setFont(ui::Font::boldSystem(28));
}

double TDAnimationView::radiusAdjustment(double h) {
    return h <= 568 ? 9 : h <= 667 ? 4 : 3;
}

void TDAnimationView::layoutSubviews() {
    auto container = supView_.lock();
    const double W = container ? container->bounds().width() : bounds().width();
    const double H = container ? container->bounds().height() : bounds().height();
    setFrame({0, 0, W, H});
    bgImageView_->setFrame({0, 0, W, H});
    // A width of 375 gives a side of 285 and a picture size b of 114; below 90 the side stops at 0
    // instead of going negative.
    const double side = std::max(0.0, W - 90);
    contentView_->setFrame({contentView_->frame().x(), contentView_->frame().y(), side, side});
    contentView_->setCenter({W / 2, H / 2});
    const double b = side / 2.5;
    // The radius pulls the circle in by the marker's width, then lets it out a little: side 285 on
    // a screen 667 high gives 142.5 - 14 + 4 = 132.5.
    circleRadius_ = side / 2 - moveView_->frame().width() +
                    radiusAdjustment(ui::Screen::main().bounds().height());
    circleCenter_ = {side / 2, side / 2};
    const double cx = circleCenter_.x, cy = circleCenter_.y, r = circleRadius_;
    // During an orbit the animation owns the marker's position, so layout leaves it alone.
    if (!orbit_ || !orbit_->running())
        moveView_->setCenter({cx, cy - r});
    // The items form an equilateral triangle: one at the top, two half a radius below the centre
    // and sin 60° of a radius to either side.
    const std::pair<ui::View*, Point> places[] = {
        {shortProView_.get(), {cx, cy - r}},
        {findExpertView_.get(), {cx - kSin60 * r, cy + 0.5 * r}},
        {askQueView_.get(), {cx + kSin60 * r, cy + 0.5 * r}}};
    for (auto [item, p] : places) {
        // p is the centre of the square picture; the extra 20 below holds the caption.
        item->setFrame({p.x - b / 2, p.y - b / 2, b, b + 20});
        for (const auto& sub : item->subviews()) {
            if (auto* label = dynamic_cast<ui::Label*>(sub.get()))
                label->setFrame({0, b, b, label->frame().height()});
            else
                sub->setFrame({0, 0, b, b});
            if (auto* button = dynamic_cast<ui::Button*>(sub.get()))
                button->setCornerRadius(b / 2);
        }
    }
}

void TDAnimationView::showOrHiddenBgImageViewAndShortProViewByShow(bool show) {
    if (isStartingAnimation_)
        return;
    // Starting from the opposite alpha makes the fade run its full way whatever was shown before.
    const double from = show ? 0 : 1;
    bgImageView_->setAlpha(from);
    shortProView_->setAlpha(from);
    isShowShortProView_ = false;
    isStartingAnimation_ = true;
    if (show)
        Test();
    // The completion may run after the view is gone, so it holds a weak reference and checks it
    // before touching the flags.
    auto weak = ui::alive(this);
    ui::Animator::animate(
        1.5, 0, ui::Animator::Curve::EaseOut,
        [this, show] {
            bgImageView_->setAlpha(show ? 1 : 0);
            shortProView_->setAlpha(show ? 1 : 0);
        },
        [weak, show](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            self->isShowShortProView_ = show;
            self->isStartingAnimation_ = false;
            if (!show)
                return;
            // The scheduled hide keeps the launcher until it ran.
            foundation::DispatchQueue::main()->asyncAfter(std::chrono::seconds(10), [self] {
                self->showOrHiddenBgImageViewAndShortProViewByShow(false);
            });
        });
}

// Sends the marker round the circle for as long as the fade-in lasts. The arc spans 7π/4 and ends
// at 3π/2, the top of the circle, where layout puts the marker at rest.
void TDAnimationView::Test() {
    ui::Path path;
    path.moveTo(moveView_->center());
    path.addArc(circleCenter_, circleRadius_, -kPi / 4, 3 * kPi / 2, true);
    if (orbit_)
        orbit_->cancel();
    orbit_ = std::make_shared<ui::AnimationGroup>();
    orbit_->tag = 0;
    orbit_->duration = 1.5;
    orbit_->animations.push_back({moveView_, path});
    std::weak_ptr<ui::View> marker = moveView_;
    // Read before the start, so onStop can put the marker back where it was.
    const Point rest = moveView_->center();
    orbit_->onStart = [marker](ui::AnimationGroup&) {
        if (auto m = marker.lock())
            m->setHidden(false);
    };
    orbit_->onStop = [marker, rest](ui::AnimationGroup&, bool) {
        if (auto m = marker.lock()) {
            m->setHidden(true);
            m->setCenter(rest);
        }
    };
    orbit_->start();
}

// A handler that isn't set makes the tap do nothing; the same holds for the other two.
void TDAnimationView::tapShortProAction() {
    if (handleTapShortProEvent)
        handleTapShortProEvent();
}
void TDAnimationView::tapFindExpertAction() {
    if (handleTapFindExpertEvent)
        handleTapFindExpertEvent();
}
void TDAnimationView::tapAskQueAction() {
    if (handleTapAskQueEvent)
        handleTapAskQueEvent();
}

// Gives the picture's frame in this view's coordinates by adding the item's and contentView_'s
// origins. With a width of 375, the top item's picture starts at 85.5 + 45 = 130.5. The caption is
// left out, so a touch on it counts as outside.
Rect TDAnimationView::pictureFrame(const ui::View& item) const {
    Rect picture;
    for (const auto& sub : item.subviews())
        if (!dynamic_cast<ui::Label*>(sub.get()))
            picture = sub->frame();
    picture.origin.x += item.frame().x() + contentView_->frame().x();
    picture.origin.y += item.frame().y() + contentView_->frame().y();
    return picture;
}

void TDAnimationView::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
    if (isShowShortProView_ || isStartingAnimation_ || touches.empty())
        return;
    const Point p = touches.front()->locationInView(this);
    // While faded out, the short item takes up no room here: a touch on its spot starts the show.
    const bool onPicture = pictureFrame(*findExpertView_).contains(p) ||
                           pictureFrame(*askQueView_).contains(p) ||
                           (shortProView_->alpha() != 0 && pictureFrame(*shortProView_).contains(p));
    if (onPicture) {
        ui::View::touchesBegan(touches, event);
        return;
    }
    showOrHiddenBgImageViewAndShortProViewByShow(true);
}

}  // namespace home
