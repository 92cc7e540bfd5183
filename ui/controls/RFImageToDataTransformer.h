#pragma once
// Turns pictures into PNG data and back, for values stored as data.

#include <string>

#include "platform/foundation/Result.h"
#include "platform/ui/Image.h"

class RFImageToDataTransformer {
  public:
    static bool allowsReverseTransformation() { return true; }

    // PNG bytes of the picture; an error for the null picture.
    static foundation::Result<std::string> transformedValue(const ui::Image& image);
    // A new picture from the data (any format the picture decoders read).
    static foundation::Result<ui::Image> reverseTransformedValue(const std::string& data);
};
