#pragma once
// An animated expression shown alone and large, playing, with its text as
// the title. The chat screen pushes it when an expression row is tapped.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

class IMDBAction;
class MySingleton;

class ShowGIFViewController : public ui::ViewController {
  public:
    struct Dependencies {
        // Default MySingleton::instance().
        MySingleton* app = nullptr;
        // The signed-in user's store, for the text found in the package list.
        std::function<std::shared_ptr<IMDBAction>()> store;
    };

    ShowGIFViewController();
    explicit ShowGIFViewController(Dependencies dependencies);

    // Set by the opener.
    std::string gifName;
    std::string gifDesc;
    std::string messageID;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The text of the expression in the package list, remembered on the
    // message; "动态表情" when the list does not name it.
    std::string getTitle();
    void backAction();

    // The view that shows the expression (an animated one for a GIF).
    ui::ImageView* expressionView() const { return picture_.get(); }

  private:
    Dependencies deps_;
    MySingleton& app_;
    std::shared_ptr<ui::ImageView> picture_;
};
