#pragma once
// What the show forms of both business services share: the opportunity's
// two rooms behind the navigation bar's badge buttons (the service desk in
// the chat screen, the project package in the project room), the end bar
// with its rating by state, the refresh after a burst of the project room's
// messages, the number copied by a long press on the title, and the report
// to the list on leaving.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "business/BusinessServer.h"
#include "chat/parts/IMChatOpening.h"
#include "chat/parts/ProjectRoomOpening.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class IMDBAction;
class KRAlbumActionSheet;
class MySingleton;

namespace foundation {
class NotificationCenter;
}
namespace ui {
class ActionSheet;
}
namespace processes {
class TDShortProDetailRightView;
}

namespace business {

struct BusinessFormContext {
    MySingleton* app = nullptr;                            // default MySingleton::instance()
    std::function<std::shared_ptr<IMDBAction>()> store;    // default IMDBAction::instance
    std::shared_ptr<BusinessServer> server;                // default the app's
    foundation::NotificationCenter* center = nullptr;      // default the default center
    // The service desk in the chat screen.
    std::function<std::shared_ptr<ui::ViewController>(const IMChatOpening&)> makeChat;
    // The project package in the project room (the record carries the
    // room's reload hook).
    std::function<std::shared_ptr<ui::ViewController>(const ProjectRoomOpening&)> makeProjectRoom;
    std::function<void(std::int64_t count, const std::string& jid)> reduceBadge;
    std::function<void(const std::string& jid, const std::string& mode)> reportRead;
    // A row's whole text under its label (the experts' text screen).
    std::function<std::shared_ptr<ui::ViewController>(const std::string& text, const std::string& title)>
        makeTextScreen;
    // After a new opportunity was raised: the found tab is shown.
    std::function<void()> selectFoundTab;
};

BusinessFormContext withDefaults(BusinessFormContext context);

// The end bar's kinds (the sheet's tags).
inline constexpr int kEndBusinessTag = 11123;  // state "17": rate and finish
inline constexpr int kEndItemTag = 11126;      // state "3": rate and close the item

// What a state shows: the service desk alone, or the project package (with
// the service desk beside it while that has unread messages); the end bar's
// kind, or 0 for none.
struct FormButtons {
    bool serviceDeskOnly = false;
    int endTag = 0;
};
FormButtons formButtonsOfState(const std::string& state);
// The state a business notice's state stands for while no detail is loaded.
std::string stateOfNotice(const std::string& noticeState);

class BusinessFormScreen : public ui::ViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
  public:
    ~BusinessFormScreen() override;

    // Set by the list before the push.
    std::string businessId;
    std::string queGroupId;   // the service desk, "dorva_7_…"
    std::string itemGroupId;  // the project package, "dorva_5_…"
    std::string businessState;
    std::string businessTitle;
    std::string projectType;
    std::function<void(bool)> isReloadTableView;

    bool isReload() const { return isReload_; }
    const std::optional<foundation::Json>& infoDic() const { return infoDic_; }
    ui::TableView* listTableView() const { return table_.get(); }
    ui::View* bottomView() const { return bottomView_.get(); }
    ui::Button* endBtn() const { return endBtn_.get(); }
    processes::TDShortProDetailRightView* queRightView() const { return queRight_.get(); }
    processes::TDShortProDetailRightView* itemRightView() const { return itemRight_.get(); }
    std::shared_ptr<ui::ActionSheet> currentSheet() const;

    void resetMessBtnAndBottomBtn();
    void pushToIMInfoVC();
    void pushToICTIMInfoVC();
    void endBusiness();
    void copyBusinessNum();
    void popToPushView();
    void refreshWhenBusinessStatusChanged();

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  protected:
    explicit BusinessFormScreen(BusinessFormContext context);

    // The show mode's pieces the services differ in.
    virtual void getBusinessDetail() = 0;
    virtual std::string stateOfDetail(const foundation::Json& detail) const = 0;
    // The item's question id in the detail (`SHEET_ID`, `BUSINESS_NO`) and
    // the creator's mobile.
    virtual std::string itemQuestionKey() const = 0;
    virtual std::string creatorPhoneKey() const = 0;

    // Builds the table, the end bar and the title view; the subclass calls it
    // from loadView.
    void buildShowScreen(std::shared_ptr<ui::View> root);
    void setInfoDic(foundation::Json detail);
    // Sends a call (under the waiting view when `waitingText` is given);
    // failures are alerted, a success handed to `loaded` while the screen lives.
    void request(BusinessServer::Call call, foundation::Json fields, const char* waitingText,
                 std::function<void(BusinessFormScreen&, const foundation::Json&)> loaded);
    void alert(const std::string& message);
    void waiting(const char* text);
    void waitingEnd();

    BusinessFormContext context_;
    bool showMode_ = true;
    std::shared_ptr<ui::TableView> table_;

  private:
    void chooseIsShowBottomView(const std::string& state);
    void resetSelfMsgUnLook(const std::string& jid);
    void endBusinessAction(const std::string& level);
    void endItem(const std::string& level);
    void ended(const foundation::Json& reply, const foundation::Status& error);
    void roomReported(bool changed);
    std::int64_t unreadOf(const std::string& jid) const;
    // The state of the service desk's latest business notice ("" without one).
    std::string storedNotice() const;

    bool isReload_ = false;
    std::optional<foundation::Json> infoDic_;
    std::int64_t refreshCount_ = 0;
    // The notice state the form last showed, to tell when the item moved on.
    std::string seenNotice_;
    // Shown before: on a return, a notice that came while the form was
    // covered moves it on.
    bool appeared_ = false;
    std::shared_ptr<ui::View> bottomView_;
    std::shared_ptr<ui::Button> endBtn_;
    std::shared_ptr<ui::View> titleView_;
    std::shared_ptr<processes::TDShortProDetailRightView> queRight_;
    std::shared_ptr<processes::TDShortProDetailRightView> itemRight_;
    std::shared_ptr<KRAlbumActionSheet> sheet_;
};

}  // namespace business
