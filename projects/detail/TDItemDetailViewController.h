#pragma once
// "项目详情" of one project circle: its business number, name, staff (the
// creator marked; a tap opens the person card), description, the entries
// to its tasks and (in business mode) its monthly feedback, its stage strip
// or progress line, and the rating through which the user who raised the
// business rates the closed project. Fetched again on every appearance.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "projects/ProjectContext.h"
#include "projects/detail/TDStatusView.h"

class KRAlbumActionSheet;

namespace projects {

// Where the creator's mark and name go in a staff item 80 pt wide, for a
// name `nameWidth` wide: {mark x, name x, name width}.
struct CreatorMarkLayout {
    double markX, nameX, nameWidth;
};
CreatorMarkLayout creatorMarkLayout(double nameWidth);

class TDItemDetailViewController : public ui::ViewController {
  public:
    static constexpr int kStaffTagOffset = 5600;

    TDItemDetailViewController(ProjectContext context, std::string itemId);
    ~TDItemDetailViewController() override;

    const std::string& itemId() const { return itemId_; }
    const std::string& createrPhone() const { return createrPhone_; }
    const std::vector<foundation::Json>& memberAry() const { return memberAry_; }
    const foundation::Json& dataDic() const { return dataDic_; }
    // The six titles of the rating sheet, "取消" last.
    static const std::vector<std::string>& statusAry();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void loadDetail();
    void pushToTaskView();
    void pushToFeedBackView();
    void pushToPersonInfoView(int tag);
    void commentItem();
    // A rating-sheet button: 0 to 4 rate 5 to 1, the others send nothing.
    void rateWithButton(int index);
    void applyForToEndItem(const foundation::Json& userInfo);

    ui::ScrollView* mainScrollView() const { return scroll_.get(); }
    ui::Label* itemNumberLabel() const { return itemNumberLabel_.get(); }
    ui::Label* itemNameLabel() const { return itemNameLabel_.get(); }
    ui::Label* personNumLabel() const { return personNumLabel_.get(); }
    ui::ScrollView* personScrollview() const { return personScrollview_.get(); }
    ui::View* contentView() const { return contentView_.get(); }
    ui::Label* contentLabel() const { return contentLabel_.get(); }
    ui::View* taskView() const { return taskView_.get(); }
    ui::View* feedbackView() const { return feedbackView_.get(); }
    ui::View* statusView() const { return statusView_.get(); }
    ui::View* clickView() const { return clickView_.get(); }
    ui::Button* clickBtn() const { return clickBtn_.get(); }
    TDStatusView* drawView() const { return drawView_.get(); }
    std::shared_ptr<ui::ActionSheet> ratingSheet() const;

  private:
    void fill(const foundation::Json& reply);
    void fillStaff();
    void stackBlocks();
    std::shared_ptr<ui::View> entry(const std::string& title, double y, std::function<void()> action);

    ProjectContext context_;
    std::string itemId_;
    foundation::Json dataDic_;
    std::string createrPhone_;
    std::vector<foundation::Json> memberAry_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::Label> itemNumberLabel_;
    std::shared_ptr<ui::Label> itemNameLabel_;
    std::shared_ptr<ui::Label> personNumLabel_;
    std::shared_ptr<ui::ScrollView> personScrollview_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<ui::View> taskView_;
    std::shared_ptr<ui::View> feedbackView_;
    std::shared_ptr<ui::View> statusView_;
    std::shared_ptr<ui::View> clickView_;
    std::shared_ptr<ui::Button> clickBtn_;
    std::shared_ptr<TDStatusView> drawView_;
    std::shared_ptr<ui::View> pressView_;
    std::shared_ptr<KRAlbumActionSheet> sheet_;
};

}  // namespace projects
