#pragma once
// The department ranking: for one statistic kind and period, the units
// below a unit with rank, name, work-order count and rate (the solution
// kinds also the 2-hour rate), under the unit's own count, rate and data
// time and a 3/7/30-day switch. A row whose unit has sub-units opens the
// next level.

#include <memory>
#include <string>
#include <vector>

#include "home/HomeContext.h"
#include "home/StatisticsData.h"
#include "home/UnitFiguresRequest.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace home {

class TDObserver3TableViewCell : public ui::TableViewCell {
  public:
    explicit TDObserver3TableViewCell(bool twoRates);
    bool hasTwoRates() const { return percent2HLabel != nullptr; }
    void layoutSubviews() override;

    std::shared_ptr<ui::Label> rankLabel, deptNameLabel, totalNumLabel, percentLabel,
        percent2HLabel;
};

class TDObserver3ViewController : public ui::ViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
  public:
    explicit TDObserver3ViewController(HomeContext context = {});
    ~TDObserver3ViewController() override;

    long long dataStyle = 0;
    long long iSelectedTimeFlag = 0;
    std::string deptId;
    std::string qTotal, qPercent, qUpdatetime;

    // The rows shown: after a load, the header row first.
    const std::vector<foundation::Json>& dataList() const { return dataList_; }
    const foundation::Json& headerDic() const { return headerDic_; }
    ui::Label* totalNumView() const { return totalNumView_.get(); }
    ui::Label* percentLabel() const { return percentLabel_.get(); }
    ui::Label* updateTimeLabel() const { return updateTimeLabel_.get(); }
    ui::TableView* dataTableView() const { return table_.get(); }
    ui::View* selectFlagView() const { return selectFlagView_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    void tap3DayAction() { selectPeriod(0); }
    void tap7DayAction() { selectPeriod(1); }
    void tap30DayAction() { selectPeriod(2); }
    void backAction();
    void setSelectTimeViewValueByFlag(long long flag);
    void getQueStatDetail();
    void initTotalNum(const std::string& total, const std::string& percent,
                      const std::string& time);

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    void selectPeriod(long long flag);
    void apply(const StatReply& reply);
    void buildHeader();

    HomeContext context_;
    UnitFiguresRequest request_;
    std::vector<foundation::Json> dataList_;
    foundation::Json headerDic_ = foundation::Json::object();
    std::shared_ptr<ui::Label> totalNumView_, percentLabel_, updateTimeLabel_;
    std::shared_ptr<ui::Label> filterTime3Label_, filterTime7Label_, filterTime30Label_;
    std::shared_ptr<ui::View> selectFlagView_;
    std::shared_ptr<ui::TableView> table_;
};

}  // namespace home
