#include "business/track/TDBusHistoryViewController.h"

#include <algorithm>
#include <cmath>

#include "app/MySingleton.h"
#include "business/BusinessServer.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "questions/chat/TDQuestionFlowViewController.h"

namespace business {

using foundation::Json;

namespace {

constexpr const char* kCellId = "flowCell";
// A row is 70 high at least; the reason line under the sentence 22.
constexpr questions::TrailRowMetrics kTrailRow{24, 36, 22, 4, 70};

// A sentence with one or two names put in for its "%@" marks.
std::string fill(std::string_view pattern, std::initializer_list<std::string> names) {
    std::string out;
    auto name = names.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.substr(i, 2) == "%@" && name != names.end()) {
            out += *name++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

bool isDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "yyyy-MM-dd HH:mm:ss" split into "yyyy/MM/dd" and "HH:mm:ss"; nothing for
// any other form.
std::optional<std::pair<std::string, std::string>> splitTime(std::string_view time) {
    if (time.size() != 19 || time[4] != '-' || time[7] != '-' || time[10] != ' ' ||
        time[13] != ':' || time[16] != ':')
        return std::nullopt;
    for (std::size_t at : {0, 5, 8, 11, 14, 17}) {
        if (!isDigits(time.substr(at, at == 0 ? 4 : 2)))
            return std::nullopt;
    }
    std::string day(time.substr(0, 10));
    std::replace(day.begin(), day.end(), '-', '/');
    return std::pair{day, std::string(time.substr(11))};
}

}  // namespace

BusinessTrackRow businessTrackRow(const Json& entry) {
    const std::string who = foundation::jsonMemberString(entry, "OPERATOR").value_or("");
    const std::string code = foundation::jsonMemberTextOr(entry, "OPR_TYPE", "");
    const auto to = foundation::jsonMemberString(entry, "TO_NAME");
    const auto circle = foundation::jsonMemberString(entry, "PROJECT_CIRCLE");
    BusinessTrackRow row;
    // (code, with the target, without it); the operator fills the first mark.
    struct Template {
        const char* code;
        const char* withTarget;
        const char* without;
    };
    static const Template kTemplates[] = {
        {"0", "%@取回商机单", "%@取回商机单"},
        {"1", "%@指派%@为项目经理 生成商机单", "生成商机单"},
        {"3", "项目经理%@申请结案", "项目经理%@申请结案"},
        {"4", "项目经理%@结案评价", "项目经理%@结案评价"},
        {"5", "%@退回商机单至%@", "%@退回商机单"},
        {"7", "%@提出商机", "%@提出商机"},
        {"9", "%@将商机单转派给商机管理员%@", "%@将商机单转派给商机管理员"},
        {"10", "商机管理员%@将商机单转入责任圈", "商机管理员%@将商机单转入责任圈"},
        {"11", "商机管理员%@申请办结", "商机管理员%@申请办结"},
        {"12", "商机发起人%@结案评价", "商机发起人%@结案评价"},
    };
    if (code == "2") {
        row.content = circle ? fill("商机单关联的项目圈%@成立", {*circle}) : "商机单关联的项目圈成立";
    } else if (code == "8") {
        row.content = to ? fill("系统自动转派至商机管理员%@", {*to}) : "系统自动转派至商机管理员";
    } else {
        for (const Template& t : kTemplates) {
            if (code == t.code)
                row.content = to ? fill(t.withTarget, {who, *to}) : fill(t.without, {who});
        }
    }
    if (code == "9")
        row.reason = "转派理由：" + foundation::jsonMemberString(entry, "REASON").value_or("");
    if (auto time = splitTime(foundation::jsonMemberTextOr(entry, "OPR_TIME", ""))) {
        row.bigTime = time->first;
        row.smallTime = time->second;
    }
    return row;
}

TDBusHistoryViewController::TDBusHistoryViewController(MySingleton& app,
                                                       std::shared_ptr<BusinessServer> server)
    : app_(app), server_(std::move(server)) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

void TDBusHistoryViewController::viewDidLoad() {
    table_ = questions::setUpTrailScreen(*this, this, this, [this] { popToPushView(); });
    table_->setAllowsSelection(false);
    getBusinessHistory();
}

void TDBusHistoryViewController::getBusinessHistory() {
    if (auto prompts = app_.userPrompts())
        prompts->appWaitingStart(foundation::localizedString("加载中"));
    auto weak = ui::alive(this);
    MySingleton* app = &app_;
    server_->call(BusinessServer::Call::kBusinessTrack, Json{{"business_id", businessId}},
                  [weak, app](const Json& reply, const foundation::Status& error) {
                      if (auto prompts = app->userPrompts())
                          prompts->appWaitingEnd();
                      if (auto failure = businessFailure(reply, error)) {
                          questions::showTrailAlert(*app, *failure);
                          return;
                      }
                      auto self = weak.lock();
                      if (self)
                          self->getNewData(foundation::jsonMemberArray(reply, "TRACE_LIST"));
                  });
}

void TDBusHistoryViewController::getNewData(const Json& trace) {
    dataAry_.clear();
    if (trace.is_array()) {
        for (const Json& entry : trace)
            dataAry_.push_back(businessTrackRow(entry));
    }
    table_->reloadData();
}

void TDBusHistoryViewController::popToPushView() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

int TDBusHistoryViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(dataAry_.size());
}

questions::TrailRowLayout TDBusHistoryViewController::layoutOf(const BusinessTrackRow& row,
                                                               double width) const {
    return questions::trailRowLayout(row.content, row.reason, width, kTrailRow);
}

double TDBusHistoryViewController::heightForRow(ui::TableView& table, const ui::IndexPath& path) {
    const double width = table.bounds().width() - questions::TDQuestionFlowCell::kTextX - 8;
    return layoutOf(dataAry_.at(static_cast<std::size_t>(path.row)), width).rowHeight;
}

std::shared_ptr<ui::TableViewCell> TDBusHistoryViewController::cellForRow(ui::TableView& table,
                                                                         const ui::IndexPath& path) {
    using questions::TDQuestionFlowCell;
    auto cell = std::dynamic_pointer_cast<TDQuestionFlowCell>(table.dequeueReusableCell(kCellId));
    if (!cell)
        cell = std::make_shared<TDQuestionFlowCell>(kCellId);
    const BusinessTrackRow& row = dataAry_.at(static_cast<std::size_t>(path.row));
    const double width = table.bounds().width() - TDQuestionFlowCell::kTextX - 8;
    cell->markFirst(path.row == 0);
    // The whole sentence (the target administrator too) and the whole
    // reason, wrapped: the row grows to hold them.
    cell->nameLabel()->setText(row.content);
    cell->clAdvise()->setHidden(!row.reason);
    cell->clAdvise()->setText(row.reason.value_or(""));
    cell->clAdvise()->setTextColor(ui::Color::rgb255(102, 102, 102));
    cell->placeTexts(layoutOf(row, width), width);
    cell->bigTime()->setText(row.bigTime);
    cell->smallTime()->setText(row.smallTime);
    return cell;
}

}  // namespace business
