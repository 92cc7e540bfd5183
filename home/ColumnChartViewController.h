/*
 * Declares a screen that is also the data source of its two charts. The opener fills the public
 * fields before the view loads; from then on taps change the choice, replies fill the private
 * arrays, and the charts read those arrays through the GZChart overrides. Because the charts take
 * their data from the screen, the arrays and maxDataValue have to be up to date before a rebuild.
 */
#pragma once
// The statistics chart screen: one service statistic per organisation unit
// over 3, 7 or 30 days, as animated bars with a rate line, under the overall
// count, rate and data time; a kind row for the three ring statistics. A
// tapped bar whose unit has sub-units opens the department ranking.

#include <memory>
#include <string>
#include <vector>

#include "home/GZChart.h"
#include "home/HomeContext.h"
#include "home/StatisticsData.h"
#include "home/UnitFiguresRequest.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace home {

class ColumnChartViewController : public ui::ViewController, public GZChartDataSource {
  public:
    explicit ColumnChartViewController(HomeContext context = {});
    ~ColumnChartViewController() override;

    // Kinds 0 to 2 are the ones in the kind row; 3 and 4 are shown without it.
    long long dataStyle = 0;
    // 0, 1 or 2 for 3, 7 or 30 days. Loading the view sets it back to 0.
    long long iSelectedTimeFlag = 0;
    std::string titleString;
    // Ready-made texts for the totals row until the first reply; qUpdatetime is overwritten with
    // today's date on loading.
    std::string qTotal, qPercent, qUpdatetime;
    // The largest count of the last reply, from which chartRange derives the axis. The initial 150
    // gives an axis up to 240 before any reply.
    float maxDataValue = 150;

    const std::vector<std::string>& deptNameArr() const { return deptNameArr_; }
    const std::vector<std::string>& dataNumArr() const { return dataNumArr_; }
    const std::vector<std::string>& dataPercentArr() const { return dataPercentArr_; }
    const std::vector<foundation::Json>& dataInfoArr() const { return dataInfoArr_; }
    // Null before the view has loaded. The chart is replaced at every rebuild, so do not keep this
    // pointer across a reply or a change of size.
    GZChart* chartBarView() const { return chartBarView_.get(); }
    GZChart* chartLineView() const { return chartLineView_.get(); }
    ui::View* dataStyleView() const { return dataStyleView_.get(); }
    ui::View* mainChartView() const { return mainChartView_.get(); }
    ui::Label* qTotalLabel() const { return qTotalLabel_.get(); }
    ui::Label* qPercentLabel() const { return qPercentLabel_.get(); }
    ui::Label* qUpdateTimeLabel() const { return qUpdateTimeLabel_.get(); }
    // How many times the charts were built (a layout pass that keeps the
    // chart area's size builds nothing).
    int chartBuilds() const { return chartBuilds_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    void onClickRightBar();
    // These run the same paths as the tap recognizers, which call chooseKind and choosePeriod
    // directly.
    void tapResolvedAction() { chooseKind(0); }
    void tagSatisfiedAction() { chooseKind(1); }
    void tapResponseAction() { chooseKind(2); }
    void tap3DayAction() { choosePeriod(0); }
    void tap7DayAction() { choosePeriod(1); }
    void tap30DayAction() { choosePeriod(2); }
    void changeToStyle(long long kind);
    void initDefaultSelectTimeView();
    void getQueStatDetail();
    void initTotalNum(const std::string& total, const std::string& percent,
                      const std::string& time);
    void refreshNewData();
    // The bar of column `index` was tapped.
    void NoticeWithSelectBarChart(long long index);

    // GZChartDataSource
    std::vector<std::string> GZChart_xLableArray(GZChart&) override { return deptNameArr_; }
    // The outer vector is the list of series; this screen has just one, with one count per unit.
    std::vector<std::vector<std::string>> GZChart_yValueArray(GZChart&) override {
        return {dataNumArr_};
    }
    std::vector<std::vector<std::string>> GZChart_yPercentValueArray(GZChart&) override {
        return {dataPercentArr_};
    }
    std::optional<std::vector<ui::Color>> GZChart_ColorArray(GZChart&) override;
    std::optional<ValueRange> GZChartChooseRangeInLineChart(GZChart&) override {
        // Read anew on each call, so a rebuilt chart follows the latest maxDataValue: a largest
        // count of 37 gives an axis up to 120.
        return chartRange(maxDataValue);
    }
    std::optional<ValueRange> GZChartMarkRangeInLineChart(GZChart&) override {
        // A default range, so no band is chosen for marking.
        return ValueRange{};
    }
    std::optional<bool> GZChart_ShowHorizonLineAtIndex(GZChart&, int) override { return true; }
    std::optional<bool> GZChart_ShowMaxMinAtIndex(GZChart&, int) override { return false; }

  private:
    void initView();
    void chooseKind(long long kind);
    void choosePeriod(long long flag);
    void placeMarkers();
    void setupBarChart();
    void setupLineChart();
    void rebuildCharts();

    HomeContext context_;
    UnitFiguresRequest request_;
    // Entry i of these and of dataInfoArr_ belongs to the same unit; they are replaced together.
    std::vector<std::string> deptNameArr_, dataNumArr_, dataPercentArr_;
    std::vector<foundation::Json> dataInfoArr_;
    std::shared_ptr<GZChart> chartBarView_, chartLineView_;
    std::shared_ptr<ui::View> dataStyleView_, totalDataView_, selectTimeView_, mainChartView_;
    std::shared_ptr<ui::Label> resoledLabel_, satisfiedLabel_, responseLabel_;
    std::shared_ptr<ui::View> selectTypeView_, selectFlagView_;
    std::shared_ptr<ui::Label> qTotalLabel_, qPercentLabel_, qUpdateTimeLabel_;
    std::shared_ptr<ui::Label> select3DayLabel_, select7DayLabel_, select30DayLabel_;
    // No real chart area has a negative size, so a comparison made before the first build calls
    // for one.
    ui::Size builtSize_{-1, -1};
    int chartBuilds_ = 0;
    foundation::NotificationCenter::Token barObserver_{};
};

}  // namespace home
