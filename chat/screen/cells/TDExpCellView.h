#pragma once
// TDExpCellView: one picture of the emoticon and phrase panel: the picture,
// a caption under it (hidden on the emoticon page) and a tap that hands the
// cell's name and description to whoever made it.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class TDExpCellView : public ui::View {
  public:
    using SendHandler = std::function<void(const std::string& name, const std::string& desc)>;

    TDExpCellView();
    explicit TDExpCellView(const ui::Rect& frame);

    ui::ImageView* expImageView() const { return image_.get(); }
    ui::Label* expNameLabel() const { return name_.get(); }
    const std::string& expNameStr() const { return nameStr_; }
    void setExpNameStr(std::string name) { nameStr_ = std::move(name); }
    const std::string& expDescStr() const { return descStr_; }
    void setExpDescStr(std::string desc) { descStr_ = std::move(desc); }
    const SendHandler& handleSendCellExpEvent() const { return handler_; }
    void setHandleSendCellExpEvent(SendHandler handler) { handler_ = std::move(handler); }

    // The tap: calls the handler, when set, with the name and description.
    void sendExpTapGes();

  private:
    void build();

    std::shared_ptr<ui::ImageView> image_;
    std::shared_ptr<ui::Label> name_;
    std::string nameStr_;
    std::string descStr_;
    SendHandler handler_;
};
