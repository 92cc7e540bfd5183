// The task list, the task detail and the business task detail: the buttons
// by role and status, the steps each button sends, the reason panel, the
// reloads, the attachments fetched into the app's folder, and their
// pictures.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/services/DocumentOpener.h"
#include "messaging/business/BusinessFlowMessages.h"
#include "projects/ProjectTexts.h"
#include "projects/tasks/TDNPTaskDetailViewController.h"
#include "projects/tasks/TDTaskDetailViewController.h"
#include "projects/tasks/TDTaskListViewController.h"
#include "projects/testing/ProjectTest.h"

namespace projects {
namespace {

using foundation::Json;

// Runs taskButtons through roles and statuses as a table, then checks the lookups from a button's
// tag to its operation and from an operation to its toast. Someone who is both creator and
// receiver gets the receiver's button in "0" and "1" and the creator's in "2": {true, true, "1"}
// gives 我已完成, while {true, true, "2"} gives 验收 together with the refuse button.
TEST(TaskButtonsTable, EachRoleInEachStatus) {
    struct Case {
        bool creator, receiver;
        const char* status;
        bool shown;
        const char* title;
        int tag;
        bool enabled, refuse;
    } cases[] = {
        {true, true, "0", true, "接收", kReceiveTag, true, false},
        {true, true, "1", true, "我已完成", kReportDoneTag, true, false},
        {true, true, "2", true, "验收", kAcceptTag, true, true},
        {true, true, "3", true, "已完成", 0, false, false},
        {true, false, "0", true, "未接收", 0, false, false},
        {true, false, "1", true, "已接收", 0, false, false},
        {true, false, "2", true, "验收", kAcceptTag, true, true},
        {true, false, "3", true, "已完成", 0, false, false},
        {false, true, "0", true, "接收", kReceiveTag, true, false},
        {false, true, "1", true, "我已完成", kReportDoneTag, true, false},
        {false, true, "2", true, "待验收", 0, false, false},
        {false, true, "3", true, "已完成", 0, false, false},
        {false, false, "0", false, "", 0, false, false},
        {false, false, "2", false, "", 0, false, false},
    };
    for (const auto& c : cases) {
        // The result is checked before it is read. A user with neither role still gets a value,
        // with agreeShown false, so a missing value here would mean that the status itself was not
        // recognised.
        const auto b = taskButtons(c.creator, c.receiver, c.status);
        ASSERT_TRUE(b) << c.status;
        EXPECT_EQ(b->agreeShown, c.shown) << c.creator << c.receiver << c.status;
        EXPECT_EQ(b->agreeTitle, c.title) << c.creator << c.receiver << c.status;
        EXPECT_EQ(b->agreeTag, c.tag) << c.creator << c.receiver << c.status;
        EXPECT_EQ(b->agreeEnabled, c.enabled) << c.creator << c.receiver << c.status;
        EXPECT_EQ(b->refuseShown, c.refuse) << c.creator << c.receiver << c.status;
    }
    // An unknown or empty status gives no value even to someone with both roles, which lets a
    // caller tell it from a known status that merely hides the button.
    EXPECT_FALSE(taskButtons(true, true, "4"));
    EXPECT_FALSE(taskButtons(true, true, ""));
    EXPECT_EQ(taskOperationForTag(kReceiveTag), "1");
    EXPECT_EQ(taskOperationForTag(kReportDoneTag), "2");
    EXPECT_EQ(taskOperationForTag(kAcceptTag), "3");
    // Tag 0 goes with the disabled captions of the table, so it has to map to no operation.
    // kRejectTag maps to none as well: a rejection needs a reason, and goes out as "5" after the
    // reason panel.
    EXPECT_EQ(taskOperationForTag(0), "");
    EXPECT_EQ(taskOperationForTag(kRejectTag), "");
    EXPECT_EQ(taskOperationToast("5"), "驳回成功");
}

// Rows in a fixed order that the tests address by index: 0 and 2 are ordinary tasks (type "1"), 1
// is a business task (type "2") with a stage, handlers and attachment names in place of a
// description and a limit time.
Json taskList() {
    return {{"STATUS", "0"},
            {"TASKLIST",
             Json::array({{{"TASK_ID", "K1"},
                           {"TASK_TYPE", "1"},
                           {"CREATOR_NAME", "张伟"},
                           {"taskRECEIVER", Json::array({{{"PHONE_NO", "13800000002"}, {"RECEIVER_NAME", "王芳"}},
                                                         {{"PHONE_NO", "13800000004"}, {"RECEIVER_NAME", "刘洋"}}})},
                           {"TASK_DESC", "走访园区各部门，整理网络需求"},
                           {"LIMIT_TIME", "2027-01-15 18:00:00"},
                           {"TASK_STATUS", "1"}},
                          {{"TASK_ID", "K2"},
                           {"TASK_TYPE", "2"},
                           {"LIFECIRCLE", "1"},
                           {"FINISH_TIME", "2026-12-01 10:00:00"},
                           {"ALLAUDITOR_NAME", "王芳"},
                           {"ALLATTACHES_NAME", "方案.pdf"}},
                          {{"TASK_ID", "K3"},
                           {"TASK_TYPE", "1"},
                           {"CREATOR_NAME", "张伟"},
                           {"taskRECEIVER", Json::array({{{"PHONE_NO", "13800000002"}, {"RECEIVER_NAME", "王芳"}}})},
                           {"TASK_DESC", "机房勘察"},
                           {"LIMIT_TIME", "2026-12-20 18:00:00"},
                           {"TASK_STATUS", "3"}}})}};
}

// The phone numbers decide the role of the signed-in user. By default CREATE_PHONE equals
// kCreator, the fixture's first user, and the one receiver has kMember's number, so a test picks
// its role with signIn and its buttons with `status`.
Json taskDetail(const char* status, const char* creator = "13800000001",
                const char* desc = "走访园区各部门，整理网络需求") {
    return {{"STATUS", "0"},
            {"TASKDETAILS", Json::array({{{"TASK_ID", "K1"},
                                          {"TASK_DESC", desc},
                                          {"LIMIT_TIME", "2027-01-15 18:00:00"},
                                          {"STAFF_NUM", "1"},
                                          {"TASK_STATUS", status},
                                          {"CREATE_PHONE", creator}}})},
            {"TASKSTAFF", Json::array({{{"PHONE_NO", "13800000002"}, {"RECEIVER_NAME", "王芳"}}})}};
}

class TaskScreensTest : public testing::ProjectTest {
  protected:
    // Returns with the first getTaskDeatails call recorded but unanswered, so a test has to answer
    // it before it looks at buttons or labels.
    std::shared_ptr<TDTaskDetailViewController> openDetail() {
        auto screen = std::make_shared<TDTaskDetailViewController>(context(), "K1", "P1");
        show(screen);
        return screen;
    }
};

// Follows the list from its first request to the detail screens: the waiting prompt stays up until
// the reply, then the type of the selected row decides which controller is pushed.
TEST_F(TaskScreensTest, TheListShowsBothKindsAndOpensTheirDetails) {
    auto list = std::make_shared<TDTaskListViewController>(context(), "P1");
    show(list);
    EXPECT_EQ(list->title(), "任务列表");
    ASSERT_EQ(server->paramsOf("getTaskList").size(), 1u);
    EXPECT_EQ(server->paramsOf("getTaskList")[0], (Json{{"circle_id", "P1"}, {"type", "A"}}));
    EXPECT_EQ(prompts->waiting(), "加载中...");
    ASSERT_TRUE(server->answer("getTaskList", taskList()));
    settle();
    EXPECT_FALSE(prompts->waiting());
    EXPECT_EQ(list->dataAry().size(), 3u);
    EXPECT_EQ(list->heightForRow(*list->listTableView(), {0, 1}), 130);
    // The section has three rows, so index 7 has no task behind it and must give height 0 rather
    // than read past the data.
    EXPECT_EQ(list->heightForRow(*list->listTableView(), {0, 7}), 0);
    EXPECT_TRUE(matches("task_list"));

    list->didSelectRow(*list->listTableView(), {0, 1});
    settle();
    auto* business = dynamic_cast<TDNPTaskDetailViewController*>(nav->topViewController());
    ASSERT_TRUE(business);
    EXPECT_EQ(business->taskId(), "K2");
    EXPECT_EQ(business->itemStatus(), "");
    // Popping brings the list back on top, and the settle after it lets the list appear and send
    // its second request.
    nav->popViewController(false);
    settle();
    EXPECT_EQ(server->paramsOf("getTaskList").size(), 2u);  // fetched again on return
    // The second request is still unanswered here, so this selection works on the rows of the
    // first reply: row 0 is still K1.
    list->didSelectRow(*list->listTableView(), {0, 0});
    settle();
    auto* ordinary = dynamic_cast<TDTaskDetailViewController*>(nav->topViewController());
    ASSERT_TRUE(ordinary);
    EXPECT_EQ(ordinary->taskId(), "K1");
    EXPECT_EQ(ordinary->itemId(), "P1");
    list->didSelectRow(*list->listTableView(), {0, 9});  // beyond the rows: nothing
}

// Three kinds of failure follow one good load: a refusal with the server's own text, a transport
// error, and a reply without a STATUS. The rows are counted after all three, so a single one that
// cleared them would fail the test.
TEST_F(TaskScreensTest, AFailedListKeepsItsRowsAndSaysWhy) {
    auto list = std::make_shared<TDTaskListViewController>(context(), "P1");
    show(list);
    server->answer("getTaskList", taskList());
    list->loadTasks();
    server->answer("getTaskList", {{"STATUS", "2"}, {"desc", "您不是该项目的成员"}});
    list->loadTasks();
    server->answer("getTaskList", Json(), foundation::Status::error("down"));
    list->loadTasks();
    server->answer("getTaskList", Json::object());
    EXPECT_EQ(list->dataAry().size(), 3u);
    // The order matches the replies: the server's `desc` is shown as it came, the transport error
    // becomes kConnectFailed, and the empty object becomes kServerBusy.
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{"您不是该项目的成员", kConnectFailed, kServerBusy}));
    EXPECT_EQ(prompts->alerts()[0].title, "温馨提示");
    list->loadTasks();
    // STATUS "0" makes the difference from the empty object above: a success without TASKLIST
    // means no tasks and clears the rows, whereas a reply without STATUS keeps them.
    server->answer("getTaskList", {{"STATUS", "0"}});  // no tasks: an empty list, no alert
    EXPECT_TRUE(list->dataAry().empty());
    EXPECT_EQ(prompts->alerts().size(), 3u);
}

// Takes the creator through a rejection and then an acceptance. The rejection goes through the
// reason panel and is sent only on confirmation; the acceptance is sent straight from its button.
TEST_F(TaskScreensTest, TheCreatorAcceptsOrRejectsWithAReason) {
    auto detail = openDetail();
    EXPECT_EQ(detail->title(), "任务详情");
    // Status "2" is the one in which the creator has both buttons, so the whole test stays in it.
    ASSERT_TRUE(server->answer("getTaskDeatails", taskDetail("2")));
    settle();
    EXPECT_FALSE(detail->agreeBtn()->isHidden());
    EXPECT_EQ(detail->agreeBtn()->currentTitle(), "验收");
    EXPECT_FALSE(detail->refuseBtn()->isHidden());
    EXPECT_EQ(detail->statusLabel()->text(), "未完成");
    EXPECT_EQ(detail->numPersonlabel()->text(), "1人");
    EXPECT_TRUE(matches("task_detail_creator"));

    detail->refuseBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    // The panel slides in, so its frame is read only after the clock has moved on; y is 0 when it
    // covers its host.
    settle();
    ASSERT_NE(detail->inputView(), nullptr);
    EXPECT_EQ(detail->inputView()->frame().origin.y, 0);
    EXPECT_EQ(detail->inputView()->titleLab()->text(), "请输入驳回理由");
    detail->inputView()->sureClickDown();  // empty: refused here, nothing sent
    EXPECT_EQ(prompts->hints(), std::vector<std::string>{"请输入驳回理由"});
    EXPECT_TRUE(server->paramsOf("operateTask").empty());
    // The text view gets the focus first, as it would from a tap, so that insertText takes the
    // path of real typing and the panel can hide its status label.
    ASSERT_TRUE(detail->inputView()->contentTextView()->becomeFirstResponder());
    detail->inputView()->contentTextView()->insertText("数据不全");
    EXPECT_TRUE(detail->inputView()->statusLabel()->isHidden());
    EXPECT_TRUE(matches("task_detail_reason"));
    detail->inputView()->sureClickDown();
    settle();
    ASSERT_EQ(server->paramsOf("operateTask").size(), 1u);
    EXPECT_EQ(server->paramsOf("operateTask")[0],
              (Json{{"task_id", "K1"}, {"pro_circle_id", "P1"}, {"oper_type", "5"}, {"reason", "数据不全"}}));
    // A y above 0 means that the panel has slid back down. This is checked before the server
    // answers, so closing does not depend on the outcome.
    EXPECT_GT(detail->inputView()->frame().origin.y, 0);
    server->answer("operateTask", {{"STATUS", "0"}});
    EXPECT_EQ(prompts->hints().back(), "驳回成功");
    EXPECT_EQ(server->paramsOf("getTaskDeatails").size(), 2u);  // reloaded

    // The fake keeps no task state, so the reload is answered with "2" again to keep the accept
    // button for the second half.
    server->answer("getTaskDeatails", taskDetail("2"));
    detail->agreeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    // paramsOf keeps answered calls too, so index 0 is still the rejection and index 1 is this
    // acceptance. The `reason` key must be absent, not merely empty.
    EXPECT_EQ(server->paramsOf("operateTask")[1]["oper_type"], "3");
    EXPECT_FALSE(server->paramsOf("operateTask")[1].contains("reason"));
    server->answer("operateTask", {{"STATUS", "2"}, {"desc", "当前任务状态下不能进行此操作"}});
    EXPECT_EQ(alertTexts().back(), "当前任务状态下不能进行此操作");
    EXPECT_EQ(detail->agreeBtn()->currentTitle(), "验收");  // a failure leaves the buttons
}

// Plays the receiver's steps in order. Each successful operation makes the screen fetch the task
// again, and the test supplies the next status in that reply: "0" to "1" to "2".
TEST_F(TaskScreensTest, AReceiverReceivesThenReportsDone) {
    // kMember's number is in TASKSTAFF and differs from CREATE_PHONE, which makes this user a
    // receiver only.
    signIn(testing::kMember);
    auto detail = openDetail();
    server->answer("getTaskDeatails", taskDetail("0"));
    EXPECT_EQ(detail->agreeBtn()->currentTitle(), "接收");
    EXPECT_TRUE(detail->refuseBtn()->isHidden());
    detail->agreeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    server->answer("operateTask", {{"STATUS", "0"}});
    EXPECT_EQ(prompts->hints().back(), "接收成功");
    server->answer("getTaskDeatails", taskDetail("1"));
    EXPECT_EQ(detail->agreeBtn()->currentTitle(), "我已完成");
    EXPECT_TRUE(matches("task_detail_receiver"));
    detail->agreeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(server->paramsOf("operateTask")[1]["oper_type"], "2");
    server->answer("operateTask", {{"STATUS", "0"}});
    server->answer("getTaskDeatails", taskDetail("2"));
    // In status "2" the receiver waits for the creator, so the same button turns into a disabled
    // caption.
    EXPECT_EQ(detail->agreeBtn()->currentTitle(), "待验收");
    EXPECT_FALSE(detail->agreeBtn()->isEnabled());
    detail->agreeBtn()->sendActions(ui::ControlEvent::TouchUpInside);  // a disabled step sends nothing
    EXPECT_EQ(server->paramsOf("operateTask").size(), 2u);
    server->answer("getTaskDeatails", taskDetail("7"));  // unknown status: buttons as they were
    EXPECT_EQ(detail->agreeBtn()->currentTitle(), "待验收");
}

TEST_F(TaskScreensTest, NeitherRoleSeesNoButtonAndNoticesReload) {
    // This number is neither the creator's nor the receiver's in the taskDetail fixture, so both
    // buttons stay hidden although status "1" is known.
    signIn("13800000003");
    auto detail = openDetail();
    server->answer("getTaskDeatails", taskDetail("1"));
    EXPECT_TRUE(detail->agreeBtn()->isHidden());
    EXPECT_TRUE(detail->refuseBtn()->isHidden());
    // Varies just the circle and the subtype, since those two decide whether the screen reloads;
    // `state` is the same in all three notices.
    auto notice = [this](const char* circle, const char* subtype) {
        center.post(messaging::business::kApplyForToEndItem, nullptr,
                    Json{{"circleId", circle}, {"state", "10"}, {"sybtype", subtype}});
        settle();
    };
    // Each of these two notices is wrong in one respect: the first has the right circle but
    // subtype "5", the second has subtype "2" but another circle. The count stays at the one fetch
    // made on opening.
    notice("P1", "5");
    notice("P2", "2");
    EXPECT_EQ(server->paramsOf("getTaskDeatails").size(), 1u);
    // Circle and subtype both match now, so exactly one more fetch is expected.
    notice("P1", "2");
    EXPECT_EQ(server->paramsOf("getTaskDeatails").size(), 2u);
}

TEST_F(TaskScreensTest, ALongDescriptionGrowsItsBlock) {
    auto detail = openDetail();
    // 400 wide letters cannot fit on one line of a 320-point screen, so the label has to wrap.
    const std::string text(400, 'W');
    server->answer("getTaskDeatails", taskDetail("1", "13800000001", text.c_str()));
    // Measured with the font, width and measurer in force for the screen, so the expected height
    // follows the installed fonts and is not a fixed number.
    const double h = ui::TextMeasurer::current().size(text, ui::Font::system(16), detail->descLabel()->frame().width()).height;
    // Guards the test itself: with a text of 40 or less the checks below could pass without any
    // growth.
    ASSERT_GT(h, 40);
    EXPECT_EQ(detail->descLabel()->frame().height(), h);
    // The block keeps 80 besides the text, so a text 200 high would need a block of 280.
    EXPECT_EQ(detail->bottomView()->frame().height(), h + 80);
    EXPECT_GE(detail->mainScrollView()->contentSize().height, detail->infoView()->frame().maxY());
}

// Only the attachments vary; the two staff entries and STAFF_NUM "2" give the "2人" that the test
// expects.
Json businessDetail(const Json& attaches) {
    return {{"STATUS", "0"},
            {"TASKDETAILS", Json::array({{{"TASK_ID", "K2"},
                                          {"FINISH_TIME", "2026-12-01 10:00:00"},
                                          {"STAFF_NUM", "2"},
                                          {"ATTACHES", attaches}}})},
            {"TASKSTAFF", Json::array({{{"PHONE_NO", "13800000002"}, {"RECEIVER_NAME", "王芳"}},
                                       {{"PHONE_NO", "13800000004"}, {"RECEIVER_NAME", "刘洋"}}})}};
}

// Stage "3" must show as 发货. The three attachments differ in address and name: an ordinary web
// address, a bare server path, and a name containing "../".
TEST_F(TaskScreensTest, TheBusinessTaskShowsItsStageHandlersAndAttachments) {
    auto screen = std::make_shared<TDNPTaskDetailViewController>(context(), "K2", "3");
    show(screen);
    const Json files = Json::array({{{"attache_name", "报价单.pdf"}, {"attache_address", "http://127.0.0.1:1/f/1"}},
                                    {{"attache_name", "合同.docx"}, {"attache_address", "/etc/passwd"}},
                                    {{"attache_name", "../x"}, {"attache_address", "http://127.0.0.1:1/f/3"}}});
    ASSERT_TRUE(server->answer("getTaskDeatails", businessDetail(files)));
    settle();
    EXPECT_EQ(screen->statusLabel()->text(), "发货");
    EXPECT_EQ(screen->numberLabel()->text(), "2人");
    // Three attachments give 120, which is 40 for each.
    EXPECT_EQ(screen->fileView()->frame().height(), 120);
    EXPECT_EQ(screen->fileAry().size(), 3u);
    EXPECT_TRUE(matches("business_task_detail"));

    auto opener = std::make_shared<RecordingDocumentOpener>();
    // The opener is replaced before the first tap, so that what would be shown to the user is
    // recorded instead.
    app().setDocumentOpener(opener);
    // A server path is never opened as a local file.
    screen->openFileWithUrl(TDNPTaskDetailViewController::kFileTagOffset + 1);
    EXPECT_TRUE(opener->opened().empty());
    EXPECT_EQ(alertTexts().back(), "附件地址不正确，无法打开");
    // A name that would climb out of the folder stays in it.
    const auto climbing = screen->localFileFor(2);
    ASSERT_TRUE(climbing);
    EXPECT_EQ(std::filesystem::path(*climbing).parent_path(), std::filesystem::path(app().getFileInfoPath()));
    // The name is built from the task id, the attachment's index and its own name with the slash
    // replaced: K2, 2 and "../x" give "task_K2_2_.._x". The index keeps two attachments of the
    // same name apart.
    EXPECT_EQ(std::filesystem::path(*climbing).filename(), "task_K2_2_.._x");
    const auto first = screen->localFileFor(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::filesystem::path(*first).parent_path(), std::filesystem::path(app().getFileInfoPath()));
    // Fetched before: offered at once.
    std::filesystem::create_directories(std::filesystem::path(*first).parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the screen looks for it.
    std::ofstream(*first) << "pdf";
    screen->openFileWithUrl(TDNPTaskDetailViewController::kFileTagOffset + 0);
    EXPECT_EQ(opener->opened(), std::vector<std::string>{*first});
    screen->openFileWithUrl(TDNPTaskDetailViewController::kFileTagOffset + 3);  // beyond: nothing
    // Tags count from kFileTagOffset, so with three files the valid ones are offset + 0 to offset
    // + 2. One below and one above must both be ignored, which leaves the single earlier opening.
    screen->openFileWithUrl(TDNPTaskDetailViewController::kFileTagOffset - 1);
    EXPECT_EQ(opener->opened().size(), 1u);
}

// Tries "0", "8" and an empty stage, each on a fresh screen with its own request to answer.
// Without attachments the file block still keeps the height of one row.
TEST_F(TaskScreensTest, AStageOutsideTheSevenKeepsTheCaption) {
    for (const char* stage : {"0", "8", ""}) {
        auto screen = std::make_shared<TDNPTaskDetailViewController>(context(), "K2", stage);
        show(screen);
        server->answer("getTaskDeatails", businessDetail(Json::array()));
        EXPECT_EQ(screen->statusLabel()->text(), "项目阶段") << stage;
        EXPECT_EQ(screen->fileView()->frame().height(), TDNPTaskDetailViewController::kFileRowHeight);
    }
}

}  // namespace
}  // namespace projects
