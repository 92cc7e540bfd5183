#pragma once
// The "流程" list of the user's short processes (those submitted and those
// handled): open ones on the left page, closed ones on the right. The first
// appearance redraws the pages from what they just loaded, every later one
// asks the server again; a process notice as the newest message of a
// process room reloads both pages, another message there only redraws them.

#include <memory>

#include "platform/foundation/Json.h"
#include "questions/lists/TwoPageListScreen.h"

namespace processes {

class TDShortProListViewController : public questions::TwoPageListScreen {
  public:
    explicit TDShortProListViewController(questions::ListPageContext context = {});
    ~TDShortProListViewController() override;

    // The next appearance shows the open page.
    void setIsResetUnClose(bool value) { isResetUnClose_ = value; }
    bool isResetUnClose() const { return isResetUnClose_; }
    void ListNewMessage(const foundation::Json& object);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  private:
    void reloadBoth();
    void refreshBoth();

    bool hasLoaded_ = false;
    bool isResetUnClose_ = false;
};

}  // namespace processes
