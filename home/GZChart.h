#pragma once
// The statistics chart views: a container (`GZChart`) that builds a bar
// chart or a grid-only line chart of its own size from a data source. The
// bar chart scrolls its columns (at most twelve share the width), draws one
// bar per value whose fill slides up with its count written above, five
// fixed y-axis texts, rotated column texts, and a red line through the
// column rates that draws itself, with a marker and a percent text at each
// point. A tap on a bar posts "NoticeWithSelectBarChart" with the column
// index as text, sent by the container.
//
// A chart is drawn once per data set; the owner replaces the container for
// new data. Steps that run later (the value texts, the percent texts) hold
// the chart weakly and do nothing once it is gone.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "home/StatisticsData.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ShapeViews.h"
#include "platform/ui/View.h"

namespace home {

inline constexpr const char* kNoticeWithSelectBarChart = "NoticeWithSelectBarChart";

class GZChart;

class GZChartDataSource {
  public:
    virtual ~GZChartDataSource() = default;
    virtual std::vector<std::string> GZChart_xLableArray(GZChart& chart) = 0;
    virtual std::vector<std::vector<std::string>> GZChart_yValueArray(GZChart& chart) = 0;
    virtual std::vector<std::vector<std::string>> GZChart_yPercentValueArray(GZChart& chart) = 0;
    virtual std::optional<std::vector<ui::Color>> GZChart_ColorArray(GZChart&) { return {}; }
    virtual std::optional<ValueRange> GZChartChooseRangeInLineChart(GZChart&) { return {}; }
    virtual std::optional<ValueRange> GZChartMarkRangeInLineChart(GZChart&) { return {}; }
    virtual std::optional<bool> GZChart_ShowHorizonLineAtIndex(GZChart&, int) { return {}; }
    virtual std::optional<bool> GZChart_ShowMaxMinAtIndex(GZChart&, int) { return {}; }
};

// The small bold label of both charts.
std::shared_ptr<ui::Label> makeGZChartLabel(const ui::Rect& frame, const std::string& text);

class GZBar : public ui::View {
  public:
    explicit GZBar(const ui::Rect& frame);
    ui::Color barColor = ui::Color::rgb255(77, 186, 122);
    std::string valueStr;
    // Draws the fill (nothing below half a point) and, 2 s later, the value.
    void setGrade(double grade);
    double grade() const { return grade_; }
    ui::ShapeView* chartLine() const { return chartLine_.get(); }

  private:
    double grade_ = 0;
    std::shared_ptr<ui::ShapeView> chartLine_;
};

class GZBarChart : public ui::View {
  public:
    explicit GZBarChart(const ui::Rect& frame, GZChart* owner);

    void setYValues(std::vector<std::vector<std::string>> values);
    void setXLabels(std::vector<std::string> labels);
    void setYPercentValues(std::vector<std::vector<std::string>> values) {
        yPercentValues_ = std::move(values);
    }
    void setColors(std::vector<ui::Color> colors) { colors_ = std::move(colors); }
    void setChooseRange(ValueRange range) { chooseRange_ = range; }
    void setShowMaxMinArray(std::vector<std::string> flags) { showMaxMin_ = std::move(flags); }
    void strokeChart();

    ui::ScrollView* myScrollView() const { return scroll_.get(); }
    double xLabelWidth() const { return xLabelWidth_; }
    float yValueMax() const { return yValueMax_; }
    float yValueMin() const { return yValueMin_; }
    const std::vector<std::shared_ptr<ui::Label>>& yLabels() const { return yLabels_; }
    // The column texts, one per column, in the scroll view.
    const std::vector<std::shared_ptr<ui::Label>>& xLabelViews() const { return xLabelViews_; }
    std::vector<GZBar*> bars() const;
    ui::ShapeView* percentLine() const { return line_.get(); }
    // The percent texts shown so far (after the line has drawn itself).
    std::vector<std::string> percentTexts() const;
    // The tap at a point of the scroll view; true when it hit a bar.
    bool tapAt(ui::Point point);

  private:
    void setYLabels();
    void strokeChartLine();

    GZChart* owner_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::vector<std::string> xLabels_;
    std::vector<std::vector<std::string>> yValues_;
    std::vector<std::vector<std::string>> yPercentValues_;
    std::vector<ui::Color> colors_;
    std::vector<std::string> showMaxMin_;
    std::optional<ValueRange> chooseRange_;
    std::vector<std::shared_ptr<ui::Label>> yLabels_;
    std::vector<std::shared_ptr<ui::Label>> xLabelViews_;
    std::vector<std::shared_ptr<ui::Label>> percentLabels_;
    std::shared_ptr<ui::ShapeView> line_;
    double xLabelWidth_ = 30;
    float yValueMax_ = 5;
    float yValueMin_ = 0;
};

// The grid: five horizontal lines and the left axis line.
class GZLineChart : public ui::View {
  public:
    explicit GZLineChart(const ui::Rect& frame);
    void setYValues(const std::vector<std::vector<std::string>>& values);
    void setXLabels(const std::vector<std::string>& labels);
    void setChooseRange(ValueRange range) { chooseRange_ = range; }
    void setShowHorizonLine(std::vector<bool> show) { showHorizonLine_ = std::move(show); }
    double yValueMax() const { return yValueMax_; }

    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

  private:
    std::optional<ValueRange> chooseRange_;
    std::vector<bool> showHorizonLine_;
    double yValueMax_ = 5;
    double yValueMin_ = 0;
};

class GZChart : public ui::View {
  public:
    enum Style { kLine = 0, kBar = 1 };
    GZChart(const ui::Rect& frame, GZChartDataSource* source, int style,
            foundation::NotificationCenter* center = nullptr);

    void showInView(ui::View& view);
    void setUpChart();
    int chartStyle() const { return style_; }
    GZBarChart* barChart() const { return bar_.get(); }
    GZLineChart* lineChart() const { return line_.get(); }
    foundation::NotificationCenter& center() const { return *center_; }

  private:
    GZChartDataSource* source_;
    int style_;
    foundation::NotificationCenter* center_;
    std::shared_ptr<GZBarChart> bar_;
    std::shared_ptr<GZLineChart> line_;
};

}  // namespace home
