#pragma once
// Tests: a photo library of one picture and no camera.

#include <vector>

#include "account/AvatarPicker.h"
#include "platform/media/Image.h"
#include "platform/ui/Image.h"

namespace account::testing {

class FixedAvatarPicker : public AvatarPicker {
  public:
    explicit FixedAvatarPicker(std::uint32_t colour = 0xFF3366CCu) : colour_(colour) {}
    bool isSourceAvailable(Source source) const override { return source == Source::PhotoLibrary; }
    void pick(Source source, ui::ViewController&, Done done) override {
        picks.push_back(source);
        done(ui::Image(media::Bitmap(40, 40, colour_)));
    }
    std::vector<Source> picks;

  private:
    std::uint32_t colour_;
};

}  // namespace account::testing
