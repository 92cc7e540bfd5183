/*
 * Ties one model to one table. The controller answers the table's calls straight from the model
 * and keeps no list or choice of its own, so a change in the model shows after the next reload.
 */
#pragma once
// The profession settle-in ("专业入驻"): the professions offered, the user's
// present choice checked; a tap chooses or unchooses, "提交" submits after
// asking once more.

#include <memory>

#include "community/CommunityContext.h"
#include "community/me/SquareSettingModel.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace community {

class SquareSettingViewController : public ui::ViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate {
  public:
    explicit SquareSettingViewController(CommunityContext context = {});
    ~SquareSettingViewController() override;

    SquareSettingModel& sqSettingMd() { return *model_; }
    ui::TableView* settingTableView() const { return table_.get(); }

    void query();
    void settledProfession();
    void backBeforePageAction();

    void loadView() override;
    void viewDidLoad() override;

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    // Sends without asking; settledProfession() calls it once the user has confirmed.
    void submit();

    // Must stay declared above model_, whose construction reads the server and the mobile from it.
    CommunityContext context_;
    std::shared_ptr<SquareSettingModel> model_;
    // Null until the first successful query(), so settingTableView() can return null.
    std::shared_ptr<ui::TableView> table_;
};

}  // namespace community
