/*
 * Loads an expert group's trail and shows it as table rows, using the screen setup, reply check,
 * row geometry and cell of the question trail. Loading the view builds the table first and then
 * sends the query; an accepted reply turns its entries into steps, appends them and reloads the
 * table. Row count, heights and cells are then read from that one list. Heights and cells work out
 * the layout separately, so both must use the same sentence and the same width.
 */
#include "questions/chat/TDExpertFlowViewController.h"

#include "app/MySingleton.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Alive.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "questions/chat/QuestionChatServer.h"
#include "questions/chat/TDQuestionFlowViewController.h"

namespace questions {

namespace {

constexpr const char* kCellId = "ExpertFlowCell";
// Together with the cell's text start this sets the wrapping width: a table 320 wide leaves 320 -
// 92 - 8 = 220.
constexpr double kTextRightMargin = 8;
// The name's room is two lines' worth at least; the row as the layout has it.
constexpr TrailRowMetrics kTrailRow{32, 0, 0, 12, TDExpertFlowViewController::kRowHeight};

ui::Color grey(double level) {
    return ui::Color::rgb255(level * 255, level * 255, level * 255);
}

}  // namespace

ExpertFlowStep expertFlowStep(const foundation::Json& entry) {
    ExpertFlowStep step;
    step.name = foundation::jsonMemberString(entry, "NAME").value_or("系统");
    const std::string type = foundation::jsonMemberTextOr(entry, "TYPE", "");
    // A code outside these three is shown as it came, so "3" puts "3" after the name.
    step.word = type == "0"   ? "创建讨论组"
                : type == "1" ? "专家进入讨论组"
                : type == "2" ? "结束讨论组"
                              : type;
    const std::string when = foundation::jsonMemberTextOr(entry, "ACCESS_TIME", "");
    // Splits at the first blank: "yyyy-MM-dd 09:08:07.0" gives "yyyy-MM-dd" and "09:08:07", the
    // limit of 8 dropping the fraction. A blank at the very end is allowed and gives an empty
    // time.
    if (const auto blank = when.find(' '); blank != std::string::npos) {
        step.bigtime = when.substr(0, blank);
        step.smalltime = when.substr(blank + 1, 8);
    }
    return step;
}

TDExpertFlowViewController::TDExpertFlowViewController(MySingleton& app,
                                                       std::shared_ptr<QuestionChatServer> server)
    : app_(app), server_(std::move(server)) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

void TDExpertFlowViewController::viewDidLoad() {
    table_ = setUpTrailScreen(*this, this, this, [this] { backAction(); });
    loadExpertFlowData();
}

void TDExpertFlowViewController::loadExpertFlowData() {
    server_->queryExpertFlow(groupId, [app = &app_, screen = ui::alive(this)](
                                          const foundation::Json& reply, const foundation::Status& error) {
        static const TrailFailureTexts texts{
            "流程轨迹查询失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。",
            "流程轨迹查询失败，服务器异常。请稍后再试，或联系系统管理人员。",
            "流程轨迹查询失败，服务器或网络异常。请稍后再试，或联系系统管理人员。"};
        // The check comes before the screen is locked, so a failed load is reported even after the
        // screen has gone. It needs only the app, which is held as a plain pointer and must
        // outlive the request.
        if (!acceptTrailReply(*app, reply, error, texts))
            return;
        auto self = screen.lock();
        if (!self)
            return;
        for (const auto& entry : foundation::jsonMemberArray(reply, "FLOWLOCUS"))
            self->flowList_.push_back(expertFlowStep(entry));
        self->table_->reloadData();
    });
}

void TDExpertFlowViewController::backAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

int TDExpertFlowViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(flowList_.size());
}

std::shared_ptr<ui::TableViewCell> TDExpertFlowViewController::cellForRow(ui::TableView& table,
                                                                         const ui::IndexPath& path) {
    // The cast gives null both for no cell and for a cell of another class, and a new one is made
    // then. A reused cell still has its former row's look, so the texts, colours and frames are
    // set again below.
    auto cell = std::dynamic_pointer_cast<TDQuestionFlowCell>(table.dequeueReusableCell(kCellId));
    if (!cell)
        cell = std::make_shared<TDQuestionFlowCell>(kCellId);
    const ExpertFlowStep& step = flowList_.at(static_cast<std::size_t>(path.row));
    const bool first = path.row == 0;
    cell->markFirst(first);
    // The first row is red throughout; on the others the name is darker
    // than what happened.
    ui::AttributedString line(step.name + " " + step.word);
    // Measured as an AttributedString because the colour ranges count in its units; std::string
    // would count bytes, six for "系统" in UTF-8.
    const std::size_t nameLength = ui::AttributedString(step.name).length();
    line.setFont({0, line.length()}, ui::Font::system(16));
    line.setForegroundColor({0, line.length()}, first ? ui::Color::red() : grey(0.4));
    // Has to follow the colour for the whole line, which would otherwise cover the name's darker
    // grey again.
    if (!first)
        line.setForegroundColor({0, nameLength}, grey(0.204));
    const double width = table.bounds().width() - TDQuestionFlowCell::kTextX - kTextRightMargin;
    // A long name wraps; the row grows to hold it.
    cell->nameLabel()->setAttributedText(std::move(line));
    cell->placeTexts(trailRowLayout(step.name + " " + step.word, std::nullopt, width, kTrailRow),
                     width);
    // The shared cell has an advice label, but this trail has no advice; the layout gets nullopt
    // for the same reason.
    cell->clAdvise()->setHidden(true);
    cell->bigTime()->setText(step.bigtime);
    auto* time = cell->smallTime();
    time->setText(step.smalltime);
    ui::Rect frame = time->frame();
    frame.size.height = ui::TextMeasurer::current()
                            .size(step.smalltime, time->font(), frame.width())
                            .height;
    time->setFrame(frame);
    return cell;
}

// Measures the very sentence the cell shows, blank included. A text 19 high gives 10 + 32 + 12 =
// 54, the least height; one 40 high gives 10 + 40 + 12 = 62.
double TDExpertFlowViewController::heightForRow(ui::TableView& table, const ui::IndexPath& path) {
    const ExpertFlowStep& step = flowList_.at(static_cast<std::size_t>(path.row));
    const double width = table.bounds().width() - TDQuestionFlowCell::kTextX - kTextRightMargin;
    return trailRowLayout(step.name + " " + step.word, std::nullopt, width, kTrailRow).rowHeight;
}

}  // namespace questions
