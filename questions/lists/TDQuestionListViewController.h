#pragma once
// The "问题" list of the user's own questions: open ones on the left page,
// closed ones on the right. It sends the pages back to the server when it
// comes back into view, and one second after a question notice arrives in
// one of the question rooms; other messages only redraw the unread marks.
// Its bar leads to the newest unread messages ("最新消息").

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "questions/lists/TwoPageListScreen.h"

namespace questions {

class TDQuestionListViewController : public TwoPageListScreen {
  public:
    static constexpr double kStatusCheckDelaySeconds = 1;

    explicit TDQuestionListViewController(ListPageContext context = {});
    ~TDQuestionListViewController() override;

    void setIsNeedRefresh(bool value) { isNeedRefresh_ = value; }
    void setIsResetUnClose(bool value) { isResetUnClose_ = value; }
    bool isNeedRefresh() const { return isNeedRefresh_; }

    struct RoomChange {
        std::string roomjid;
        std::string mode;
    };
    const std::vector<RoomChange>& refreshList() const { return refreshList_; }
    void ListNewMessage(const foundation::Json& object);
    void refreshWhenQuestionStatusChanged();
    // "最新消息", presented in a navigation controller of its own.
    void showLatestMessages();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

  private:
    void reloadBoth();
    void refreshBoth();

    bool hasLoaded_ = false;
    bool isNeedRefresh_ = false;
    bool isResetUnClose_ = false;
    std::vector<RoomChange> refreshList_;
};

}  // namespace questions
