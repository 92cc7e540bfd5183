#pragma once
// Screens whose own issues have not built them yet: each shows its title
// over an empty page, so the tabs and the flows that lead to them work. A
// screen's real class replaces its placeholder in AppScreens.cpp.

#include <memory>
#include <string>

#include "chat/parts/IMListViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace shell::placeholder {

class PlaceholderScreen : public ui::ViewController {
  public:
    // `className` names the screen that will stand here.
    PlaceholderScreen(std::string className, std::string title);

    const std::string& className() const { return className_; }
    void loadView() override;

  private:
    std::string className_;
};

// The questions tab: the conversation list in expert mode, under its own title.
class TDQuestionViewController : public IMListViewController {
  public:
    explicit TDQuestionViewController(IMListViewController::Dependencies dependencies = {});

  protected:
    void initWithView() override;
};

}  // namespace shell::placeholder
