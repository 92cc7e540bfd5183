#pragma once
// Drawing off screen into a picture (what a screen does to compose an
// annotated photo or a thumbnail). The context's user space is points, y
// downwards from the top left, scaled by the picture's scale; the picture
// has exactly the pixel size asked for.
//
// The render layer provides the implementation (cairo): it installs a maker
// at start-up (render::installBitmapContexts()); without one, make() gives
// nothing and callers fall back to the picture they had.

#include <functional>
#include <memory>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace ui {

class BitmapContext {
  public:
    virtual ~BitmapContext() = default;

    virtual GraphicsContext& context() = 0;
    // What has been drawn so far: a picture of the context's pixel size and
    // scale. The context can go on drawing afterwards; the picture keeps.
    virtual Image image() = 0;

    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;
    virtual double scale() const = 0;

    // A context of `pixelWidth` x `pixelHeight` pixels at `scale` pixels
    // per point. An opaque context starts white and gives an opaque picture;
    // otherwise it starts transparent. Nothing when no maker is installed,
    // for sizes of no area or above media::kMaxImagePixels, or a scale that
    // is not positive.
    static std::unique_ptr<BitmapContext> make(int pixelWidth, int pixelHeight, bool opaque,
                                               double scale = 1);
    // In points: the pixel size is the point size times the scale, rounded.
    static std::unique_ptr<BitmapContext> make(Size points, bool opaque, double scale);

    using Maker = std::function<std::unique_ptr<BitmapContext>(int pixelWidth, int pixelHeight,
                                                               bool opaque, double scale)>;
    static void setMaker(Maker maker);
};

}  // namespace ui
