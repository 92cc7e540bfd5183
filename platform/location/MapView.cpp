/*
 * Projects coordinates to view points around a centre and zoom level, and keeps one view per
 * annotation placed at its projected point. Changes to the centre, the zoom, the size or the
 * annotations lead to placeAnnotationViews, which writes the positions into the views; the
 * background grid is worked out afresh in draw. Adding an annotation asks the delegate for a view
 * and falls back to a pin, and removing it moves the view to a pool by identifier, from which the
 * delegate can take it again.
 */
#include "platform/location/MapView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasurer.h"

namespace location {

namespace {

constexpr double kPi = 3.14159265358979324;
constexpr double kCalloutHeight = 30;
constexpr double kCalloutMaxWidth = 240;

// Maps latitude to 0 at the northern edge of the square world and 1 at the southern; the equator
// gives 0.5. The clamp keeps the poles, where the formula runs to infinity, at those edges.
double mercatorY(double latitude) {
    const double lat = std::clamp(latitude, -85.05112878, 85.05112878) * kPi / 180.0;
    return (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / kPi) / 2;
}

// Inverse of mercatorY within its clamped range: 0.5 gives latitude 0, and 0 gives about 85.05.
double latitudeForMercatorY(double y) {
    const double n = kPi * (1 - 2 * y);
    return std::atan(std::sinh(n)) * 180.0 / kPi;
}

ui::Color pinColour(PinAnnotationView::PinColor color) {
    switch (color) {
        case PinAnnotationView::PinColor::Green:
            return ui::Color::rgb255(52, 199, 89);
        case PinAnnotationView::PinColor::Purple:
            return ui::Color::rgb255(175, 82, 222);
        case PinAnnotationView::PinColor::Red:
            break;
    }
    // Red ends here, and so does a value outside the enum.
    return ui::Color::rgb255(230, 60, 50);
}

// The callout: a white rounded box with the title, above its pin.
class CalloutView : public ui::View {
  public:
    explicit CalloutView(const std::string& title) {
        setBackgroundColor(ui::Color::white());
        setCornerRadius(6);
        label_ = std::make_shared<ui::Label>();
        label_->setFont(ui::Font::system(13));
        label_->setTextColor(ui::Color::rgb255(40, 40, 40));
        label_->setText(title);
        // Measured with the same font as the label, or the box would not fit its text. A title 300
        // wide is cut to 240, and the 10-point margins on both sides make the box 260.
        const double textWidth =
            std::min(ui::TextMeasurer::current().size(title, ui::Font::system(13)).width,
                     kCalloutMaxWidth);
        setFrame({0, 0, textWidth + 20, kCalloutHeight});
        label_->setFrame({10, 0, textWidth, kCalloutHeight});
        addSubview(label_);
    }
    ui::Label* label() const { return label_.get(); }

  private:
    std::shared_ptr<ui::Label> label_;
};

}  // namespace

// --- AnnotationView ---

AnnotationView::AnnotationView(std::shared_ptr<PointAnnotation> annotation, std::string reuseIdentifier)
    : annotation_(std::move(annotation)), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(ui::Color::clear());
}

void AnnotationView::setAnnotation(std::shared_ptr<PointAnnotation> annotation) {
    annotation_ = std::move(annotation);
    updateCallout();
}

void AnnotationView::setCanShowCallout(bool value) {
    canShowCallout_ = value;
    updateCallout();
}

void AnnotationView::setImage(ui::Image image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void AnnotationView::setSelected(bool selected, bool animated) {
    (void)animated;
    selected_ = selected;
    updateCallout();
}

// Builds the callout anew on each call instead of adjusting the old one. The title is read only
// here, so a title changed on the annotation shows after the next call of a setter that leads
// here.
void AnnotationView::updateCallout() {
    if (callout_) {
        callout_->removeFromSuperview();
        callout_.reset();
    }
    if (!selected_ || !canShowCallout_ || !annotation_ || annotation_->title.empty())
        return;
    callout_ = std::make_shared<CalloutView>(annotation_->title);
    const ui::Rect own = bounds();
    const ui::Rect box = callout_->frame();
    // The frame is in this view's own coordinates, so a negative y lies above it. For a pin 28
    // wide and a box 260 wide, x is -116 and y is -34, which leaves a gap of 4 over the pin.
    callout_->setFrame({(own.width() - box.width()) / 2, -box.height() - 4, box.width(), box.height()});
    addSubview(callout_);
}

// --- PinAnnotationView ---

PinAnnotationView::PinAnnotationView(std::shared_ptr<PointAnnotation> annotation,
                                     std::string reuseIdentifier)
    : AnnotationView(std::move(annotation), std::move(reuseIdentifier)) {
    // AnnotationView sets no frame, so the pin fixes its size here; draw and the callout's
    // position both read it back through bounds.
    setFrame({0, 0, kWidth, kHeight});
}

void PinAnnotationView::draw(ui::GraphicsContext& context, const ui::Rect& rect) {
    (void)rect;
    const ui::Rect b = bounds();
    if (!image().isNull()) {
        context.drawImage(image(), b);
        return;
    }
    // At the standard width of 28 the head is 19.6 across. The stick is drawn first, from inside
    // the head down to the bottom edge, so that the head covers its upper end.
    const double head = b.width() * 0.7;
    const double cx = b.width() / 2;
    context.strokeLine({cx, head * 0.8}, {cx, b.height()}, ui::Color::rgb255(90, 90, 90), 2,
                       ui::LineCap::Round);
    context.fillEllipse({cx - head / 2, 1, head, head}, pinColour(pinColor_));
    context.fillEllipse({cx - head / 6, head / 3, head / 3, head / 3}, ui::Color::white(1, 0.85));
}

// --- MapView ---

MapView::MapView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::rgb255(242, 239, 233));
    // Annotation views are placed even when their point is far outside the map; clipping keeps
    // them and their callouts from showing over neighbouring views.
    setClipsToBounds(true);
}

// Side of the whole world in points, doubling with each zoom level: 2048 at zoom 3 and 16,777,216
// at zoom 16.
double MapView::worldSize() const { return 256.0 * std::pow(2.0, zoom_); }

void MapView::setCenterCoordinate(const Coordinate2D& center, bool animated) {
    (void)animated;
    // A refused coordinate leaves the centre and the annotation views as they were.
    if (!isValidCoordinate(center))
        return;
    center_ = center;
    placeAnnotationViews();
    setNeedsDisplay();
}

void MapView::setZoomLevel(double zoom) {
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    placeAnnotationViews();
    setNeedsDisplay();
}

// Works from the distance to the centre, which sits in the middle of the bounds. At zoom 16 a
// longitude 0.001 degrees east of the centre lands about 46.6 points to the right.
ui::Point MapView::pointForCoordinate(const Coordinate2D& c) const {
    const double world = worldSize();
    const double dx = (c.longitude - center_.longitude) / 360.0 * world;
    const double dy = (mercatorY(c.latitude) - mercatorY(center_.latitude)) * world;
    const ui::Rect b = bounds();
    return {b.width() / 2 + dx, b.height() / 2 + dy};
}

Coordinate2D MapView::coordinateForPoint(ui::Point p) const {
    const double world = worldSize();
    const ui::Rect b = bounds();
    const double lon = center_.longitude + (p.x - b.width() / 2) / world * 360.0;
    const double y = mercatorY(center_.latitude) + (p.y - b.height() / 2) / world;
    return {latitudeForMercatorY(y), lon};
}

void MapView::addAnnotation(std::shared_ptr<PointAnnotation> annotation) {
    if (!annotation)
        return;
    // Listed before the delegate is asked, so within its callback annotations() already holds the
    // new entry. This list also owns the annotation whose raw address is the key in views_.
    annotations_.push_back(annotation);
    std::shared_ptr<AnnotationView> view;
    if (auto d = delegate_.lock())
        view = d->viewForAnnotation(*this, annotation);
    if (!view)
        view = std::make_shared<PinAnnotationView>(annotation, "pin");
    // A view the delegate took from the reuse pool still holds its former annotation; this binds
    // it to the new one.
    view->setAnnotation(annotation);
    views_[annotation.get()] = view;
    addSubview(view);
    placeAnnotationViews();
}

void MapView::removeAnnotation(const std::shared_ptr<PointAnnotation>& annotation) {
    auto found = views_.find(annotation.get());
    if (found != views_.end()) {
        // The copy keeps the view alive once the map entry that owned it is erased.
        auto view = found->second;
        views_.erase(found);
        view->removeFromSuperview();
        // Deselecting drops the callout, so the next annotation to get this view does not start
        // with it open.
        view->setSelected(false);
        reusable_[view->reuseIdentifier()].push_back(view);
    }
    std::erase(annotations_, annotation);
}

// Taken by value, so a caller can pass annotations() itself: the loop walks its own copy while
// annotations_ shrinks.
void MapView::removeAnnotations(std::vector<std::shared_ptr<PointAnnotation>> annotations) {
    for (const auto& a : annotations)
        removeAnnotation(a);
}

AnnotationView* MapView::viewForAnnotation(const PointAnnotation* annotation) const {
    auto found = views_.find(annotation);
    return found == views_.end() ? nullptr : found->second.get();
}

void MapView::removeOverlays(std::vector<std::shared_ptr<Overlay>> overlays) {
    for (const auto& o : overlays)
        std::erase(overlays_, o);
}

std::shared_ptr<AnnotationView> MapView::dequeueReusableAnnotationView(const std::string& identifier) {
    auto found = reusable_.find(identifier);
    if (found == reusable_.end() || found->second.empty())
        return nullptr;
    // The last view put aside is the first handed out, and it leaves the pool so that two
    // annotations cannot get the same one.
    auto view = found->second.back();
    found->second.pop_back();
    return view;
}

// Positions are stored in the views, so a new coordinate or centre offset takes effect at the next
// call. With a pin 40 high, an offset of {0, -20} puts its bottom edge on the coordinate.
void MapView::placeAnnotationViews() {
    for (const auto& [annotation, view] : views_) {
        const ui::Point p = pointForCoordinate(annotation->coordinate);
        const ui::Point offset = view->centerOffset();
        view->setCenter({p.x + offset.x, p.y + offset.y});
    }
}

void MapView::layoutSubviews() { placeAnnotationViews(); }

void MapView::boundsSizeDidChange(ui::Size oldSize) {
    (void)oldSize;
    placeAnnotationViews();
}

void MapView::draw(ui::GraphicsContext& context, const ui::Rect& rect) {
    (void)rect;
    const ui::Rect b = bounds();
    // Streets every 1/2^16 of the world at zoom 16 (about 600 m), thinning
    // out as the map zooms out so the grid keeps a readable spacing.
    const double world = worldSize();
    // This gives 1024 at a whole zoom level and just under 2048 before the next, and halving
    // brings it to 160 or less: 1024 becomes 128 at zoom 16, about 1448 becomes 90.5 at zoom 16.5.
    double step = world / std::pow(2.0, std::floor(zoom_) - 2);
    while (step > 160)
        step /= 2;
    while (step < 40)
        step *= 2;
    // Where the world's west and north edges fall in the view, usually far outside it. Counting
    // the grid from there makes the streets move with the map.
    const double originX = b.width() / 2 - (center_.longitude + 180.0) / 360.0 * world;
    const double originY = b.height() / 2 - mercatorY(center_.latitude) * world;
    const ui::Color street = ui::Color::white();
    const ui::Color edge = ui::Color::rgb255(222, 218, 210);
    // fmod keeps the sign of its first argument, so the extra step back is needed for a positive
    // origin to start left of the view. With a step of 128, an origin of 300 starts at -84 and one
    // of -300 at -172.
    const double firstX = std::fmod(originX, step) - step;
    const double firstY = std::fmod(originY, step) - step;
    for (double x = firstX; x < b.width() + step; x += step) {
        // The wider line goes first; the white one over it leaves 1.5 points of edge on each side.
        context.strokeLine({x, 0}, {x, b.height()}, edge, 9);
        context.strokeLine({x, 0}, {x, b.height()}, street, 6);
    }
    for (double y = firstY; y < b.height() + step; y += step) {
        context.strokeLine({0, y}, {b.width(), y}, edge, 9);
        context.strokeLine({0, y}, {b.width(), y}, street, 6);
    }
    // A block of green every few streets, fixed to the world like the grid.
    const double parkX = firstX + step * 0.2;
    const double parkY = firstY + step * 1.2;
    context.fillRect({parkX, parkY, step * 0.6, step * 0.6}, ui::Color::rgb255(200, 228, 190), 4);

    char text[80];
    std::snprintf(text, sizeof text, "%.6f, %.6f  z%.0f", center_.latitude, center_.longitude, zoom_);
    ui::TextAttributes attributes;
    attributes.font = ui::Font::system(10);
    attributes.foregroundColor = ui::Color::rgb255(110, 110, 110);
    context.drawText(ui::AttributedString(text, attributes), {6, b.height() - 16, b.width() - 12, 14}, 1);
}

}  // namespace location
