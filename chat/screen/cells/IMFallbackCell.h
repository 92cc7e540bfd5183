#pragma once
// IMFallbackCell: the row of a message no cell kind shows (a style this
// version does not know, an own document of style "11"). It follows the cell
// contract (date line, side, sending state) and shows a small grey hint on
// the message's side, so the row is never missing and the table never gets
// a cell of another row.

#include <memory>
#include <string>

#include "chat/screen/cells/ChatCell.h"
#include "platform/ui/Label.h"

class IMFallbackCell : public ChatCell {
  public:
    static constexpr double kRowHeight = 60;

    explicit IMFallbackCell(std::string reuseIdentifier = "IMFallbackCell");

    // "Error，无法显示此消息!" for unknown kinds, "[文件]" for documents.
    static std::string hintText(const MessageInfo& info);

    void beganToLayout() override;

    ui::Label* hintLabel() const { return hint_.get(); }
    ui::Button* avatarButton() const override { return avatar_.get(); }
    ui::Button* resendButton() const override { return fail_.get(); }
    ui::ActivityIndicatorView* sendingIndicator() const override { return activity_.get(); }
    ui::Label* statusLabel() const override { return status_.get(); }

  private:
    std::shared_ptr<ui::Label> hint_;
    std::shared_ptr<ui::Button> avatar_;
    std::shared_ptr<ui::Button> fail_;
    std::shared_ptr<ui::ActivityIndicatorView> activity_;
    std::shared_ptr<ui::Label> status_;
};
