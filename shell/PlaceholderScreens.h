#pragma once
// Screens whose own issues have not built them yet: each shows its title
// over an empty page, so the tabs and the flows that lead to them work. A
// screen's real class replaces its placeholder in AppScreens.cpp.

#include <memory>
#include <string>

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

}  // namespace shell::placeholder
