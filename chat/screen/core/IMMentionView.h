#pragma once
// The thin bar over the top of a room's chat that tells the user a message
// mentions them: the text (tapping it jumps to the message) and a "×" that
// hides the bar and forgets the room's mentions in the store. The host sets
// the frame before it first touches the subviews, which are laid out for
// the frame of that moment.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

class IMDBAction;

namespace ui {
class Button;
class Label;
}  // namespace ui

class IMMentionView : public ui::View {
  public:
    explicit IMMentionView(const ui::Rect& frame = {});

    ui::Label* mentionLb();
    ui::Button* gotoMentionBtn();
    ui::Button* ishiddenBtn();

    const std::string& roomJID() const { return roomJID_; }
    void setRoomJID(std::string jid) { roomJID_ = std::move(jid); }
    // The store whose mention rows "×" deletes.
    void setStore(std::function<std::shared_ptr<IMDBAction>()> store) { store_ = std::move(store); }

    // "×": hides the bar and deletes the room's mention rows.
    void hiddenSelf();

  private:
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::Button> jump_;
    std::shared_ptr<ui::Button> close_;
    std::string roomJID_;
    std::function<std::shared_ptr<IMDBAction>()> store_;
};
