/*
 * Shows a ranked table for one unit under a summary, and opens itself again for a tapped sub-unit.
 * dataStyle, iSelectedTimeFlag, deptId and the q fields are the inputs and must be set before the
 * view loads, because viewDidLoad draws the summary from them and sends the first request. A reply
 * goes through apply, which refreshes the summary and rebuilds dataList_ with the header
 * dictionary as row 0; the table callbacks then work from that list and the statistic kind. A
 * period tap repeats the request, while a row tap pushes a new controller filled from the row.
 */
#include "home/TDObserver3ViewController.h"

#include "app/MySingleton.h"
#include "home/HomeStyle.h"
#include "platform/foundation/JsonText.h"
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
const Color kHeaderGrey = Color::white(0.4);
const Color kEvenGrey = Color::white(0.949);
const Color kDarkGrey = Color::white(0.333);
// The table starts at this height, so what lies above must end before it: the period labels reach
// 58 + 32 = 90, and the marker, 2 high at 96 - 3 = 93, reaches 95.
constexpr double kTopHeight = 96;  // the summary and the period switch

std::string text(const Json& row, const char* key) {
    return foundation::jsonMemberTextOr(row, key);
}

}  // namespace

// ----- Cells -----

TDObserver3TableViewCell::TDObserver3TableViewCell(bool twoRates)
    : ui::TableViewCell(Style::Default, twoRates ? "tdObserver35Cell" : "tdObserver3Cell") {
    auto make = [this] {
        auto l = std::make_shared<ui::Label>();
        l->setFont(ui::Font::system(13));
        l->setTextAlignment(ui::TextAlignment::Center);
        // Two lines leave room for the header caption "2小时\n解决率", which carries its own line
        // break.
        l->setNumberOfLines(2);
        contentView()->addSubview(l);
        return l;
    };
    rankLabel = make();
    deptNameLabel = make();
    totalNumLabel = make();
    percentLabel = make();
    // In a one-rate cell percent2HLabel stays null, and that null is what layoutSubviews,
    // hasTwoRates and cellForRow test. The reuse identifier differs as well, so the two column
    // sets are never mixed on reuse.
    if (twoRates)
        percent2HLabel = make();
}

// Places the columns side by side by shares of the content width. With a width of 400 and one
// rate, the columns are 56, 144, 100 and 100 wide and start at 0, 56, 200 and 300.
void TDObserver3TableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double w = contentView()->bounds().width();
    const double h = contentView()->bounds().height();
    // Rank narrow, name wide, then the figures.
    std::vector<ui::Label*> labels = {rankLabel.get(), deptNameLabel.get(), totalNumLabel.get(),
                                      percentLabel.get()};
    // Both lists of shares add up to 1 and must keep the length and order of labels, since the
    // loop indexes the two together.
    std::vector<double> shares = {0.14, 0.36, 0.25, 0.25};
    if (percent2HLabel) {
        labels.push_back(percent2HLabel.get());
        shares = {0.12, 0.32, 0.18, 0.19, 0.19};
    }
    double x = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        labels[i]->setFrame({x, 0, w * shares[i], h});
        x += w * shares[i];
    }
}

// ----- The screen -----

TDObserver3ViewController::TDObserver3ViewController(HomeContext context)
    : context_(context.resolved()) {}

TDObserver3ViewController::~TDObserver3ViewController() = default;

void TDObserver3ViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    root->setBackgroundColor(Color::white());
    totalNumView_ = plainLabel("", 16);
    percentLabel_ = plainLabel("", 16);
    percentLabel_->setTextColor(Color::rgb255(245, 94, 78));
    updateTimeLabel_ = plainLabel("", 12);
    updateTimeLabel_->setTextColor(kDarkGrey);
    filterTime3Label_ = plainLabel("3天");
    filterTime7Label_ = plainLabel("7天");
    filterTime30Label_ = plainLabel("30天");
    selectFlagView_ = std::make_shared<ui::View>();
    selectFlagView_->setBackgroundColor(kGreen);
    table_ = std::make_shared<ui::TableView>();
    for (auto* v : {totalNumView_.get(), percentLabel_.get(), updateTimeLabel_.get(),
                    filterTime3Label_.get(), filterTime7Label_.get(), filterTime30Label_.get()})
        root->addSubview(v->shared_from_this());
    root->addSubview(selectFlagView_);
    root->addSubview(table_);
    struct Tap {
        ui::Label* label;
        long long flag;
    };
    // The flags 0, 1 and 2 are the values iSelectedTimeFlag takes and setSelectTimeViewValueByFlag
    // maps back to a label. The closure copies the flag, because the Tap entries are gone once the
    // loop ends.
    for (const Tap& t : {Tap{filterTime3Label_.get(), 0}, Tap{filterTime7Label_.get(), 1},
                         Tap{filterTime30Label_.get(), 2}}) {
        t.label->setTextAlignment(ui::TextAlignment::Center);
        t.label->setTextColor(kLightGrey);
        t.label->setUserInteractionEnabled(true);
        t.label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
            [this, flag = t.flag](ui::GestureRecognizer&) { selectPeriod(flag); }));
    }
    // Fixes the marker's height and vertical place for good; later moves change only its x and
    // width. It is zero wide until a period is marked.
    selectFlagView_->setFrame({0, kTopHeight - 3, 0, 2});
    setView(root);
}

void TDObserver3ViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    dataList_.clear();
    // Called directly so that the labels have frames and the marker stands under the preset period
    // before the first reply.
    viewWillLayoutSubviews();
    // Until the reply arrives the summary shows the figures handed over by the opener; if the
    // request fails, they stay.
    initTotalNum(qTotal, qPercent, qUpdatetime);
    // Has to run before the request, because apply puts headerDic_ in front of the rows.
    buildHeader();
    if (context_.backButton)
        context_.backButton(*this, [this] { backAction(); });
    table_->setDataSource(this);
    table_->setDelegate(this);
    getQueStatDetail();
}

void TDObserver3ViewController::viewWillLayoutSubviews() {
    const double w = view()->bounds().width();
    const double h = view()->bounds().height();
    totalNumView_->setFrame({10, 6, w * 0.5 - 10, 24});
    percentLabel_->setFrame({w * 0.5, 6, w * 0.5 - 10, 24});
    percentLabel_->setTextAlignment(ui::TextAlignment::Right);
    updateTimeLabel_->setFrame({10, 32, w - 20, 20});
    const double third = w / 3;
    filterTime3Label_->setFrame({0, 58, third, 32});
    filterTime7Label_->setFrame({third, 58, third, 32});
    filterTime30Label_->setFrame({2 * third, 58, third, 32});
    table_->setFrame({0, kTopHeight, w, std::max(0.0, h - kTopHeight)});
    // The marker copies the chosen label's frame, so it must be placed again after the labels have
    // moved. At a width of 375 with flag 1, it goes to x = 125 and is 125 wide.
    setSelectTimeViewValueByFlag(iSelectedTimeFlag);
}

void TDObserver3ViewController::backAction() {
    if (navigationController())
        navigationController()->popViewController(true);
}

// Moves the marker and colours the chosen label, but doesn't grey the others; selectPeriod does
// that first. A flag outside 0 to 2 changes nothing.
void TDObserver3ViewController::setSelectTimeViewValueByFlag(long long flag) {
    ui::Label* chosen = flag == 0   ? filterTime3Label_.get()
                        : flag == 1 ? filterTime7Label_.get()
                        : flag == 2 ? filterTime30Label_.get()
                                    : nullptr;
    if (!chosen)
        return;
    Rect marker = selectFlagView_->frame();
    marker.origin.x = chosen->frame().x();
    marker.size.width = chosen->frame().width();
    selectFlagView_->setFrame(marker);
    chosen->setTextColor(kGreen);
}

// The flag is stored before the request, which reads it from the field. The old rows stay on show
// until the new reply replaces them.
void TDObserver3ViewController::selectPeriod(long long flag) {
    iSelectedTimeFlag = flag;
    for (auto* l : {filterTime3Label_.get(), filterTime7Label_.get(), filterTime30Label_.get()})
        l->setTextColor(kLightGrey);
    setSelectTimeViewValueByFlag(flag);
    getQueStatDetail();
}

// Uses the same keys as the unit rows built in apply, so cellForRow can fill the header and the
// units with the same code. "percent2h" exists only for kinds with a second rate.
void TDObserver3ViewController::buildHeader() {
    const StatKind* kind = statKind(static_cast<int>(dataStyle));
    headerDic_ = {{"rank", "排名"},
                  {"deptName", "部门"},
                  {"totalNum", "工单总量"},
                  {"percent", kind ? kind->rateHeader : ""}};
    if (kind && kind->secondRate)
        headerDic_["percent2h"] = "2小时\n解决率";
}

// An empty deptId stands for the top level: no selectedUnit is sent then. The period flag is
// turned into a day offset by offsetDayOf.
void TDObserver3ViewController::getQueStatDetail() {
    const Json options = deptId.empty() ? Json() : Json{{"selectedUnit", deptId}};
    request_.send(context_, dataStyle, offsetDayOf(iSelectedTimeFlag), options,
                  [this](const StatReply& reply) { apply(reply); });
}

// Turns the reply's units into rows in the order they came; the rank is taken over from the reply,
// not computed here.
void TDObserver3ViewController::apply(const StatReply& reply) {
    const StatKind* kind = statKind(static_cast<int>(dataStyle));
    std::vector<Json> rows;
    for (const UnitFigures& unit : reply.units) {
        Json row = {{"deptName", unit.name},
                    {"totalNum", unit.count},
                    {"deptId", unit.id},
                    {"percent", fractionText(unit.rate)},
                    {"rank", unit.rank},
                    {"is_subject", unit.isSubject}};
        if (kind->secondRate)
            row["percent2h"] = fractionText(unit.rate2h);
        rows.push_back(std::move(row));
    }
    // Only kinds with a second rate write the reply back to the q fields. For the others just the
    // labels change, so qUpdatetime, which didSelectRow passes on, keeps the value the opener
    // gave.
    if (kind->secondRate) {
        qTotal = reply.total;
        qPercent = reply.rate;
        qUpdatetime = reply.time;
        initTotalNum(qTotal, qPercent, qUpdatetime);
    } else {
        initTotalNum(reply.total, reply.rate, reply.time);
    }
    // Row 0 is the header even when the reply has no units, so an empty dataList_ means that
    // nothing has loaded yet.
    dataList_.clear();
    dataList_.push_back(headerDic_);
    dataList_.insert(dataList_.end(), rows.begin(), rows.end());
    table_->reloadData();
}

void TDObserver3ViewController::initTotalNum(const std::string& total, const std::string& percent,
                                             const std::string& time) {
    totalNumView_->setText("当前累计" + total + "单");
    percentLabel_->setText(percent);
    updateTimeLabel_->setText("数据截止到:" + time);
}

int TDObserver3ViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(dataList_.size());
}

// Fills one row, reusing a cell of the right column set if the table has one. Colours are set on
// both branches, since a reused cell may have served as the header or as a row of the other shade.
std::shared_ptr<ui::TableViewCell> TDObserver3ViewController::cellForRow(
    ui::TableView& table, const ui::IndexPath& path) {
    const StatKind* kind = statKind(static_cast<int>(dataStyle));
    const bool two = kind && kind->secondRate;
    auto cell = std::dynamic_pointer_cast<TDObserver3TableViewCell>(
        table.dequeueReusableCell(two ? "tdObserver35Cell" : "tdObserver3Cell"));
    if (!cell)
        cell = std::make_shared<TDObserver3TableViewCell>(two);
    const Json& row = dataList_.at(static_cast<std::size_t>(path.row));
    std::vector<ui::Label*> labels = {cell->rankLabel.get(), cell->deptNameLabel.get(),
                                      cell->totalNumLabel.get(), cell->percentLabel.get()};
    if (cell->percent2HLabel)
        labels.push_back(cell->percent2HLabel.get());
    // Row 0 is the header; below it odd rows are white and even rows grey, so row 1 is white and
    // row 2 grey.
    const bool header = path.row == 0;
    const Color background = header ? kHeaderGrey
                             : path.row % 2 == 1 ? Color::white()
                                                 : kEvenGrey;
    for (auto* l : labels)
        l->setBackgroundColor(background);
    if (header) {
        for (auto* l : labels)
            l->setTextColor(Color::white());
    } else {
        cell->rankLabel->setTextColor(Color::black());
        cell->deptNameLabel->setTextColor(kDarkGrey);
        cell->totalNumLabel->setTextColor(kDarkGrey);
        cell->percentLabel->setTextColor(Color::rgb255(255, 59, 48));
        if (cell->percent2HLabel)
            cell->percent2HLabel->setTextColor(Color::rgb255(255, 59, 48));
    }
    cell->rankLabel->setText(text(row, "rank"));
    cell->deptNameLabel->setText(foundation::jsonMemberStringOr(row, "deptName"));
    cell->totalNumLabel->setText(text(row, "totalNum"));
    cell->percentLabel->setText(text(row, "percent"));
    if (cell->percent2HLabel)
        cell->percent2HLabel->setText(text(row, "percent2h"));
    return cell;
}

double TDObserver3ViewController::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    return path.row == 0 ? 44 : 40;
}

// Opens the next level only for a row whose is_subject is "N". The header row has no such member,
// so tapping it just clears the selection.
void TDObserver3ViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= dataList_.size())
        return;
    const Json& row = dataList_[static_cast<std::size_t>(path.row)];
    if (text(row, "is_subject") != "N" || !navigationController())
        return;
    // All inputs are set before the push, because the new screen reads them in viewDidLoad. The
    // tapped row's count and rate become its first summary, and the row's deptId its unit.
    auto next = std::make_shared<TDObserver3ViewController>(context_);
    next->setTitle(foundation::jsonMemberStringOr(row, "deptName"));
    next->iSelectedTimeFlag = iSelectedTimeFlag;
    next->dataStyle = dataStyle;
    next->qTotal = text(row, "totalNum");
    next->qPercent = text(row, "percent");
    next->qUpdatetime = qUpdatetime;
    next->deptId = text(row, "deptId");
    navigationController()->pushViewController(next, true);
}

}  // namespace home
