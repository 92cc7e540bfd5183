#pragma once
// IMRecCell: a voice message. A bubble button of fixed size (80 x 45 for
// every length) with the sound-wave picture, the length in seconds beside it
// and, on a received clip nobody has played yet, a small marker. The cell
// fetches nothing: its creator downloads a missing clip and plays it,
// cycling the wave picture and writing the seconds played into the length
// label; at rest the cell shows the third wave picture.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "chat/screen/cells/ChatCell.h"
#include "platform/ui/ImageView.h"

class IMRecCell : public ChatCell {
  public:
    // Finds the clip on this machine (by the row's address and file name).
    using ClipFinder = std::function<std::optional<std::filesystem::path>(const MessageInfo& row)>;

    explicit IMRecCell(std::string reuseIdentifier = "IMRecCell");

    // The wave pictures: step 1 to 3 of a side ("IM-Play-R1.png" own, "IM-Play-L1.png" received).
    static std::string playImageName(bool own, int step);
    // "12" followed by a straight double-quote; "--" for a length not measured yet.
    static std::string lengthText(const MessageInfo& info);

    // How the cell finds the clip; by default the app's voice folder.
    void setClipFinder(ClipFinder finder) { finder_ = std::move(finder); }

    void beganToLayout() override;

    ui::Button* ircBubbleBtn() const { return bubble_.get(); }
    ui::ImageView* ircPlayImageView() const { return wave_.get(); }
    ui::Label* ircTimeLabel() const { return time_.get(); }
    ui::ImageView* ircNoPlayImage() const { return noPlay_.get(); }
    ui::Label* ircStatusLabel() const { return status_.get(); }
    ui::ActivityIndicatorView* ircActivity() const { return activity_.get(); }
    ui::Button* ircAvatarBtn() const { return avatar_.get(); }
    ui::Button* ircFailBtn() const { return fail_.get(); }

    ui::Button* avatarButton() const override { return avatar_.get(); }
    ui::Button* resendButton() const override { return fail_.get(); }
    ui::ActivityIndicatorView* sendingIndicator() const override { return activity_.get(); }
    ui::Label* statusLabel() const override { return status_.get(); }

  private:
    std::shared_ptr<ui::Button> bubble_;
    std::shared_ptr<ui::ImageView> wave_;
    std::shared_ptr<ui::Label> time_;
    std::shared_ptr<ui::ImageView> noPlay_;
    std::shared_ptr<ui::Label> status_;
    std::shared_ptr<ui::ActivityIndicatorView> activity_;
    std::shared_ptr<ui::Button> avatar_;
    std::shared_ptr<ui::Button> fail_;
    ClipFinder finder_;
};
