#pragma once
// IMTextCell: a text message in a speech bubble. Plain texts and question
// texts, the shake nudge (a logo beside "窗口抖动"), the update hint of kinds
// this version cannot show, and the two HTML-text kinds; anything else shows
// a fixed error text in a normal bubble. The text goes through the chat
// markup parser, so emoticon codes become pictures and links can be tapped.

#include <memory>
#include <optional>
#include <string>

#include "chat/screen/cells/ChatCell.h"
#include "chat/screen/cells/ChatCellServices.h"
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/ImageView.h"

// Address of the update page in the hint of kinds this version cannot show.
inline constexpr const char* kIMUpdatePageAddress = "https://www.kovara.cn/download";

class IMTextCell : public ChatCell {
  public:
    static constexpr double kShakeRowHeight = 96;

    explicit IMTextCell(std::string reuseIdentifier = "IMTextCell");

    // The row height of a shake message.
    static double getShakeMsgCellHeight() { return kShakeRowHeight; }
    // Room the shake logo takes beside the text.
    ui::Size getShakeMsgCellLogoSize() const { return {40, 30}; }
    // Style "22", or a question message of subtype "7".
    static bool isShakeMsg(const MessageInfo& info);
    bool isShakeMsg() const { return isShakeMsg(mInfo()); }
    // The text a record shows, before markup: a long text's beginning.
    static std::string displayText(const MessageInfo& info, ChatCellServices& services);
    // The whole decoded text of a kind that shows a text of the message.
    static std::optional<std::string> wholeText(const MessageInfo& info,
                                                ChatCellServices& services);
    // The bubble shows only the beginning of the text.
    static bool isCut(const MessageInfo& info, ChatCellServices& services);

    void beganToLayout() override;

    ui::ImageView* itcImageView() const { return bubble_.get(); }
    ui::View* itcGestureView() const { return gestureView_.get(); }
    ui::Label* itcLabel() const { return status_.get(); }
    ui::ActivityIndicatorView* itcActivity() const { return activity_.get(); }
    ui::Button* itcAvatarBtn() const { return avatar_.get(); }
    ui::Button* itcFailBtn() const { return fail_.get(); }
    ui::ImageView* shakeLogoImageView() const { return shakeLogo_.get(); }
    // The label of the last layout.
    ui::AttributedLabel* textLabel() const { return text_.get(); }
    // Under a cut text: opens the whole of it (hidden otherwise).
    ui::Button* wholeTextButton() const { return wholeText_.get(); }

    ui::Button* avatarButton() const override { return avatar_.get(); }
    ui::Button* resendButton() const override { return fail_.get(); }
    ui::ActivityIndicatorView* sendingIndicator() const override { return activity_.get(); }
    ui::Label* statusLabel() const override { return status_.get(); }

  private:
    static constexpr double kWholeTextWidth = 60;
    // The stored field whose text the kind shows, before decoding.
    static std::optional<std::string> wholeTextField(const MessageInfo& info);

    std::shared_ptr<ui::ImageView> bubble_;
    std::shared_ptr<ui::View> gestureView_;
    std::shared_ptr<ui::Label> status_;
    std::shared_ptr<ui::ActivityIndicatorView> activity_;
    std::shared_ptr<ui::Button> avatar_;
    std::shared_ptr<ui::Button> fail_;
    std::shared_ptr<ui::ImageView> shakeLogo_;
    std::shared_ptr<ui::AttributedLabel> text_;
    std::shared_ptr<ui::Button> wholeText_;
};
