#pragma once
// Image views that show a local picture by its path through the shared album
// queue: the placeholder at once, the picture when it has been read (from
// memory when it was read before).

#include <string>

#include "platform/ui/ImageView.h"

namespace photos {

void setImageAtPath(ui::ImageView& view, const std::string& path);
void setImageAtPath(ui::ImageView& view, const std::string& path,
                    const ui::Image& placeholderImage);

}  // namespace photos
