#pragma once
// The community page ("我"): the user's header (avatar, name, role title,
// e-coin balance and the daily sign-in button) over four rows: "我的回答",
// "我的八卦" and "我的评论" open the user's own answers, posts and comments,
// "专业入驻" the profession settle-in.
// The header is asked for when the page loads and again after a sign-in.

#include <memory>
#include <string>

#include "community/CommunityContext.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class AvatarLoader;

class PullRefreshView;

namespace community {

// The header row.
class TDMyInfoTableViewCell : public ui::TableViewCell {
  public:
    static constexpr const char* kIdentifier = "myInfoCell";
    TDMyInfoTableViewCell();

    // The role's title: "1" 问客, "2" 专客, "3" 极客, else none.
    static std::string roleTitle(const std::string& role);
    void setProjectForCell(const foundation::Json& info);
    // The user's avatar by `mobile`, from `avatars` (none: the default picture).
    void setAvatar(AvatarLoader* avatars, const std::string& mobile);

    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::Label* ranklabel() const { return ranklabel_.get(); }
    ui::Label* integralLabel() const { return integralLabel_.get(); }
    ui::ImageView* iconInteView() const { return iconInteView_.get(); }
    ui::Button* signBtn() const { return signBtn_.get(); }
    const std::string& signImageName() const { return signImage_; }

    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::View> backView_, rankView_;
    std::shared_ptr<ui::ImageView> iconPerView_, iconInteView_;
    std::shared_ptr<ui::Label> nameLabel_, ranklabel_, integralLabel_;
    std::shared_ptr<ui::Button> signBtn_;
    std::string signImage_;
};

// A row of the page: icon, title, a line along the bottom.
class TDListTableViewCell : public ui::TableViewCell {
  public:
    static constexpr const char* kIdentifier = "listCell";
    TDListTableViewCell();
    ui::ImageView* iconListView() const { return icon_.get(); }
    ui::Label* listnameLabel() const { return name_.get(); }
    ui::View* lineView() const { return line_.get(); }
    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::View> back_, line_;
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ui::Label> name_;
};

class TDMyInfoViewController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
  public:
    explicit TDMyInfoViewController(CommunityContext context = {});
    ~TDMyInfoViewController() override;

    const foundation::Json& infoDic() const { return infoDic_; }
    ui::TableView* infoTableView() const { return table_.get(); }
    const CommunityContext& communityContext() const { return context_; }

    void getStatesForSignIn();
    void signIn();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewWillAppear(bool animated) override;
    void scrollViewDidScroll(ui::ScrollView& list) override;
    void scrollViewWillEndDragging(ui::ScrollView& list, ui::Point velocity,
                                   ui::Point* target) override;

    int numberOfSections(ui::TableView& table) override;
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    CommunityContext context_;
    foundation::Json infoDic_;  // null until the first query succeeds
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<PullRefreshView> refreshView_;
    bool appeared_ = false;
    bool signing_ = false;  // a sign-in on its way
};

}  // namespace community
