#pragma once
// The personal page, root of the fifth tab: the signed-in person at the top,
// then password and gesture-pattern change, the directory sync, SMS share,
// the version check, About and log-off. Rows whose screens other parts of
// the app build (person card, red packets, knowledge page, QR share) show
// only when the app gives those screens.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/AccountContext.h"
#include "ui/controls/ColleaguePickerViewController.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class IMDBAction;

namespace account {

inline constexpr int kSyncContactsAlertTag = 10100;
inline constexpr const char* kInviteFriendByEmail = "InviteFriendByEmail";
inline constexpr const char* kInviteFriendByMsg = "InviteFriendByMsg";
inline constexpr int kLogOffSheetTag = 5001;
inline constexpr int kInviteSheetTag = 5002;

class MineViewController : public ui::ViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public ui::AlertViewDelegate,
                           public ui::ActionSheetDelegate {
  public:
    using ScreenMaker = std::function<std::shared_ptr<ui::ViewController>()>;
    struct Routes {
        std::function<std::shared_ptr<ui::ViewController>(const std::string& mobile)>
            makePersonCard;
        ScreenMaker makeRedPackets;
        // The red-packet notices not looked at yet, and marking them looked
        // at (which lowers the tab's badge); none: the row shows no badge.
        std::function<int()> unreadRedPackets;
        std::function<void(int count)> markRedPacketsRead;
        ScreenMaker makeKnowledge;
        ScreenMaker makeQRShare;
        // The chat screen of a conversation (mode, key, the peer's name);
        // none: the support chat is not offered.
        std::function<std::shared_ptr<ui::ViewController>(const std::string& mode, const std::string& jid,
                                                          const std::string& otherName)>
            makeChat;
        // The message store, and lowering the application's badges by a
        // conversation's unread count.
        std::function<std::shared_ptr<IMDBAction>()> store;
        std::function<void(std::int64_t count, const std::string& jid)> reduceBadge;
        // The colleagues an invitation can go to; none: no invitations.
        controls::ColleaguePickerViewController::Search searchColleagues;
    };

    // One row of the page: its section id, icon, text and what a tap does.
    struct Row {
        int sectionId = 0;
        std::string icon;
        std::string text;
        void (MineViewController::*action)() = nullptr;
    };

    explicit MineViewController(AccountContext context = {}, Routes routes = {});
    ~MineViewController() override;

    ui::TableView* mineTableView() const { return mineTableView_.get(); }
    // The sections as shown, each a list of rows.
    const std::vector<std::vector<Row>>& sections() const { return sections_; }
    bool isHasRedPackets() const;
    // The own number as shown: "00..." becomes "+...".
    static std::string shownMobile(const std::string& mobile);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Counts the unread red-packet notices again and redraws their row.
    void reloadViewUnLook();
    int redPacketsCount() const { return redPacketsCount_; }

    // --- Row actions ---
    void openPersonCard();
    void openRedPackets();
    void openPasswordChange();
    void changeGesturePattern();
    void confirmContactSync();
    void openKnowledge();
    void showSMSPicker();
    void openQRShare();
    void checkUpdate();
    void openAbout();
    void confirmLogOff();

    // --- The support chat and invitations (the bar's "客服" and "邀请") ---
    // Opens the chat with the support account, its unread messages read.
    void chatVeskoGroup();
    // The avatar: the person card.
    void onClickBaseInfo();
    // "邀请": a sheet of the two channels, then the colleague picker.
    void offerInvitation();
    void pickInvitees(const std::string& channel);
    // The phone's address book as (number, first mail address) pairs, and
    // the address it keeps for a directory mobile ("" when none).
    std::vector<std::pair<std::string, std::string>> mailAddressesOfBook() const;
    static std::string addressFor(const std::vector<std::pair<std::string, std::string>>& book,
                                  const std::string& mobile);
    // A contact ({mobile, email}) picked for the invitation, replacing an
    // earlier one of the same mobile; and one unpicked by its mobile.
    void contactsSelectingDic(const foundation::Json& contact);
    void contactsSelecting(const std::string& mobile);
    // Sends the invitation to the picked contacts by the chosen channel.
    void gotoSendVesko();
    void sendEmailByArray(std::vector<std::string> addresses);
    void sendSystemMessageForMobileArray(const std::vector<std::string>& mobiles);
    const std::string& selectType() const { return selectType_; }
    void setSelectType(std::string type) { selectType_ = std::move(type); }
    const std::vector<foundation::Json>& selectUserInfo() const { return selectUserInfo_; }
    std::shared_ptr<ui::ActionSheet> invitationSheet() const { return invitationSheet_; }

    int numberOfSections(ui::TableView& table) override;
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForHeader(ui::TableView& table, int section) override;
    double heightForFooter(ui::TableView& table, int section) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didDismissWithButtonIndex(ui::AlertView& alert, int index) override;
    void clickedButtonAtIndex(ui::ActionSheet& sheet, int index) override;

  private:
    // The product's download page, which invitations name.
    std::string downloadSite() const;
    std::shared_ptr<MineViewController> self();
    void rebuildSections();
    void push(std::shared_ptr<ui::ViewController> screen);
    static void showNotice(const std::string& message);

    AccountContext context_;
    Routes routes_;
    std::string userWelfareId_;
    // Whose page the table was last scrolled on: the page outlives a sign-out.
    std::string shownMobile_;
    int redPacketsCount_ = 0;
    std::vector<std::vector<Row>> sections_;
    std::string selectType_;
    std::vector<foundation::Json> selectUserInfo_;
    std::shared_ptr<ui::ActionSheet> invitationSheet_;
    std::shared_ptr<ui::TableView> mineTableView_;
    std::shared_ptr<foundation::Timer> homeTabTimer_;
};

}  // namespace account
