#pragma once
// What views draw on. The render layer implements it with cairo (into a PNG
// or a window); tests can record calls. Coordinates are points in the current
// user space, which starts at the top left of the target with y downwards;
// translate() and concatTransform() move it, save()/restore() bracket such
// changes together with the clip.

#include <optional>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Path.h"

namespace ui {

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class FillRule { NonZero, EvenOdd };

// How what is drawn combines with what is already there (Porter-Duff).
enum class BlendMode {
    Normal,          // source over
    Clear,           // where the shape covers, the target becomes transparent
    Copy,            // the source replaces the target under the shape
    DestinationIn,   // the target is kept only where the source is opaque
    DestinationOut,  // the target is kept only where the source is transparent
};

struct StrokeStyle {
    double lineWidth = 1;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    double miterLimit = 10;
};

class GraphicsContext {
  public:
    virtual ~GraphicsContext() = default;

    // --- State ---
    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void translate(double dx, double dy) = 0;
    virtual void concatTransform(const AffineTransform& transform) = 0;
    // Narrows the clip (rounded when radius > 0).
    virtual void clipToRect(const Rect& rect, double cornerRadius = 0) = 0;
    // Whether nothing drawn inside `rect` could show: it lies wholly outside
    // the clip. Lets a view out of sight skip drawing (a row scrolled away,
    // a spinner that then stops asking for frames); false when unsure.
    virtual bool isClippedOut(const Rect& rect) const {
        (void)rect;
        return false;
    }
    // The current user space on the target's pixels and the clip's bounding
    // box in those pixels, so drawing can leave out what cannot show (what
    // lies outside the clip or under opaque paint drawn later); none when
    // the target cannot say or paint does not simply cover (a blend mode
    // other than Normal), and then everything is drawn.
    struct DeviceSpace {
        AffineTransform toDevice;
        Rect clip;
    };
    virtual std::optional<DeviceSpace> deviceSpace() const { return std::nullopt; }
    // Everything drawn until the matching endTransparencyLayer() is composited
    // as one picture with `alpha` (how a view's alpha covers its subviews).
    virtual void beginTransparencyLayer(double alpha) = 0;
    virtual void endTransparencyLayer() = 0;
    // Applies to everything drawn afterwards, pictures included; part of the
    // state that save()/restore() bracket. Inside a transparency layer it
    // acts on the layer only (an eraser clears strokes, not what lies under
    // the layer).
    virtual void setBlendMode(BlendMode mode) = 0;

    // --- Shapes ---
    virtual void fillRect(const Rect& rect, const Color& color, double cornerRadius = 0) = 0;
    // The line is centred on the rectangle's edge.
    virtual void strokeRect(const Rect& rect, const Color& color, double lineWidth,
                            double cornerRadius = 0) = 0;
    virtual void fillEllipse(const Rect& rect, const Color& color) = 0;
    virtual void strokeEllipse(const Rect& rect, const Color& color, double lineWidth) = 0;
    virtual void strokeLine(Point from, Point to, const Color& color, double lineWidth,
                            LineCap cap = LineCap::Butt) = 0;
    virtual void fillPath(const Path& path, const Color& color,
                          FillRule rule = FillRule::NonZero) = 0;
    virtual void strokePath(const Path& path, const Color& color, const StrokeStyle& style) = 0;

    // --- Pictures ---
    // Scales the whole picture into `rect` (a stretchable picture keeps its
    // caps and stretches its middle).
    virtual void drawImage(const Image& image, const Rect& rect, double alpha = 1) = 0;

    // --- Text ---
    // Lays the text out as TextMeasurer::layout() does within rect's width and
    // `maxLines`, draws it from rect's top left and clips nothing.
    virtual void drawText(const AttributedString& text, const Rect& rect, int maxLines = 0) = 0;
};

}  // namespace ui
