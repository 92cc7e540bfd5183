#pragma once
// Picture helpers: resizing, rounding, darkening, Base64 transport and
// one-colour pictures. Every helper makes a new picture and may run on any
// thread; a null picture stands for "no picture".

#include <string>
#include <string_view>

#include "app/MySingletonCategory.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

class MySingletonImage : public MySingletonCategory<MySingletonImage> {
  public:
    // The picture stretched to the size (scale 1); proportions are not kept.
    ui::Image imageWithImage(const ui::Image& image, ui::Size size) const;
    ui::Image imageWithImage(const ui::Image& image, float width, float height) const {
        return imageWithImage(image, ui::Size{width, height});
    }
    // Shrunk to fit the box with its proportions; never enlarged (the picture
    // itself comes back when it fits).
    ui::Image scaleImage(const ui::Image& image, int width, int height) const;
    // Stretched over a bitmap of the whole-number size with corners of 8 pixels.
    ui::Image createRoundedRectImage(const ui::Image& image, ui::Size size) const;
    ui::Image createRoundedRectImage(const ui::Image& image, int width, int height) const;
    // Base64 of the JPEG form at full quality; empty for no picture.
    std::string image2String(const ui::Image& image) const;
    // The null picture when the text is no Base64 of a picture.
    ui::Image string2Image(std::string_view base64) const;
    // Red, green and blue halved; the coefficient takes no part.
    ui::Image imageDarkenImage(const ui::Image& image, float coefficient) const;
    ui::Image createImageWithColor(const ui::Color& color) const;
};

// Measures the room a text takes: the shared object the cells ask.
class MySignSize {
  public:
    static MySignSize& instance();
    // The text in the system font of `fontSize` within `bound`, wrapped at
    // words; the lines that fit, the last visible one truncated.
    ui::Size getcontentSize(ui::Size bound, std::string_view text, double fontSize) const;
};
