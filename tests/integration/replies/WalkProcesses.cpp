// The short processes: the catalogue from the found tab, a type's
// description and a submission, the user's process lists, a process's
// status screen with its actions and trail, and its room opened from there
// while the handler's message is unread; the submitter's shard.

#include <cstdlib>
#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/TextView.h"
#include "processes/ProcessServer.h"
#include "processes/actions/TDShortProFlowViewController.h"
#include "processes/actions/TDShortProIMProcess.h"
#include "processes/catalogue/TDCreateShortProViewController.h"
#include "processes/found/TDFoundViewController.h"
#include "processes/lists/TDShortProListViewController.h"
#include "processes/status/TDShortProStatusViewController.h"
#include "questions/ask/TDAskQuestionViewController.h"
#include "shell/AppProcessScreens.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/replies/ReplyWalk.h"

namespace integration::walk {

namespace {

using foundation::Json;

processes::TDCreateShortProViewController* catalogue(Walk& walk) {
    auto* page = foundPage(walk);
    if (!page)
        return nullptr;
    page->didClickedViewAtRow(0, 2);
    return walk.awaitTop<processes::TDCreateShortProViewController>("the catalogue");
}

void catalogueLoads(Walk& walk) {
    if (auto* screen = catalogue(walk)) {
        // Its rows, once the reply has reached the screen (under a bend they
        // may never come).
        walk.expect([&] { return !screen->nodeList().empty(); }, "the catalogue's rows");
        walk.settle();
        // The star of the first type that has one: a favourite and back.
        const auto& rows = screen->nodeList();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto cell = std::dynamic_pointer_cast<processes::TDCreateShortProNodeListCell>(
                screen->cellForRow(*screen->tableView(), {0, static_cast<int>(i)}));
            if (!cell || !cell->updateFavourite || rows[i]->nodeId.empty())
                continue;
            cell->updateFavourite(rows[i]->nodeId, "1", [](bool) {});
            walk.settle();
            walk.takeAlerts();
            break;
        }
    }
}

// A type picked on sound replies, then its description and the submission bent.
void submission(Walk& walk) {
    auto* screen = catalogue(walk);
    if (!screen || !walk.expect([&] { return !screen->nodeList().empty(); }, "the catalogue's rows"))
        return;
    for (const char* name : {"IT服务", "终端与网络", "电脑报修"}) {
        int row = -1;
        const auto& rows = screen->nodeList();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->nodeName == name)
                row = static_cast<int>(i);
        if (row < 0)
            break;
        if (std::string(name) == "电脑报修")
            walk.bendFromHere();
        screen->selectRow(false, row);
        walk.settle();
    }
    walk.bendFromHere();
    if (auto* description = walk.topAs<processes::TDShortProCellLogoImageDetailController>()) {
        walk.settle();
        description->rightBtnAction();
        walk.settle();
    }
    if (auto* ask = walk.topAs<questions::TDAskQuestionViewController>()) {
        ask->textView()->setText("电脑蓝屏，重启后仍然出现");
        ask->publishQuestion();
        walk.settle();
    }
}

void processLists(Walk& walk) {
    auto* page = foundPage(walk);
    if (!page)
        return;
    page->didClickedViewAtRow(1, 0);
    walk.awaitTop<processes::TDShortProListViewController>("the process list");
    walk.settle();
}

Json latestProcess(Walk& walk);

// A process the user starts and its handler takes, as its list row.
Json startProcess(Walk& walk) {
    bool done = false;
    JsonRpcMethods::instance().TDJsonCommitShortProByInfo(
        {{"sp_id", "SP02"}, {"sp_note", "网络时断时续"}, {"need_done_date", "2026-12-31"},
         {"camera_list", Json::array()}, {"scancode_list", Json::array()}},
        [&](const Json&, const foundation::Status&) { done = true; });
    walk.expect([&] { return done; }, "a process started");
    Json row = latestProcess(walk);
    // Taken by its handler, so that it can be urged.
    const std::string sid = foundation::jsonMemberTextOr(row, "sid");
    if (!sid.empty()) {
        httplib::Client client = controlClient();
        client.Post("/_control/process/step", Json{{"sid", sid}, {"step", "handle"}}.dump(),
                    "application/json");
    }
    row = latestProcess(walk);
    row["myName"] = "李娜";
    return row;
}

// The newest of the user's open processes, as its list row.
Json latestProcess(Walk& walk) {
    Json row;
    JsonRpcMethods::instance().TDJsonQueryMyShortProListByPageNo(
        "1", "0", [&](const Json& reply, const foundation::Status&) {
            row = foundation::jsonElement(foundation::jsonMemberArray(reply, "sp_info_list"), 0);
            if (row.is_null())
                row = Json::object();
        });
    walk.expect([&] { return !row.is_null(); }, "the process's row");
    return row;
}

// The status screen of the process `row`, pushed on the found tab.
std::shared_ptr<processes::TDShortProStatusViewController> statusOf(Walk& walk, const Json& row) {
    if (!foundPage(walk) || !row.is_object() || row.empty())
        return nullptr;
    auto screen = std::dynamic_pointer_cast<processes::TDShortProStatusViewController>(
        shell::makeShortProStatus(walk.app(), row));
    if (!screen)
        return nullptr;
    walk.push(screen);
    walk.settle();
    return screen;
}

void status(Walk& walk, const Json& row) {
    auto screen = statusOf(walk, row);
    if (!screen)
        return;
    if (auto* actions = screen->shortProIMProcess()) {
        actions->alertShortProAction();
        walk.settle();
        walk.takeAlerts();
        actions->queryEndCaseRateList(foundation::jsonMemberTextOr(row, "sid"),
                                      foundation::jsonMemberTextOr(row, "create_time"));
        walk.settle();
        walk.takeAlerts();
        actions->EndShortProReq("3", "");
        walk.settle();
        walk.takeAlerts();
        actions->RetreatShortProByContent("已自行解决");
        walk.settle();
        walk.takeAlerts();
    }
    auto trail = std::make_shared<processes::TDShortProFlowViewController>(
        walk.app(), processes::ProcessServer::jsonRpc());
    trail->sid = foundation::jsonMemberTextOr(row, "sid");
    walk.push(trail);
    walk.settle();
}

// The process's handler writes in its room: the user's row of the room
// counts the message unread.
void handlerWrites(Walk& walk, const Json& row) {
    static int said = 0;
    const std::string room = foundation::jsonMemberTextOr(row, "im_group_id");
    auto store = IMDBAction::instance();
    if (!walk.expect([&] { return !room.empty() && store; }, "the process's room"))
        return;
    std::string handler = foundation::jsonMemberTextOr(row, "current_handler_id");
    if (handler.empty())
        handler = kExpert;
    // The scene before may have read the room in this second.
    waitForTheNextSecond();
    auto done = AdminApi(stack()).post("/kovara/say",
                                       Json{{"room", room + "@" + stack().mucDomain},
                                            {"nick", handler + "_walk"},
                                            {"body", "请问是哪一台电脑？"},
                                            {"id", "walk-process-" + std::to_string(++said)}});
    EXPECT_TRUE(done.isOk());
    walk.expect(
        [&] { return std::atol(store->GetOneQueListInfoByJID(room).mLook.value_or("0").c_str()) > 0; },
        "the process room's message unread", std::chrono::seconds(20));
}

// The status screen's room button while the room has an unread message:
// the chat opens and the message is reported read (the report bent).
void roomFromStatus(Walk& walk, const Json& row) {
    auto screen = statusOf(walk, row);
    if (!screen)
        return;
    walk.takeAlerts();
    auto* button = screen->detailRightView();
    if (!walk.expect([&] { return button && button->handleTapRightBtnEvent; }, "the room button"))
        return;
    const int reports = sentCount("report_op_action");
    walk.bendFromHere();
    button->handleTapRightBtnEvent();
    walk.expect([&] { return sentCount("report_op_action") > reports; },
                "the room's unread message reported read");
    walk.settle();
}

}  // namespace

void addProcessScenes(std::vector<Scene>& scenes) {
    scenes.push_back({"the process catalogue", 3,
                      {"TDJsonShortProDictionary", "TDJsonUpdateFavStateById"},
                      catalogueLoads,
                      nullptr});
    Scene submit{"a process type's description and a submission", 3,
                 {"TDJsonGetShortProDetailById", "TDJsonCommitShortProByInfo"},
                 submission,
                 nullptr};
    submit.bendsLate = true;
    scenes.push_back(std::move(submit));
    scenes.push_back({"the process lists", 3, {"TDJsonQueryMyShortProListByPageNo"}, processLists,
                      nullptr});
    auto row = std::make_shared<Json>();
    scenes.push_back({"a process's status, actions and trail", 3,
                      {"TDJsonQueryShortProAllInfoBySpId", "TDJsonShortProRemind",
                       "TDJsonQueryEndCaseRateList", "TDJsonEndShortProBySpId",
                       "TDJsonRetreatShortProBySpId", "TDJsonShortProFlowList"},
                      [row](Walk& walk) { status(walk, *row); },
                      nullptr,
                      [row](Walk& walk) { *row = startProcess(walk); }});
    // One process, left open; its handler writes before each run.
    auto open = std::make_shared<Json>();
    Scene room{"a process's room opened from its status screen", 3,
               {"report_op_action"},
               [open](Walk& walk) { roomFromStatus(walk, *open); },
               nullptr,
               [open](Walk& walk) {
                   if (!open->is_object() || open->empty())
                       *open = startProcess(walk);
                   handlerWrites(walk, *open);
               }};
    room.bendsLate = true;
    scenes.push_back(std::move(room));
}

}  // namespace integration::walk
