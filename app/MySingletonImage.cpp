#include "app/MySingletonImage.h"

#include <algorithm>
#include <cmath>

#include "app/MySingleton.h"
#include "platform/foundation/Codecs.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageTransform.h"
#include "platform/ui/TextMeasurer.h"

namespace {

int wholePixels(double points) {
    return static_cast<int>(std::lround(points));
}

}  // namespace

ui::Image MySingletonImage::imageWithImage(const ui::Image& image, ui::Size size) const {
    if (image.isNull())
        return {};
    return media::scaled(image, wholePixels(size.width), wholePixels(size.height), 1);
}

ui::Image MySingletonImage::scaleImage(const ui::Image& image, int width, int height) const {
    if (image.isNull())
        return image;
    const float factor = std::min(static_cast<float>(width) / static_cast<float>(image.width()),
                                  static_cast<float>(height) / static_cast<float>(image.height()));
    if (factor >= 1)
        return image;
    const int w = static_cast<int>(factor * static_cast<float>(image.width()));
    const int h = static_cast<int>(factor * static_cast<float>(image.height()));
    return media::scaled(image, w, h, 1);
}

ui::Image MySingletonImage::createRoundedRectImage(const ui::Image& image, ui::Size size) const {
    return createRoundedRectImage(image, static_cast<int>(size.width),
                                  static_cast<int>(size.height));
}

ui::Image MySingletonImage::createRoundedRectImage(const ui::Image& image, int width,
                                                   int height) const {
    if (image.isNull() || width <= 0 || height <= 0)
        return {};
    return media::withRoundedCorners(media::scaled(image, width, height, 1), 8);
}

std::string MySingletonImage::image2String(const ui::Image& image) const {
    if (image.isNull())
        return {};
    auto jpeg = media::jpegRepresentation(image, 1.0);
    return jpeg ? foundation::base64Encode(*jpeg) : std::string();
}

ui::Image MySingletonImage::string2Image(std::string_view base64) const {
    auto bytes =
        foundation::base64Decode(base64, foundation::Base64Decoding::IgnoreUnknownCharacters);
    if (!bytes || bytes->empty())
        return {};
    auto image = media::decodeImage(*bytes);
    return image ? *image : ui::Image();
}

ui::Image MySingletonImage::imageDarkenImage(const ui::Image& image, float) const {
    if (image.isNull())
        return {};
    media::Bitmap bitmap = image.bitmap();
    for (std::uint32_t& p : bitmap.pixels) {
        p = media::argb(media::alphaOf(p), media::redOf(p) / 2, media::greenOf(p) / 2,
                        media::blueOf(p) / 2);
    }
    debugTrace("width: %d, height: %d", bitmap.width, bitmap.height);
    return ui::Image(std::move(bitmap), image.scale());
}

ui::Image MySingletonImage::createImageWithColor(const ui::Color& color) const {
    const auto channel = [](double v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return ui::Image(media::Bitmap(1, 1,
                                   media::premultiply(channel(color.a), channel(color.r),
                                                      channel(color.g), channel(color.b))));
}

MySignSize& MySignSize::instance() {
    static MySignSize shared;
    return shared;
}

ui::Size MySignSize::getcontentSize(ui::Size bound, std::string_view text, double fontSize) const {
    ui::ParagraphStyle paragraph;
    paragraph.lineBreakMode = ui::LineBreakMode::WordWrap;
    ui::AttributedString attributed(text);
    attributed.setFont(attributed.fullRange(), ui::Font::system(fontSize));
    attributed.setParagraphStyle(attributed.fullRange(), paragraph);
    const ui::TextLayout layout = ui::TextMeasurer::current().layout(attributed, bound.width);
    ui::Size size;
    for (const ui::TextLine& line : layout.lines) {
        const double bottom = line.y + line.height;
        // The first line shows even when the box is lower than it.
        if (bottom > bound.height && size.height > 0)
            break;
        size.height = std::min(bottom, bound.height);
        size.width = std::max(size.width, line.width);
    }
    return size;
}
