#pragma once
// TDEmojiCell: a big-expression row of the unread-message list, made from a
// message dictionary. It shows the animated expression from the expression
// folder, or the loading picture while the expression is asked from the
// server; filling it again replaces the animated view.

#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/AnimatedImageView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class IMDBAction;
class MySingleton;

class TDEmojiCell : public ui::TableViewCell {
  public:
    static constexpr int kGifViewTag = 1001;

    TDEmojiCell(MySingleton* app, std::function<std::shared_ptr<IMDBAction>()> store);

    ui::ImageView* emojiImageView() const { return emojiImageView_.get(); }
    ui::Label* dateLabel() const { return dateLabel_.get(); }
    ui::AnimatedImageView* iecGifImageView() const { return gif_.get(); }
    const foundation::Json& infoDict() const { return infoDict_; }
    void setInfoDict(foundation::Json dict) { infoDict_ = std::move(dict); }

    void showEmojiImage();
    void createTDGifImageView();

  private:
    std::string text(const char* key) const;

    MySingleton& app_;
    std::function<std::shared_ptr<IMDBAction>()> store_;
    std::shared_ptr<ui::ImageView> emojiImageView_;
    std::shared_ptr<ui::Label> dateLabel_;
    std::shared_ptr<ui::AnimatedImageView> gif_;
    foundation::Json infoDict_ = foundation::Json::object();
};
