/*
 * Shows a process's trail as a table. Loading the view builds an empty table and sends the query;
 * the reply's entries are turned into sentences, measured and stored in flowList_, and the table
 * is reloaded. The table's callbacks then read the stored rows without touching the JSON again.
 * Failures end in an alert and leave the list empty. The sid must be set before the view loads,
 * since the query is sent just once from there.
 */
#include "processes/actions/TDShortProFlowViewController.h"

#include "app/MySingleton.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "processes/ProcessServer.h"
#include "questions/chat/TDQuestionFlowViewController.h"
#include "ui/controls/NavigationBarStyle.h"

namespace processes {

using foundation::Json;

namespace {

constexpr const char* kCellId = "shortProCell";
// One line's room for the sentence at least, the opinion under it.
constexpr questions::TrailRowMetrics kTrailRow{24, 36, 0, 6, 0};

std::string member(const Json& entry, const char* key) {
    return foundation::jsonMemberTextOr(entry, key, "");
}

}  // namespace

// The operation's word serves twice, in the sentence and as the prefix of the opinion: code "2" by
// 王芳 with reason 已换内存 gives "王芳办结" and "办结意见:已换内存".
ShortProFlowStep shortProFlowStep(const Json& entry) {
    ShortProFlowStep step;
    const std::string code = member(entry, "OPR_TYPE");
    const std::string pre = member(entry, "PRE_HANDLER_NAME");
    const std::string cur = member(entry, "CUR_HANDLER_NAME");
    std::string word;
    using Piece = ShortProFlowStep::Piece;
    auto name = [](const std::string& text) { return Piece{text, true}; };
    auto words = [](const std::string& text) { return Piece{text, false}; };
    // Tested before the code, because creation is told by the earlier status: with "0" here even
    // code "1" reads "李娜创建" and not as a hand-over.
    if (member(entry, "PRE_STATUS") == "0") {
        word = "创建";
        step.pieces = {name(pre), words(word)};
    } else if (code == "1") {
        word = "转派";
        step.pieces = {name(pre), words(word + "至"), name(cur)};
    } else if (code == "6") {
        word = "退单";
        step.pieces = {name(pre), words(word), name(cur)};
    } else if (code == "9") {
        word = "取回";
        // The current handler acts here, so the names swap places: "张伟从王芳处取回", where 王芳 is the
        // previous one.
        step.pieces = {name(cur), words("从"), name(pre), words("处" + word)};
    } else if (code == "7" || code == "8") {
        word = code == "7" ? "传阅" : "重开";
        step.pieces = {words(word)};
    } else {
        static const std::pair<const char*, const char*> kWords[] = {
            {"2", "办结"}, {"3", "结案"}, {"4", "撤单"}, {"5", "催单"}};
        // A code that is not listed leaves the word and the pieces empty: "42" with reason "x"
        // gives an empty sentence and the opinion "意见:x".
        for (const auto& [c, w] : kWords) {
            if (code == c) {
                word = w;
                step.pieces = {name(pre), words(word)};
            }
        }
    }
    for (const Piece& piece : step.pieces)
        step.statusLabel += piece.text;
    const auto reason = foundation::jsonMemberText(entry, "REASON");
    step.desc = reason ? word + "意见:" + *reason : std::string(" ");
    const std::string when = member(entry, "FLOW_TIME");
    // Splits at the first blank: "2026-12-13 09:15:30" becomes "2026/12/13" and "09:15:30". Dashes
    // are replaced in the date part alone.
    if (const auto blank = when.find(' '); blank != std::string::npos) {
        step.bigtime = when.substr(0, blank);
        for (char& c : step.bigtime)
            if (c == '-')
                c = '/';
        step.smalltime = when.substr(blank + 1);
    }
    return step;
}

TDShortProFlowViewController::TDShortProFlowViewController(MySingleton& app,
                                                           std::shared_ptr<ProcessServer> server)
    : app_(app), server_(std::move(server)) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

void TDShortProFlowViewController::viewDidLoad() {
    setTitle(foundation::localizedString("流程轨迹"));
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    // The bar button belongs to this screen, so its action holds the screen weakly; a strong
    // reference would keep the two alive through each other.
    const auto alive = ui::alive(this);
    navstyle::setLeftBarButtonItem(
        navigationItem(), "RPW_back.png", "RPW_back_press.png",
        alive.bind([](TDShortProFlowViewController& self) {
            self.backAction();
}),
        20, 20);
    view()->setBackgroundColor(ui::Color::white());
    table_ = std::make_shared<ui::TableView>(view()->bounds());
    table_->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table_->setAllowsSelection(false);
    // The list is still empty at this point, so the table asks for no rows until the reply reloads
    // it.
    table_->setDataSource(this);
    table_->setDelegate(this);
    view()->addSubview(table_);

    // The user can leave before the reply arrives; the weak handle then fails to lock and the
    // reply is dropped.
    server_->flowTrack(sid, [screen = ui::alive(this)](const Json& reply, const foundation::Status& error) {
        auto self = screen.lock();
        if (!self)
            return;
        // The checks go from the outside in: transport, then the shape of the reply, then its
        // status. A missing status counts as a failure too.
        if (!error.isOk()) {
            self->failed("流程轨迹查询失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。");
            return;
        }
        if (!reply.is_object()) {
            self->failed("流程轨迹查询失败，服务器异常。请稍后再试，或联系系统管理人员。");
            return;
        }
        if (foundation::jsonMemberText(reply, "status").value_or("") != "0") {
            // The server's own explanation is preferred to the general text.
            const std::string desc = member(reply, "desc");
            self->failed(desc.empty() ? "流程轨迹查询失败，服务器或网络异常。请稍后再试，或联系系统管理人员。"
                                      : desc);
            return;
        }
        // Must stay the same formula as in cellForRow, for example 320 - 100 = 220. With another
        // width there the text would wrap differently from the heights measured here.
        const double width = self->table_->bounds().width() - 100;
        for (const Json& entry : foundation::jsonMemberArray(reply, "FLOWLOCUS")) {
            Row row;
            row.step = shortProFlowStep(entry);
            row.layout = questions::trailRowLayout(row.step.statusLabel, row.step.desc, width,
                                                   kTrailRow);
            row.cellHeight = row.layout.adviseHeight;
            self->flowList_.push_back(std::move(row));
        }
        // Reloaded once, after the last row is stored, so the table never sees a partly filled
        // list.
        self->table_->reloadData();
    });
}

void TDShortProFlowViewController::failed(const std::string& message) {
    if (auto prompts = app_.userPrompts())
        prompts->showAlert({foundation::localizedString("温馨提示"), foundation::localizedString(message),
                            foundation::localizedString("确定"), {}, 0},
                           nullptr);
}

void TDShortProFlowViewController::backAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

int TDShortProFlowViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(flowList_.size());
}

// The height was measured when the reply came, so scrolling measures nothing. at() throws on a row
// outside the list.
double TDShortProFlowViewController::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    return flowList_.at(static_cast<std::size_t>(path.row)).layout.rowHeight;
}

std::shared_ptr<ui::TableViewCell> TDShortProFlowViewController::cellForRow(ui::TableView& table,
                                                                           const ui::IndexPath& path) {
    using questions::TDQuestionFlowCell;
    // Cells are reused, so everything that differs between rows is set again below.
    auto cell = std::dynamic_pointer_cast<TDQuestionFlowCell>(table.dequeueReusableCell(kCellId));
    if (!cell)
        cell = std::make_shared<TDQuestionFlowCell>(kCellId);
    const Row& row = flowList_.at(static_cast<std::size_t>(path.row));
    const double width = table.bounds().width() - 100;
    // Set for the other rows as well, or a reused first cell would carry its mark down the list.
    cell->markFirst(path.row == 0);
    // The whole sentence and the whole opinion, wrapped: names, targets and
    // reasons are never cut.
    cell->nameLabel()->setText(row.step.statusLabel);
    cell->clAdvise()->setText(row.step.desc);
    cell->clAdvise()->setTextColor(ui::Color::rgb255(246, 165, 23));
    cell->placeTexts(row.layout, width);
    cell->bigTime()->setText(row.step.bigtime);
    // Keeps "09:15:30" of a longer time such as "09:15:30.0"; an empty time stays empty.
    cell->smallTime()->setText(row.step.smalltime.substr(0, 8));
    return cell;
}

}  // namespace processes
