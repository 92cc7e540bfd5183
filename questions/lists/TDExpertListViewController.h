#pragma once
// "专家": the user's expert groups (the discussion rooms made from the
// find-expert screen), open ones on the left page and closed ones on the
// right. An expert-group notice in one of the rooms sends both pages back to
// the server; other messages redraw the room's row. When the find-expert
// screen made a room, the screen comes to the top and opens its chat.

#include <memory>

#include "questions/lists/TwoPageListScreen.h"

namespace questions {

class TDExpertListViewController : public TwoPageListScreen {
  public:
    explicit TDExpertListViewController(ListPageContext context = {});
    ~TDExpertListViewController() override;

    void ListNewMessage(const foundation::Json& object);
    void gotoInfoFromMyGuoupsView(const foundation::Json& object);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  private:
    void addNotificationForTD();
    void removeNotificationForTD();

    bool hasLoaded_ = false;
};

}  // namespace questions
