#pragma once
// "邀请详情": one invitation in full, the business text, the project's name
// and description, its manager and the manager's number, and the circle's
// members as a grid of avatars that open their person cards. While the
// invitation is pending the leader accepts or refuses it here; the manager
// can be called at any time. Every appearance fetches it again.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "business/invite/InviteContext.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace processes {
class TDItemListView;
}

namespace business {

// The members grid: four 70 x 80 items a row with equal gaps.
ui::Rect inviteMemberFrame(std::size_t index, double blockWidth);
// The member block's height for `count` members (0: keeps `current`).
double inviteMemberBlockHeight(std::size_t count, double current);

// The manager's item: the creator mark and the name beside it, for a name
// `nameWidth` wide (measured on one line).
struct CreaterMarkLayout {
    double markX = 0;
    double nameX = 0;
    double nameWidth = 0;
};
CreaterMarkLayout createrMarkLayout(double nameWidth);

// The bottom bar's buttons, x and width each: the phone, accept, refuse.
struct InviteButtonsLayout {
    double phoneX = 0, phoneWidth = 0;
    double acceptX = 0, refuseX = 0;  // pending only
    double buttonWidth = 0;
    bool pending = false;
};
InviteButtonsLayout inviteButtonsLayout(bool pending, double barWidth, double buttonWidth);

class TDInviteDetailViewController : public ui::ViewController {
  public:
    static constexpr int kMemberTag = 3400;

    explicit TDInviteDetailViewController(InviteContext context);

    void setInviteId(std::string id) { inviteId_ = std::move(id); }
    void setItemId(std::string id) { itemId_ = std::move(id); }

    void popToPushView();
    void callLeader();
    void sureInvite();
    void refuseInvite();
    // A member item's tag: kMemberTag plus the member's index.
    void memberTapped(int tag);

    const std::optional<std::string>& createrPhone() const { return createrPhone_; }
    const std::vector<foundation::Json>& memberAry() const { return memberAry_; }
    const std::vector<std::shared_ptr<processes::TDItemListView>>& memberItems() const { return items_; }
    ui::ScrollView* mainScrollView() const { return scroll_.get(); }
    ui::Label* descLabel() const { return descLabel_.get(); }
    ui::Label* itemLabel() const { return itemLabel_.get(); }
    ui::Label* itemDescLabel() const { return itemDescLabel_.get(); }
    ui::Label* personLabel() const { return personLabel_.get(); }
    ui::Label* phoneLabel() const { return phoneLabel_.get(); }
    ui::View* itemView() const { return itemView_.get(); }
    ui::View* personBackView() const { return personBackView_.get(); }
    ui::Button* phoneBtn() const { return phoneBtn_.get(); }
    ui::Button* sureBtn() const { return sureBtn_.get(); }
    ui::Button* refuseBtn() const { return refuseBtn_.get(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;

  private:
    void getDetail();
    void showDetail(const foundation::Json& reply);
    void layoutButtons(bool pending);
    void buildMembers();
    void decide(const char* auditType);
    void alert(const std::string& message);

    InviteContext context_;
    std::string inviteId_;
    std::string itemId_;
    std::optional<std::string> createrPhone_;
    std::vector<foundation::Json> memberAry_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::Label> descLabel_;
    std::shared_ptr<ui::View> itemView_;
    std::shared_ptr<ui::Label> itemLabel_;
    std::shared_ptr<ui::Label> itemDescLabel_;
    std::shared_ptr<ui::View> leaderView_;
    std::shared_ptr<ui::Label> personLabel_;
    std::shared_ptr<ui::View> phoneView_;
    std::shared_ptr<ui::Label> phoneLabel_;
    std::shared_ptr<ui::View> personBackView_;
    std::shared_ptr<ui::View> personListView_;
    std::shared_ptr<ui::View> bottomView_;
    std::shared_ptr<ui::Button> phoneBtn_;
    std::shared_ptr<ui::Button> sureBtn_;
    std::shared_ptr<ui::Button> refuseBtn_;
    std::vector<std::shared_ptr<processes::TDItemListView>> items_;
};

}  // namespace business
