#pragma once
// The writing bar of the square's detail and of an answer's comments: a text
// field, the anonymity switch ("unName"/"selUname") and "发送". It rests at
// the bottom of its screen and rides on the keyboard while it is up; the
// keyboard going down switches anonymity off again and keeps the text. An
// empty text is not sent ("评论内容不能为空"); a text of blanks is.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace community {

class CommentBar : public ui::View {
  public:
    static constexpr double kHeight = 44;

    // Make it with make(): it observes the keyboard for as long as it lives.
    static std::shared_ptr<CommentBar> make(const ui::Rect& frame, const std::string& placeholder);
    explicit CommentBar(const ui::Rect& frame) : ui::View(frame) {}
    ~CommentBar() override;

    // "0" named, "1" anonymous.
    const std::string& isAnonymity() const { return anonymity_; }
    void chooseIsShowUserName();
    void setAnonymityOff();
    // The send button: (text, anonymity); the bar then empties the field,
    // closes the keyboard and leaves the rest to the owner.
    std::function<void(const std::string& text, const std::string& anonymity)> onSend;
    // Without a text: the owner shows the prompt.
    std::function<void()> onEmpty;
    void send();

    ui::TextField* contentText() const { return field_.get(); }
    ui::Button* sendBtn() const { return send_.get(); }
    ui::Button* chooseBtn() const { return choose_.get(); }
    const std::string& anonymityImage() const { return anonymityImage_; }

    void keyboardWillShow();
    void keyboardWillHide();

  private:
    void build(const std::string& placeholder);
    // Where the bar rests: at the bottom of its screen.
    double restingY() const;
    std::string anonymity_ = "0";
    std::string anonymityImage_ = "unName";
    std::shared_ptr<ui::TextField> field_;
    std::shared_ptr<ui::Button> send_, choose_;
    std::shared_ptr<ui::ImageView> mark_;
};

}  // namespace community
