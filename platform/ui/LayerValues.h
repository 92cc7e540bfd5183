#pragma once
// Values a caller keeps with a view until it is answered (what the phone
// keeps on a view's layer, such as the conference number a sheet asks
// about). They go with the view: a view that is gone has none.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace ui {

void setLayerValue(const std::shared_ptr<View>& view, const std::string& key, std::string value);
std::optional<std::string> layerValue(const View& view, const std::string& key);
void removeLayerValue(const View& view, const std::string& key);

}  // namespace ui
