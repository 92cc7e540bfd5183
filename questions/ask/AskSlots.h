#pragma once
// The row of attachment slots the picture and scan panels of the ask
// screen share: square slots side by side, each with its picture view (the
// "add" picture while empty), a tap target over it and a delete button that
// shows while the slot is filled; and the photo browser over the pictures
// of a row, with the user's edits written into the slots and the pictures
// the user deletes there taken out of them.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace questions {

inline constexpr const char* kAddPictureName = "TDAskAddImageDefautl.png";
inline constexpr int kSlotPictureTag = 66;
inline constexpr int kSlotDeleteTagBase = 70;
inline constexpr double kSlotSide = 52;

// A picture of the app's resources by name.
ui::Image askPicture(const std::string& name);

struct AskSlot {
    std::shared_ptr<ui::View> view;          // tag: index + 1
    std::shared_ptr<ui::ImageView> picture;  // tag 66
    std::shared_ptr<ui::Button> target;      // tag: index; adds or shows the slot's content
    std::shared_ptr<ui::Button> remove;      // tag 70 + index; shown while filled

    bool filled() const { return remove && !remove->isHidden(); }
    // Back to the "add" picture, the delete button hidden.
    void clear() const;
    // Shows the delete button (the slot is filled).
    void markFilled() const;
};

// `count` empty slots side by side, centred in `content`; `tap` and
// `remove` get the slot's index.
std::vector<AskSlot> buildSlotRow(ui::View& content, int count, std::function<void(int)> tap,
                                  std::function<void(int)> remove);

// Opens the photo browser over `host` on the pictures of the slots for
// which `holdsPicture` answers (in row order), at slot `index`; nothing when
// that slot is not among them. An edit lands in the slot's picture view;
// `deleted` gets the index of each slot whose picture the user deleted in
// the browser. The host's bars are hidden while the browser shows.
void showSlotPictures(ui::ViewController* host, const std::vector<AskSlot>& slots, int index,
                      const std::function<bool(int)>& holdsPicture, bool needUserEdit,
                      std::function<void(int slot)> deleted);

}  // namespace questions
