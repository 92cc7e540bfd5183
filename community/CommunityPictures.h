#pragma once
// The community's pictures, from the app's resources.

#include <string>
#include <vector>

#include "platform/ui/Image.h"

namespace ui {
class ViewController;
}

namespace community {

ui::Image communityPicture(const std::string& name);

// The full-screen browser over picture addresses, from `index`, view only.
void showPictures(ui::ViewController& host, const std::vector<std::string>& pictures, int index);
// The movie player over `host` for a video's address.
void playVideo(ui::ViewController& host, const std::string& address);
// The scanned-code popup for a code's text.
void showScanCode(ui::ViewController& host, const std::string& code);

}  // namespace community
