/*
 * Builds the chart screen, asks for the figures of the chosen kind and period, and turns a reply
 * into parallel arrays that the bar and line charts read back through the data source methods. A
 * tap on a kind or period updates the highlight and the stored choice, then sends a request; an
 * accepted reply replaces the arrays and ends in rebuildCharts. The charts are not updated in
 * place: they are dropped and built anew, for a reply and for a new size of the chart area alike.
 * A bar tap returns as a notification whose index points into the same arrays and may push a
 * ranking.
 */
#include "home/ColumnChartViewController.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/MySingleton.h"
#include "home/TDObserver3ViewController.h"
#include "platform/foundation/Clock.h"
#include "home/HomeStyle.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Alive.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace home {

using foundation::Json;
using ui::Color;
using ui::Rect;

namespace {

const Color kGreen = kChosenGreen;
const Color kLightGrey = kUnchosenGrey;
// The rows stack from the top: kinds at 0, totals at 40, periods at 104, and the chart from 144.
// loadView adds these constants up, so changing one moves everything beneath it.
constexpr double kKindRowHeight = 40;
constexpr double kTotalsHeight = 64;
constexpr double kPeriodRowHeight = 40;
// The column texts turn about their centres and hang below the chart's
// bottom; the chart area stops this much above the screen's edge for them.
constexpr double kColumnTextRoom = 16;

// Today as "yyyy年MM月dd日 00:00:00", on the device's time zone.
std::string todayText() {
    const auto wall = foundation::Clock::current().wallNow();
    // to_time_t takes only the system clock's own duration, hence the cast.
    const std::time_t t = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(wall));
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124, 2 and 5 give "2024年03月05日 00:00:00". The
    // time of day is fixed text, not read from the clock.
    std::snprintf(text, sizeof text, "%04d年%02d月%02d日 00:00:00", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday);
    return text;
}

// Copies only x and width, so the marker keeps its own y and height. Both views must share a
// parent, since the frame is taken over without conversion.
void placeUnder(ui::View& marker, const ui::View& label) {
    Rect frame = marker.frame();
    frame.origin.x = label.frame().x();
    frame.size.width = label.frame().width();
    marker.setFrame(frame);
}

}  // namespace

ColumnChartViewController::ColumnChartViewController(HomeContext context)
    : context_(context.resolved()) {}

ColumnChartViewController::~ColumnChartViewController() {
    // The token comes from viewDidLoad; if the view was never loaded, its initial value is passed.
    context_.center->removeObserver(barObserver_);
}

void ColumnChartViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    root->setBackgroundColor(Color::white());
    const double w = root->bounds().width();

    dataStyleView_ = std::make_shared<ui::View>(Rect{0, 0, w, kKindRowHeight});
    resoledLabel_ = plainLabel("解决率");
    satisfiedLabel_ = plainLabel("满意率");
    responseLabel_ = plainLabel("响应率");
    // The marker covers 37 to 39 of the 40-point row, just below the 36-point labels. Its width
    // stays 0 until placeUnder gives it a label's.
    selectTypeView_ = std::make_shared<ui::View>(Rect{0, kKindRowHeight - 3, 0, 2});
    selectTypeView_->setBackgroundColor(kGreen);
    int index = 0;
    // The position in this list is the kind number passed to chooseKind, and changeToStyle and
    // placeMarkers index labels in the same order. The lambda copies index, so each label keeps
    // its own 0, 1 or 2. At a width of 390 the labels start at 0, 130 and 260.
    for (auto* l : {resoledLabel_.get(), satisfiedLabel_.get(), responseLabel_.get()}) {
        l->setFrame({w / 3 * index, 0, w / 3, kKindRowHeight - 4});
        l->setTextAlignment(ui::TextAlignment::Center);
        l->setUserInteractionEnabled(true);
        l->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
            [this, index](ui::GestureRecognizer&) { chooseKind(index); }));
        // The loop holds raw pointers; shared_from_this gives an owner that shares the member's
        // count, where a fresh shared_ptr would delete the label twice.
        dataStyleView_->addSubview(l->shared_from_this());
        ++index;
    }
    dataStyleView_->addSubview(selectTypeView_);

    totalDataView_ = std::make_shared<ui::View>(Rect{0, kKindRowHeight, w, kTotalsHeight});
    qTotalLabel_ = plainLabel("", 16);
    qPercentLabel_ = plainLabel("", 16);
    qPercentLabel_->setTextColor(Color::rgb255(245, 94, 78));
    qPercentLabel_->setTextAlignment(ui::TextAlignment::Right);
    qUpdateTimeLabel_ = plainLabel("", 12);
    qUpdateTimeLabel_->setTextColor(Color::white(0.333));
    qTotalLabel_->setFrame({10, 8, w / 2 - 10, 24});
    qPercentLabel_->setFrame({w / 2, 8, w / 2 - 10, 24});
    qUpdateTimeLabel_->setFrame({10, 36, w - 20, 20});
    for (auto* l : {qTotalLabel_.get(), qPercentLabel_.get(), qUpdateTimeLabel_.get()})
        totalDataView_->addSubview(l->shared_from_this());

    selectTimeView_ = std::make_shared<ui::View>(
        Rect{0, kKindRowHeight + kTotalsHeight, w, kPeriodRowHeight});
    select3DayLabel_ = plainLabel("3天");
    select7DayLabel_ = plainLabel("7天");
    select30DayLabel_ = plainLabel("30天");
    selectFlagView_ = std::make_shared<ui::View>(Rect{0, kPeriodRowHeight - 3, 0, 2});
    selectFlagView_->setBackgroundColor(kGreen);
    index = 0;
    // Here the position is the period flag: 0, 1 and 2 stand for 3, 7 and 30 days. offsetDayOf
    // later turns it into the value the request carries.
    for (auto* l : {select3DayLabel_.get(), select7DayLabel_.get(), select30DayLabel_.get()}) {
        l->setFrame({w / 3 * index, 0, w / 3, kPeriodRowHeight - 4});
        l->setTextAlignment(ui::TextAlignment::Center);
        l->setTextColor(kLightGrey);
        l->setUserInteractionEnabled(true);
        l->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
            [this, index](ui::GestureRecognizer&) { choosePeriod(index); }));
        selectTimeView_->addSubview(l->shared_from_this());
        ++index;
    }
    selectTimeView_->addSubview(selectFlagView_);

    const double top = kKindRowHeight + kTotalsHeight + kPeriodRowHeight;
    // A screen 844 high leaves 844 - 144 - 16 = 684 for the chart. The lower limit of 0 keeps a
    // very short screen from giving a negative height.
    mainChartView_ = std::make_shared<ui::View>(
        Rect{0, top, w, std::max(0.0, root->bounds().height() - top - kColumnTextRoom)});
    mainChartView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                        ui::Autoresizing::FlexibleHeight);
    for (const auto& v : {dataStyleView_, totalDataView_, selectTimeView_, mainChartView_})
        root->addSubview(v);
    setView(root);
}

// The opener's public fields must be set before this runs. The charts are built once from empty
// arrays so that an axis shows while the first request is under way.
void ColumnChartViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    maxDataValue = 150;
    setTitle(titleString);
    deptNameArr_.clear();
    dataNumArr_.clear();
    dataPercentArr_.clear();
    dataInfoArr_.clear();
    // Replaces whatever time the opener had set.
    qUpdatetime = todayText();
    initTotalNum(qTotal, qPercent, qUpdatetime);
    initView();
    rebuildCharts();
    // Also sets iSelectedTimeFlag to 0, so the first request below asks for 3 days.
    initDefaultSelectTimeView();
    // Only taps on this screen's own bars open a ranking.
    auto weak = ui::alive(this);
    barObserver_ = context_.center->addObserver(
        this, kNoticeWithSelectBarChart, [weak](const foundation::Notification& n) {
            // The weak pointer makes the handler do nothing once the screen is gone. The sender is
            // compared with the current bar chart, so a notice from one already replaced is
            // ignored too.
            auto strong = weak.lock();
            if (!strong || n.sender != strong->chartBarView_.get())
                return;
            strong->NoticeWithSelectBarChart(
                static_cast<long long>(numberOf(n.object)));
        });
    if (context_.backButton)
        context_.backButton(*this, [this] { onClickRightBar(); });
    // Must follow setTitle above: for a kind with a kind row it puts that kind's title in place of
    // titleString.
    changeToStyle(dataStyle);
    getQueStatDetail();
}

// Kinds 3 and 4 have no kind row, so the rest moves up by its 40 points: totals to 0, periods to
// 64, chart to 104. The chart grows by the same 40, which leaves its bottom edge in place. The
// shift is relative, so a second call would move everything again.
void ColumnChartViewController::initView() {
    if (dataStyle == 3 || dataStyle == 4) {
        dataStyleView_->setHidden(true);
        const double dy = dataStyleView_->frame().height();
        for (auto* v : {totalDataView_.get(), selectTimeView_.get(), mainChartView_.get()}) {
            Rect f = v->frame();
            f.origin.y -= dy;
            v->setFrame(f);
        }
        Rect f = mainChartView_->frame();
        f.size.height += dy;
        mainChartView_->setFrame(f);
    } else {
        dataStyleView_->setHidden(false);
    }
}

void ColumnChartViewController::viewWillLayoutSubviews() {
    // The markers copy label frames, so they are placed on every pass, whether or not the charts
    // are rebuilt.
    placeMarkers();
    // Rebuilding replays every animation: only a new chart size asks for it.
    if (mainChartView_->bounds().size != builtSize_)
        rebuildCharts();
}

void ColumnChartViewController::placeMarkers() {
    if (iSelectedTimeFlag == 0)
        initDefaultSelectTimeView();
    else if (iSelectedTimeFlag == 1)
        placeUnder(*selectFlagView_, *select7DayLabel_);
    else if (iSelectedTimeFlag == 2)
        placeUnder(*selectFlagView_, *select30DayLabel_);
    // The range check keeps dataStyle a valid index into the three labels; kinds 3 and 4 have no
    // marker to place.
    if (dataStyle >= 0 && dataStyle <= 2) {
        ui::Label* labels[] = {resoledLabel_.get(), satisfiedLabel_.get(), responseLabel_.get()};
        placeUnder(*selectTypeView_, *labels[dataStyle]);
    }
}

void ColumnChartViewController::onClickRightBar() {
    dismissViewController(true);
}

void ColumnChartViewController::chooseKind(long long kind) {
    changeToStyle(kind);
    // getQueStatDetail reads dataStyle, so the new kind must be stored before the request is sent.
    dataStyle = kind;
    getQueStatDetail();
}

void ColumnChartViewController::changeToStyle(long long kind) {
    const StatKind* k = statKind(static_cast<int>(kind));
    // Unknown kinds and those without a kind row leave title and colours alone. The check also
    // guards labels[kind] below, which holds only while the kinds with a row are 0 to 2.
    if (!k || !k->hasKindRow)
        return;
    ui::Label* labels[] = {resoledLabel_.get(), satisfiedLabel_.get(), responseLabel_.get()};
    for (int i = 0; i < 3; ++i)
        labels[i]->setTextColor(i == kind ? kGreen : Color::black());
    placeUnder(*selectTypeView_, *labels[kind]);
    setTitle(k->kindTitle);
}

void ColumnChartViewController::initDefaultSelectTimeView() {
    placeUnder(*selectFlagView_, *select3DayLabel_);
    iSelectedTimeFlag = 0;
    // Colours only the 3-day label. The other two must already be grey, which loadView sees to at
    // first and choosePeriod's loop does later.
    select3DayLabel_->setTextColor(kGreen);
}

void ColumnChartViewController::choosePeriod(long long flag) {
    ui::Label* labels[] = {select3DayLabel_.get(), select7DayLabel_.get(),
                           select30DayLabel_.get()};
    for (int i = 0; i < 3; ++i)
        labels[i]->setTextColor(i == flag ? kGreen : kLightGrey);
    if (flag == 0) {
        initDefaultSelectTimeView();
    } else {
        iSelectedTimeFlag = flag;
        placeUnder(*selectFlagView_, *labels[flag]);
    }
    // Sent even when the tapped period was already chosen, so a second tap fetches the figures
    // again.
    getQueStatDetail();
}

void ColumnChartViewController::getQueStatDetail() {
    // The null Json means no unit is selected. The callback checks neither for failure nor for a
    // reply to an earlier choice; it relies on request_ to call it only for a good reply to the
    // latest request.
    request_.send(context_, dataStyle, offsetDayOf(iSelectedTimeFlag), Json(),
                  [this](const StatReply& reply) {
                      // The arrays are filled side by side, one entry per unit, so index i means
                      // the same unit in all four. Bar taps depend on this.
                      std::vector<std::string> names, counts, rates;
                      std::vector<Json> infos;
                      double largest = 0;
                      for (const UnitFigures& unit : reply.units) {
                          names.push_back(unit.name);
                          counts.push_back(unit.count);
                          char rate[32];
                          // The rate stays a fraction and passes through float: 0.8567 becomes
                          // "0.856700". Turning it into a percentage is left to whoever shows it.
                          std::snprintf(rate, sizeof rate, "%f",
                                        static_cast<double>(static_cast<float>(numberOf(unit.rate))));
                          rates.push_back(rate);
                          infos.push_back(unit.record);
                          largest = std::max(largest, unit.countValue);
                      }
                      initTotalNum(reply.total, reply.rate, reply.time);
                      // Set before refreshNewData because the charts take their range from it; a
                      // reply without units gives 0.
                      maxDataValue = static_cast<float>(largest);
                      deptNameArr_ = std::move(names);
                      dataNumArr_ = std::move(counts);
                      dataPercentArr_ = std::move(rates);
                      dataInfoArr_ = std::move(infos);
                      // Comes last, as the charts built here read the members assigned above.
                      refreshNewData();
                  });
}

// Writes the labels only and leaves qTotal, qPercent and qUpdatetime as they were. percent is
// shown as given, so it must already read like "85.3%".
void ColumnChartViewController::initTotalNum(const std::string& total, const std::string& percent,
                                             const std::string& time) {
    qTotalLabel_->setText("当前累计" + total + "单");
    qPercentLabel_->setText(percent);
    qUpdateTimeLabel_->setText("数据截止到:" + time);
}

void ColumnChartViewController::refreshNewData() {
    rebuildCharts();
}

void ColumnChartViewController::rebuildCharts() {
    if (chartBarView_)
        chartBarView_->removeFromSuperview();
    // The pointer must be cleared, because setupBarChart returns at once while a chart is held.
    // The line chart below follows the same rule.
    chartBarView_.reset();
    setupBarChart();
    if (chartLineView_)
        chartLineView_->removeFromSuperview();
    chartLineView_.reset();
    setupLineChart();
    // Remembers the size built for, so the next layout pass with the same size skips the rebuild.
    builtSize_ = mainChartView_->bounds().size;
    ++chartBuilds_;
}

void ColumnChartViewController::setupBarChart() {
    if (chartBarView_)
        return;
    const double w = view()->bounds().width();
    // Leaves 2.5 points at either side: a width of 390 gives a chart 385 wide. setupLineChart uses
    // the same rectangle, and the two must stay equal for the rate points to line up with the
    // bars.
    chartBarView_ = std::make_shared<GZChart>(
        Rect{2.5, 2, w - 5, mainChartView_->bounds().height() - 2}, this, GZChart::kBar,
        context_.center);
    chartBarView_->showInView(*mainChartView_);
}

void ColumnChartViewController::setupLineChart() {
    if (chartLineView_)
        return;
    const double w = view()->bounds().width();
    chartLineView_ = std::make_shared<GZChart>(
        Rect{2.5, 2, w - 5, mainChartView_->bounds().height() - 2}, this, GZChart::kLine,
        context_.center);
    chartLineView_->showInView(*mainChartView_);
}

std::optional<std::vector<ui::Color>> ColumnChartViewController::GZChart_ColorArray(GZChart&) {
    const StatKind* kind = statKind(static_cast<int>(dataStyle));
    if (!kind)
        return std::nullopt;
    // Kinds 3 and 4 get twelve colours: green, red and brown-grey three times over, then three
    // more reds. Other known kinds get a single bar colour.
    if (dataStyle == 3 || dataStyle == 4) {
        std::vector<ui::Color> colors;
        for (int i = 0; i < 3; ++i) {
            colors.push_back(Color::rgb255(77, 186, 122));
            colors.push_back(Color::rgb255(245, 94, 78));
            colors.push_back(Color::rgb255(119, 107, 95));
        }
        for (int i = 0; i < 3; ++i)
            colors.push_back(Color::rgb255(245, 94, 78));
        return colors;
    }
    return std::vector<ui::Color>{kind->barColor};
}

void ColumnChartViewController::NoticeWithSelectBarChart(long long index) {
    // The index arrives as a number in a notice, so both ends are checked. The negative test comes
    // first because -1 cast to size_t would be a huge value.
    if (index < 0 || static_cast<std::size_t>(index) >= dataInfoArr_.size())
        return;
    const Json& unit = dataInfoArr_[static_cast<std::size_t>(index)];
    // "N" marks a unit that has sub-units to rank. Kind 2 opens no ranking, and without a
    // navigation controller there is nothing to push onto.
    if (textOf(foundation::jsonMember(unit, "is_subject")) != "N" || dataStyle == 2 ||
        !navigationController())
        return;
    auto ranking = std::make_shared<TDObserver3ViewController>(context_);
    ranking->setTitle(textOf(foundation::jsonMember(unit, "unitName")));
    // The ranking is filled in before the push so that its values are there when its view loads.
    // Count and rate are the tapped unit's, not the overall ones: a stored "0.856700" goes over as
    // "85.7%".
    ranking->iSelectedTimeFlag = iSelectedTimeFlag;
    ranking->dataStyle = dataStyle;
    ranking->qTotal = dataNumArr_[static_cast<std::size_t>(index)];
    ranking->qPercent = fractionText(Json(dataPercentArr_[static_cast<std::size_t>(index)]));
    ranking->qUpdatetime = qUpdatetime;
    ranking->deptId = textOf(foundation::jsonMember(unit, "unitID"));
    navigationController()->pushViewController(ranking, true);
}

}  // namespace home
