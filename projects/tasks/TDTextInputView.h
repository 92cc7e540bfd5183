#pragma once
// The panel in which a reason is typed (the creator's rejection of a task):
// it slides up over its host, refuses an empty text with a toast, and hands
// the text with its tag to its delegate.

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

class MySingleton;

namespace projects {

class TDTextInputView;

class TDTextInputDelegate {
  public:
    virtual ~TDTextInputDelegate() = default;
    virtual void cancelToClick(TDTextInputView& view) { (void)view; }
    virtual void completedToClickWithTag(int tag, const std::string& content, bool isDefaultContent) = 0;
};

class TDTextInputView : public ui::View, private ui::TextViewDelegate {
  public:
    explicit TDTextInputView(MySingleton& app);

    void setDelegate(TDTextInputDelegate* delegate) { delegate_ = delegate; }
    // Places the panel just below the host's frame, out of sight.
    void setTextInputeViewFrame(const ui::Rect& hostFrame);
    void showTextInputViewTitle(const std::string& title, const std::string& contentText, int tag);
    void hiddleContentView();
    void sureClickDown();
    void cancelClickDown();

    ui::View* backView() const { return backView_.get(); }
    ui::Label* titleLab() const { return titleLab_.get(); }
    ui::TextView* contentTextView() const { return contentTextView_.get(); }
    ui::Label* statusLabel() const { return statusLabel_.get(); }
    ui::Button* cancelBtn() const { return cancelBtn_.get(); }
    ui::Button* sureBtn() const { return sureBtn_.get(); }

  private:
    void didChange(ui::TextView& view) override;
    bool shouldChangeText(ui::TextView& view, ui::Range range, std::string_view replacement) override;
    void slideTo(double y);

    MySingleton& app_;
    TDTextInputDelegate* delegate_ = nullptr;
    double hostHeight_ = 0;
    std::shared_ptr<ui::View> backView_;
    std::shared_ptr<ui::Label> titleLab_;
    std::shared_ptr<ui::TextView> contentTextView_;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::Button> cancelBtn_;
    std::shared_ptr<ui::Button> sureBtn_;
};

}  // namespace projects
