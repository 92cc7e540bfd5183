#pragma once
// Making new pictures from a picture: scaling, cropping, rounding the
// corners, and drawing a stretchable picture at a size (nine slices).
//
// Scaling works in premultiplied space: shrinking averages the area each
// target pixel covers (no aliasing), enlarging is bilinear.

#include "platform/media/Image.h"

namespace media {

// The picture at `pixelWidth` x `pixelHeight`, given `scale`. Zero or
// negative sizes, and sizes over kMaxImagePixels, give the null picture.
Image scaled(const Image& image, int pixelWidth, int pixelHeight, double scale = 1);

// The pixels of the rectangle (in pixels) that lie inside the picture, at the
// picture's scale; the null picture when none do.
Image cropped(const Image& image, int x, int y, int width, int height);

// Corners cut to quarter circles of `radius` points, anti-aliased; the
// radius is held to half the shorter side.
Image withRoundedCorners(const Image& image, double radius);

// The picture drawn to fill `pixelWidth` x `pixelHeight` at `scale`: a
// resizable picture keeps its caps (in points, so a 2x picture drawn at 1x
// keeps caps of the same size in points) and stretches or tiles its middle;
// a plain picture is scaled. Caps wider than the room shrink in proportion.
// Sizes as for scaled().
Image resizedImage(const Image& image, int pixelWidth, int pixelHeight, double scale);

}  // namespace media
