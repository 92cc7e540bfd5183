#pragma once
// A map view of our own. It has no tiles: it draws a street grid that moves
// with the centre and the zoom level, the centre's coordinate, and the views
// of its annotations at their places (Web Mercator, 256 points per world at
// zoom 0). A point annotation is a pin whose callout shows its title; the
// delegate gives each annotation its view, and views are reused by
// identifier as annotations come and go.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/location/Coordinate.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace location {

class PointAnnotation {
  public:
    Coordinate2D coordinate;
    std::string title;
};

// An overlay drawn over the map (a shape in map coordinates); the map keeps
// them so its owner can list and remove them.
class Overlay {
  public:
    virtual ~Overlay() = default;
};

class AnnotationView : public ui::View {
  public:
    AnnotationView(std::shared_ptr<PointAnnotation> annotation, std::string reuseIdentifier);

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<PointAnnotation>& annotation() const { return annotation_; }
    void setAnnotation(std::shared_ptr<PointAnnotation> annotation);
    // Moves the view from its anchor (its centre on the coordinate).
    ui::Point centerOffset() const { return centerOffset_; }
    void setCenterOffset(ui::Point offset) { centerOffset_ = offset; }
    bool canShowCallout() const { return canShowCallout_; }
    void setCanShowCallout(bool value);
    const ui::Image& image() const { return image_; }
    void setImage(ui::Image image);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animated = false);
    // The callout view above the pin while selected; null when none shows.
    ui::View* calloutView() const { return callout_.get(); }

  protected:
    void updateCallout();

  private:
    std::shared_ptr<PointAnnotation> annotation_;
    std::string reuseIdentifier_;
    ui::Point centerOffset_;
    bool canShowCallout_ = false;
    bool selected_ = false;
    ui::Image image_;
    std::shared_ptr<ui::View> callout_;
};

// A pin: the given picture, or a drawn pin head in the pin colour.
class PinAnnotationView : public AnnotationView {
  public:
    enum class PinColor { Red = 0, Green = 1, Purple = 2 };
    static constexpr double kWidth = 28;
    static constexpr double kHeight = 40;

    PinAnnotationView(std::shared_ptr<PointAnnotation> annotation, std::string reuseIdentifier);

    PinColor pinColor() const { return pinColor_; }
    void setPinColor(PinColor color) { pinColor_ = color; setNeedsDisplay(); }
    bool animatesDrop() const { return animatesDrop_; }
    void setAnimatesDrop(bool value) { animatesDrop_ = value; }

    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

  private:
    PinColor pinColor_ = PinColor::Red;
    bool animatesDrop_ = false;
};

class MapView;

class MapViewDelegate {
  public:
    virtual ~MapViewDelegate() = default;
    // Null: the map makes a plain pin.
    virtual std::shared_ptr<AnnotationView> viewForAnnotation(
        MapView& map, const std::shared_ptr<PointAnnotation>& annotation) = 0;
};

class MapView : public ui::View {
  public:
    static constexpr double kMinZoom = 3;
    static constexpr double kMaxZoom = 19;

    explicit MapView(const ui::Rect& frame = {});

    void setDelegate(std::weak_ptr<MapViewDelegate> delegate) { delegate_ = std::move(delegate); }
    void clearDelegate() { delegate_.reset(); }

    Coordinate2D centerCoordinate() const { return center_; }
    void setCenterCoordinate(const Coordinate2D& center, bool animated = false);
    double zoomLevel() const { return zoom_; }
    // Clamped to kMinZoom..kMaxZoom.
    void setZoomLevel(double zoom);

    const std::vector<std::shared_ptr<PointAnnotation>>& annotations() const { return annotations_; }
    void addAnnotation(std::shared_ptr<PointAnnotation> annotation);
    void removeAnnotation(const std::shared_ptr<PointAnnotation>& annotation);
    void removeAnnotations(std::vector<std::shared_ptr<PointAnnotation>> annotations);
    // The view drawn for an annotation now; null when it has none.
    AnnotationView* viewForAnnotation(const PointAnnotation* annotation) const;

    const std::vector<std::shared_ptr<Overlay>>& overlays() const { return overlays_; }
    void addOverlay(std::shared_ptr<Overlay> overlay) { overlays_.push_back(std::move(overlay)); }
    void removeOverlays(std::vector<std::shared_ptr<Overlay>> overlays);

    // A view put aside when its annotation went; null when none waits.
    std::shared_ptr<AnnotationView> dequeueReusableAnnotationView(const std::string& identifier);

    // Projection: the point of a coordinate in the view's bounds, and back.
    ui::Point pointForCoordinate(const Coordinate2D& c) const;
    Coordinate2D coordinateForPoint(ui::Point p) const;

    void layoutSubviews() override;
    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

  protected:
    void boundsSizeDidChange(ui::Size oldSize) override;

  private:
    double worldSize() const;
    void placeAnnotationViews();

    std::weak_ptr<MapViewDelegate> delegate_;
    Coordinate2D center_{39.915119, 116.403963};
    double zoom_ = 16;
    std::vector<std::shared_ptr<PointAnnotation>> annotations_;
    std::vector<std::shared_ptr<Overlay>> overlays_;
    std::map<const PointAnnotation*, std::shared_ptr<AnnotationView>> views_;
    std::map<std::string, std::vector<std::shared_ptr<AnnotationView>>> reusable_;
};

}  // namespace location
