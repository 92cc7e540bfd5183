#include "ui/controls/RFImageToDataTransformer.h"

#include "platform/media/ImageCodec.h"

foundation::Result<std::string> RFImageToDataTransformer::transformedValue(const ui::Image& image) {
    if (image.isNull()) {
        return foundation::Status::error("no picture to turn into data");
    }
    return media::pngRepresentation(image);
}

foundation::Result<ui::Image> RFImageToDataTransformer::reverseTransformedValue(
    const std::string& data) {
    return media::decodeImage(data);
}
