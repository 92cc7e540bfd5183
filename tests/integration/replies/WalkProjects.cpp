// The project screens behind the project room's buttons: a task received
// from the task list, the month's feedback written and graded, the
// project's detail rated to its end; and a red packet claimed from the
// personal tab; a project message's banner tapped while its room has
// unread messages; the administrator's shard. And the project opened from
// the found page's strip while its room has unread messages, in the
// business shard (an administrator's too).

#include <httplib.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "account/MineRedPacketsViewController.h"
#include "account/MineViewController.h"
#include "app/MySingleton.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "projects/detail/TDItemDetailViewController.h"
#include "projects/feedback/TDFeedbackCell.h"
#include "projects/feedback/TDFeedbackListViewController.h"
#include "projects/tasks/TDTaskDetailViewController.h"
#include "projects/tasks/TDTaskListViewController.h"
#include "net/RpcOperations.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "processes/found/TDFoundViewController.h"
#include "shell/AppDelegate.h"
#include "shell/AppProjectRoom.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/replies/ReplyWalk.h"
#include "tests/integration/replies/WalkTaps.h"

namespace integration::walk {

namespace {

using foundation::Json;

constexpr const char* kProject = "P1";

Json control(const std::string& path, const Json& body) {
    httplib::Client client = controlClient();
    auto reply = client.Post(path, body.dump(), "application/json");
    return reply ? Json::parse(reply->body, nullptr, false) : Json();
}

// A task the project's member gives the signed-in user, for each run.
std::string giveTask(Walk& walk) {
    const Json task = control("/_control/project/task", {{"circle_id", kProject},
                                                         {"creator", kExpert},
                                                         {"receivers", Json::array({kAdmin})},
                                                         {"desc", "安装核心交换机"},
                                                         {"limit_time", "2027-02-01 18:00:00"}});
    const std::string id = foundation::jsonMemberTextOr(task, "task_id");
    walk.expect([&] { return !id.empty(); }, "a task given");
    return id;
}

void backTo(Walk& walk, ui::ViewController& screen) {
    if (auto* nav = screen.navigationController())
        nav->popToViewController(&screen, false);
    walk.settle();
    walk.takeAlerts();
}

void tasks(Walk& walk, projects::TDItemDetailViewController& detail, const std::string& taskId) {
    detail.pushToTaskView();
    auto* list = walk.awaitTop<projects::TDTaskListViewController>("the task list");
    if (!list)
        return;
    walk.settle();
    walk.takeAlerts();
    const int row = rowWhere(list->dataAry(), "TASK_ID", taskId);
    if (row < 0 || !list->listTableView()) {
        walk.expect([] { return false; }, "the task's row");
        return;
    }
    list->didSelectRow(*list->listTableView(), {0, row});
    auto* task = walk.awaitTop<projects::TDTaskDetailViewController>("the task");
    if (!task)
        return;
    walk.settle();
    walk.takeAlerts();
    // "接收" as the sound detail offers it, then the detail read again, both bent.
    walk.bendFromHere();
    if (auto* agree = task->agreeBtn(); agree && !agree->isHidden() && agree->isEnabled()) {
        agree->sendActions(ui::ControlEvent::TouchUpInside);
        walk.settle();
    }
    walk.takeAlerts();
    task->loadDetail();
    walk.settle();
}

// The customer manager grades the first feedback with a score it does not
// have yet (the same score twice is refused before it is sent).
bool grade(Walk& walk, projects::TDFeedbackListViewController& list) {
    using projects::TDFeedbackCell;
    if (list.dataAry().empty())
        return false;
    const bool graded = foundation::jsonMemberTextOr(list.dataAry()[0], "GRADE") == "88";
    list.showMarkView(TDFeedbackCell::kGradeTag);
    list.textFieldDidChange(TDFeedbackCell::kScoreTag, graded ? "87" : "88");
    list.addGradeForFeedback(TDFeedbackCell::kSubmitTag);
    walk.settle();
    walk.takeAlerts();
    return true;
}

void feedback(Walk& walk, projects::TDItemDetailViewController& detail) {
    detail.pushToFeedBackView();
    auto* list = walk.awaitTop<projects::TDFeedbackListViewController>("the month's feedback");
    if (!list)
        return;
    walk.settle();
    walk.takeAlerts();
    using projects::TDFeedbackCell;
    // The list as read on sound replies: graded, written, then the months
    // turned, all bent.
    walk.bendFromHere();
    const bool graded = grade(walk, *list);
    // Written once a month; amended after that.
    if (!list->isShowInput()) {
        for (std::size_t i = 0; i < list->dataAry().size(); ++i)
            if (foundation::jsonMemberTextOr(list->dataAry()[i], "IS_USER") == "1")
                list->amentFeedbackContent(TDFeedbackCell::kAmendTag + static_cast<int>(i));
    }
    if (list->isShowInput()) {
        list->setFeedbackText("完成机房勘察与布线");
        list->submitFeedback();
        walk.settle();
        walk.takeAlerts();
    }
    // The month's first feedback, just written, graded.
    if (!graded)
        grade(walk, *list);
    // The month before, and back.
    list->getTopMonthData();
    walk.settle();
    list->getBottomMonthData();
    walk.settle();
}

// The project's detail as the room's "项目详情" opens it.
projects::TDItemDetailViewController* projectDetail(Walk& walk) {
    walk.tab(3);
    auto screen = shell::projectRoomLinks(walk.app()).makeItemDetail(kProject);
    auto* detail = dynamic_cast<projects::TDItemDetailViewController*>(screen.get());
    walk.push(screen);
    if (detail) {
        walk.settle();
        walk.takeAlerts();
    }
    return detail;
}

// The detail, its task list and back, then the project rated, which asks
// for its end.
void detailAndEnd(Walk& walk) {
    auto* detail = projectDetail(walk);
    if (!detail)
        return;
    detail->pushToTaskView();
    if (walk.awaitTop<projects::TDTaskListViewController>("the task list"))
        walk.settle();
    backTo(walk, *detail);
    detail->commentItem();
    if (auto sheet = detail->ratingSheet()) {
        sheet->clickButton(0);
        walk.settle();
    }
}

// The unread count of each conversation-list row, by its address.
std::map<std::string, long> unreadRows() {
    std::map<std::string, long> rows;
    if (auto store = IMDBAction::instance()) {
        for (const MessageInfo& row : store->getMessageList()) {
            const std::string jid = row.mRoomJID.value_or(row.mPhoneJID.value_or(""));
            rows[jid] = std::atol(row.mLook.value_or("0").c_str());
        }
    }
    return rows;
}

// The project's room, from the operator's project list.
std::string projectRoom() {
    const Json reply = administratorCall("businessService/getProjectList", Json::object());
    const auto rows = reply.is_object() ? reply.find("PROJECTLIST") : reply.end();
    if (rows != reply.end() && rows->is_array())
        for (const Json& row : *rows)
            if (foundation::jsonMemberTextOr(row, "CIRCLE_ID") == kProject)
                return foundation::jsonMemberTextOr(row, "GROUP_ID");
    return {};
}

// A member asks in the project's room, so that it has an unread message;
// the room's conversation-list address.
std::string projectRoomWithUnread(Walk& walk) {
    static int said = 0;
    const std::string room = projectRoom();
    walk.expect([&] { return !room.empty(); }, "the project's room");
    if (room.empty())
        return {};
    const auto before = unreadRows();
    // The scene before may have read the room in this second.
    waitForTheNextSecond();
    auto done = AdminApi(stack()).post("/kovara/say",
                                       Json{{"room", room + "@" + stack().mucDomain},
                                            {"nick", std::string(kExpert) + "_walk"},
                                            {"body", "交换机到货了吗？"},
                                            {"id", "walk-room-" + std::to_string(++said)}});
    EXPECT_TRUE(done.isOk());
    std::string key;
    walk.expect(
        [&] {
            for (const auto& [jid, unread] : unreadRows()) {
                const auto was = before.find(jid);
                if (jid.starts_with(room) && unread > (was == before.end() ? 0 : was->second))
                    key = jid;
            }
            return !key.empty();
        },
        "the project room's row with unread messages", std::chrono::seconds(20));
    return key;
}

// The operator tells the user that a project room was made for their
// opportunity; its banner comes up and the user taps it: the room opens and
// its unread messages are reported read (the report bent).
void projectBanner(Walk& walk, const std::string& room) {
    static int sent = 0;
    const std::string body =
        "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=1006|||subtype=3|||circle_id=" +
        std::string(kProject) + "|||groupid=" + room +
        "|||circle_name=智慧园区|||text=您的商机已建立项目群|||qid=|||sjd_id=B1|||sjd_cr_user=" +
        kAdmin + "|||sjd_curr_status=1";
    ASSERT_TRUE(AdminApi(stack())
                    .send({{"from", stack().jidOf("900")},
                           {"to", stack().jidOf(kAdmin)},
                           {"type", "chat"},
                           {"id", "walk-banner-" + std::to_string(++sent)},
                           {"body", body}})
                    .isOk());
    ui::View* banner = nullptr;
    walk.expect(
        [&] {
            auto* window = walk.delegate().window();
            banner = window ? window->viewWithTag(AppDelegate::kBannerTag) : nullptr;
            return banner != nullptr;
        },
        "the project message's banner", std::chrono::seconds(20));
    if (!banner)
        return;
    const int reports = sentCount("report_op_action");
    walk.bendFromHere();
    ui::testing::tap(*banner);
    walk.expect([&] { return sentCount("report_op_action") > reports; },
                "the room's unread messages reported read");
    walk.settle();
}

// The found page's strip while the project's room has an unread message:
// the project tapped, its room opens and the message is reported read (the
// report bent).
void projectFromFoundPage(Walk& walk) {
    auto* found = foundPage(walk);
    if (!found)
        return;
    found->loadProjectList();
    walk.settle();
    int item = -1;
    const bool unread = walk.expect(
        [&] {
            found->updateItemBadges();
            item = rowWhere(found->itemAry(), "CIRCLE_ID", kProject);
            const Json& project =
                foundation::jsonElement(found->itemAry(), static_cast<std::size_t>(item));
            return std::atol(foundation::jsonMemberTextOr(project, "LOOK", "0").c_str()) > 0;
        },
        "the project's item with its unread count");
    if (!unread)
        return;
    const int reports = sentCount("report_op_action");
    walk.bendFromHere();
    found->pushToItemChatView(processes::kProjectButtonTag + item);
    walk.expect([&] { return sentCount("report_op_action") > reports; },
                "the room's unread messages reported read");
    walk.settle();
}

// A red packet granted by the operator, claimed from the list.
void claim(Walk& walk, const std::string& questionId) {
    auto* nav = walk.tab(4);
    auto* mine =
        nav && !nav->viewControllers().empty()
            ? dynamic_cast<account::MineViewController*>(nav->viewControllers().front().get())
            : nullptr;
    if (!mine)
        return;
    mine->openRedPackets();
    auto* screen = walk.awaitTop<account::MineRedPacketsViewController>("the red packets");
    if (!screen)
        return;
    walk.settle();
    walk.takeAlerts();
    const int row = rowWhere(screen->model().packets(), "QUESTION_ID", questionId);
    if (row < 0) {
        walk.expect([] { return false; }, "the packet's row");
        return;
    }
    walk.bendFromHere();
    screen->didSelectRow(*screen->packetsTableView(), ui::IndexPath{0, row});
    screen->clickedClosedBtnAction();
    walk.settle();
}

}  // namespace

void addProjectScenes(std::vector<Scene>& scenes) {
    auto red = std::make_shared<std::string>();
    // Listed on sound replies; the claim is bent.
    Scene claimed{"a red packet claimed",
                  7,
                  {"TDJsonOpenRedPackets"},
                  [red](Walk& walk) { claim(walk, *red); },
                  nullptr,
                  [red](Walk& walk) {
                      httplib::Client client = controlClient();
                      auto granted = client.Post("/_control/redpacket?mobile=" + std::string(kAdmin) +
                                                     "&money=1.50&type=1",
                                                 "", "application/json");
                      *red = granted ? foundation::jsonMemberTextOr(
                                           Json::parse(granted->body, nullptr, false), "question_id")
                                     : std::string();
                      walk.expect([&] { return !red->empty(); }, "a red packet granted");
                  }};
    claimed.bendsLate = true;
    scenes.push_back(std::move(claimed));
    // The task and the feedback are read on sound replies; what is done
    // with them is bent.
    auto task = std::make_shared<std::string>();
    Scene received{"a project task received", 7, {"TDTaskDetail", "TDHandleTask"},
                   [task](Walk& walk) {
                       if (auto* detail = projectDetail(walk))
                           tasks(walk, *detail, *task);
                   },
                   nullptr,
                   [task](Walk& walk) { *task = giveTask(walk); }};
    received.bendsLate = true;
    scenes.push_back(std::move(received));
    Scene monthly{"the month's feedback written and graded", 7,
                  {"TDFeedbackList", "TDAddFeedBack", "TDaddGrade"},
                  [](Walk& walk) {
                      if (auto* detail = projectDetail(walk))
                          feedback(walk, *detail);
                  },
                  nullptr};
    monthly.bendsLate = true;
    scenes.push_back(std::move(monthly));
    auto room = std::make_shared<std::string>();
    Scene banner{"a project message's banner tapped", 7, {"report_op_action"},
                 [room](Walk& walk) { projectBanner(walk, *room); },
                 nullptr,
                 [room](Walk& walk) { *room = projectRoomWithUnread(walk); }};
    banner.bendsLate = true;
    scenes.push_back(std::move(banner));
    // The business shard's administrator has the project too; the project
    // shard is long enough.
    Scene strip{"a project opened from the found page's strip", 4, {"report_op_action"},
                projectFromFoundPage,
                nullptr,
                [](Walk& walk) { projectRoomWithUnread(walk); }};
    strip.bendsLate = true;
    scenes.push_back(std::move(strip));
    // Last in its shard: its rating ends the project.
    scenes.push_back({"the project's detail, its tasks and its rating", 7,
                      {"TDItemDetail", "TDGetTaskList", "TDEndItem"}, detailAndEnd, nullptr});
}

}  // namespace integration::walk
