/*
 * Builds the filter screen and runs its renders. loadView makes the picture, the strip and the
 * toolbar, viewDidLoad fills in titles and thumbnails, and viewWillAppear puts the source picture
 * in place, so the source has to be set before the screen appears. A tapped thumbnail goes through
 * filterClicked to a worker and back to the main queue, where the counters and the picture are
 * updated. The filter set and the drawn thumbnails are cached for the whole process behind
 * mutexes.
 */
#include "media/FilterImageViewController.h"

#include <cmath>
#include <mutex>

#include "media/PhotoPicking.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/media/ImageTransform.h"
#include "platform/media/SampleMedia.h"
#include "platform/ui/Animator.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace photos {
namespace {

constexpr double kToolHeight = 44;
constexpr double kStripHeight = 75;

}  // namespace

// Keeps one filter set and loads it again only when curvesFolder() names another folder than last
// time. The lock is held while loading, so callers arriving together wait for one load. A caller
// that still holds an earlier set keeps it alive through its own pointer.
std::shared_ptr<const media::PictureFilters> appPictureFilters() {
    static std::mutex mutex;
    static std::shared_ptr<const media::PictureFilters> filters;
    static std::filesystem::path readFrom;
    std::lock_guard lock(mutex);
    if (!filters || readFrom != curvesFolder()) {
        readFrom = curvesFolder();
        auto loaded = media::PictureFilters::load(readFrom);
        // Without the curve files the six curve filters leave colours as they are.
        filters = std::make_shared<const media::PictureFilters>(
            loaded.isOk() ? std::move(loaded).value() : media::PictureFilters{});
    }
    return filters;
}

media::Image filterThumbnail(int index) {
    const std::string name = std::to_string(media::thumbnailNumberOfFilter(index)) + ".jpg";
    if (auto found = media::ImageResources::shared().imageNamed(name); !found.isNull()) {
        return found;
    }
    static std::mutex mutex;
    static std::map<int, media::Image> made;
    std::lock_guard lock(mutex);
    // The first request for an index inserts a null image, which is the sign that it still has to
    // be drawn; later requests get the kept one. The lock also covers the drawing, so a thumbnail
    // is never rendered twice.
    auto& image = made[index];
    if (image.isNull()) {
        // 120 pixels at scale 2 match the 60-point buttons of the strip.
        image = appPictureFilters()->apply(media::samplePicture(120, 120, 11), index).withScale(2);
    }
    return image;
}

FilterImageViewController::FilterImageViewController() : filters_(appPictureFilters()) {}

void FilterImageViewController::loadView() {
    const ui::Size size = ui::Screen::main().bounds().size;
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, size.width, size.height});
    root->setBackgroundColor(ui::Color::black());
    imageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, size.width, size.height - kToolHeight});
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    root->addSubview(imageView_);

    // The strip ends where the toolbar begins: on a screen 568 high it starts at 568 - 44 - 75 =
    // 449. It is added before the toolbar, so it passes behind the toolbar when filterBtnAction
    // slides it down.
    filterScrollView_ = std::make_shared<ui::ScrollView>(
        ui::Rect{0, size.height - kToolHeight - kStripHeight, size.width, kStripHeight});
    filterScrollView_->setShowsHorizontalScrollIndicator(false);
    root->addSubview(filterScrollView_);

    toolView_ = std::make_shared<ui::View>(ui::Rect{0, size.height - kToolHeight, size.width, kToolHeight});
    toolView_->setBackgroundColor(ui::Color(0.12, 0.12, 0.12, 1));
    // The action is captured by value because it has to outlive this call inside the button.
    auto button = [&](double x, double w, std::function<void()> action) {
        auto b = std::make_shared<ui::Button>();
        b->setFrame({x, 0, w, kToolHeight});
        b->setTitleColor(ui::Color::white());
        b->addAction(ui::ControlEvent::TouchUpInside, [action](ui::Control&) { action(); });
        toolView_->addSubview(b);
        return b;
    };
    backBtn_ = button(0, 70, [this] { toolViewBackAction(); });
    backBtn_->setTitle("〈 " + foundation::localizedString("返回"));
    filterBtn_ = button((size.width - 80) / 2, 80, [this] { filterBtnAction(); });
    applyBtn_ = button(size.width - 70, 70, [this] { toolViewSendImage(); });
    root->addSubview(toolView_);
    setView(root);
}

void FilterImageViewController::viewDidLoad() {
    filterBtn_->setTitle(foundation::localizedString("滤镜"));
    applyBtn_->setTitle(foundation::localizedString("使用"));
    loadFilters();
}

void FilterImageViewController::loadFilters() {
    for (int i = 0; i < media::kFilterCount; ++i) {
        auto b = std::make_shared<ui::Button>();
        b->setBackgroundImage(filterThumbnail(i));
        // Buttons are 60 wide at steps of 70. The ninth one, i = 8, spans 570 to 630, which with a
        // margin of 10 gives the content width of 640 set below.
        b->setFrame({70.0 * i + 10, 5, 60, 60});
        b->setCornerRadius(7);
        b->setClipsToBounds(true);
        b->setBorderWidth(1);
        b->setBorderColor(ui::Color::black());
        b->setTitle("*", ui::ControlState::Selected);
        // The tag carries the filter index to filterClicked, so one handler body serves the whole
        // strip.
        b->setTag(i);
        b->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control& sender) { filterClicked(sender.tag()); });
        if (i == 0) b->setSelected(true);
        filterScrollView_->addSubview(b);
    }
    filterScrollView_->setContentSize({640, kStripHeight});
    filterScrollView_->setBackgroundColor(ui::Color::clear());
}

// Shows the picture centred above the toolbar, shrunk to fit the screen but never enlarged. A null
// picture clears the view and leaves its frame alone, which also avoids dividing by a zero size.
// The view must be loaded first.
void FilterImageViewController::setImageViewForImage(const media::Image& image) {
    imageView_->setImage(image);
    if (image.isNull()) return;
    const ui::Rect app = ui::Screen::main().bounds();
    // The smaller ratio makes both sides fit. A 640 by 480 picture on a 320 by 568 screen has
    // ratios 0.5 and about 1.18, so r = 0.5 and the frame is 320 by 240.
    const float r = std::min(static_cast<float>(app.width() / image.width()),
                             static_cast<float>(app.height() / image.height()));
    const double w = r < 1 ? std::trunc(r * image.width()) : image.width();
    const double h = r < 1 ? std::trunc(r * image.height()) : image.height();
    const ui::Point centre = view()->center();
    imageView_->setFrame({0, 0, w, h});
    // Moving up by half the toolbar's height centres the picture in the space left: 284 - 22 = 262
    // on a screen 568 high.
    imageView_->setCenter({centre.x, centre.y - toolView_->frame().height() / 2});
}

// Starts from the source picture each time the screen appears. The navigation bar is hidden here
// and brought back in viewWillDisappear, so the two must stay paired.
void FilterImageViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
    setImageViewForImage(sourceImage_);
}

void FilterImageViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

void FilterImageViewController::filterClicked(int tag) {
    // A full-size picture takes a moment: render on a worker and show only
    // the last tapped filter's result, whatever order the renders end in.
    const std::uint64_t generation = ++generation_;
    // Counts every render, including those whose result will be dropped.
    ++pending_;
    // A weak reference lets the screen close during a render. The filter set and the source are
    // copied on this side, so the worker never touches the controller's members.
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    auto filters = filters_;
    auto source = sourceImage_;
    foundation::DispatchQueue::global()->async([weak, filters, source, tag, generation] {
        media::Image filtered = filters->apply(source, tag);
        foundation::DispatchQueue::main()->async([weak, filtered = std::move(filtered), generation] {
            auto self = std::static_pointer_cast<FilterImageViewController>(weak.lock());
            if (!self) return;
            // Counted down before the generation check, otherwise superseded renders would keep
            // the count above zero for good.
            --self->pending_;
            // Tapping filter 3 and then filter 5 gives generations 1 and 2. If the render of 3
            // ends last, it arrives with 1 while generation_ is 2 and is dropped.
            if (generation == self->generation_) {
                self->imageView_->setImage(filtered);
            }
        });
    });
}

// The button's selected state means that the strip is down. From y = 449 the first tap moves it by
// 75 to 524, behind the toolbar, and the next one moves it back. The state flips when the slide
// has ended, and the closures hold the strip and the button themselves, not the controller.
void FilterImageViewController::filterBtnAction() {
    const double h = std::trunc(filterScrollView_->frame().height());
    const bool up = filterBtn_->isSelected();
    ui::Rect frame = filterScrollView_->frame();
    frame.origin.y += up ? -h : h;
    auto strip = filterScrollView_;
    auto button = filterBtn_;
    ui::Animator::animate(0.3, [strip, frame] { strip->setFrame(frame); },
                          [button](bool) { button->setSelected(!button->isSelected()); });
}

void FilterImageViewController::toolViewSendImage() {
    if (auto delegate = delegate_.lock()) {
        // A local copy keeps the pointer valid during the call even if the delegate changes the
        // image view. A delegate that wants the picture later must copy it.
        const media::Image shown = imageView_->image();
        delegate->filterImageViewController(*this, &shown);
    }
}

// There are two ways out: a screen opened from "IMInfoView" only reports null and leaves the
// closing to its delegate, while any other one pops itself.
void FilterImageViewController::toolViewBackAction() {
    if (comeFrom_ == "IMInfoView") {
        if (auto delegate = delegate_.lock()) delegate->filterImageViewController(*this, nullptr);
        return;
    }
    if (auto* nav = navigationController()) nav->popViewController(true);
}

}  // namespace photos
