#pragma once
// The list of a room's members from which the user picks whom to mention,
// pushed when "@" is typed in the draft. The choice goes to the delegate
// as the member's name; the back button closes the list without a choice.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class TDMentionPersonDelegate {
  public:
    virtual ~TDMentionPersonDelegate() = default;
    virtual void didSelectedMentionPerson(const std::string& name) = 0;
};

class TDMentionPersonViewController : public ui::ViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
  public:
    explicit TDMentionPersonViewController(std::string ownMobile);

    // Not owned; may be null.
    void setDelegate(TDMentionPersonDelegate* delegate) { delegate_ = delegate; }
    // The room's member records ({"mobile", "name", "deptname"}).
    void setChatMember(foundation::Json members) { chatMember_ = std::move(members); }

    // Every member but the user, in order; fixed on first use.
    const std::vector<foundation::Json>& roomMemberExceptSelfArray();
    ui::TableView* chatMemberTableView();

    void loadView() override;
    void viewDidLoad() override;
    void backAction();

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    std::string ownMobile_;
    TDMentionPersonDelegate* delegate_ = nullptr;
    foundation::Json chatMember_ = foundation::Json::array();
    std::optional<std::vector<foundation::Json>> members_;
    std::shared_ptr<ui::TableView> table_;
};
