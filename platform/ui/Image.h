#pragma once
// Pictures are media::Image values (platform/media): immutable, cheap to copy
// (copies share their pixels); a null picture is "no picture".

#include "platform/media/Image.h"
#include "platform/ui/Geometry.h"

namespace ui {

using Image = media::Image;

// The picture's size in points; zero for the null picture.
inline Size imageSize(const Image& image) {
    return image.isNull() ? Size{} : Size{image.width(), image.height()};
}

}  // namespace ui
