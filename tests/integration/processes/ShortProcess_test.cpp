// A short process in the whole app on the stack: 李娜 (13800000003, out of
// business mode) opens the catalogue from the found tab, reads the type's
// description the first time, submits a process with a picture through the
// ask screen, and follows it on its status screen and in its room while the
// stack's step route plays 刘洋 (13800000004), the type's handler: handled,
// urged, applied done, closed with a rating, the trail read; the lists hold
// it as closed. A second process is withdrawn from its status screen; a
// refused submission keeps the form.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/MySingleton.h"
#include "chat/screen/IMInfoViewController.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "processes/actions/ShortProChatActions.h"
#include "processes/actions/TDShortProFlowViewController.h"
#include "processes/actions/TDShortProIMProcess.h"
#include "processes/catalogue/TDCreateShortProViewController.h"
#include "processes/found/TDFoundViewController.h"
#include "processes/status/TDShortProStatusViewController.h"
#include "questions/ask/TDAskQuestionViewController.h"
#include "shell/AppAskSubmitter.h"
#include "shell/AppDelegate.h"
#include "shell/AppProcessScreens.h"
#include "shell/VeskoMain.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using foundation::Json;

const std::string kSubmitter = "13800000003";
constexpr int kFoundTab = 3;

Json step(const std::string& sid, const std::string& name, const std::string& text = "") {
    Json body = {{"sid", sid}, {"step", name}, {"text", text}};
    http::HttpClient client;
    auto reply = client.perform(
        withControlSecret(http::Request::post(stack().httpBase + "_control/process/step",
                                              http::Body::bytes(body.dump()), "application/json")));
    if (!reply.isOk() || !reply->isSuccess())
        return Json();
    return Json::parse(reply->body, nullptr, false);
}

Json myProcesses(const std::string& tag) {
    Json rows;
    JsonRpcMethods::instance().TDJsonQueryMyShortProListByPageNo(
        "1", tag, [&](const Json& reply, const foundation::Status&) {
            rows = foundation::jsonMemberArray(reply, "sp_info_list");
        });
    waitUntil([&] { return !rows.is_null(); });
    return rows;
}

class ShortProcessOnStack : public ::testing::Test {
  protected:
    bool hinted(const std::string& text) {
        for (const auto& hint : prompts->hints())
            if (hint == text)
                return true;
        return false;
    }
    std::string lastAlert() {
        const auto alerts = prompts->alerts();
        return alerts.empty() ? "" : alerts.back().message;
    }
    template <typename T>
    T* top(ui::NavigationController* nav) {
        return nav ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
    }

    std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
};

TEST_F(ShortProcessOnStack, AProcessFromTheCatalogueToItsClosing) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    if (!step("no-such-process", "handle").is_object())
        GTEST_SKIP() << "the stack has no process step route";
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), kSubmitter);
    ASSERT_TRUE(delegate);
    struct Quit {
        AppDelegate& app;
        ~Quit() { shell::quitApp(app, MySingleton::instance()); }
    } quit{*delegate};
    MySingleton& app = MySingleton::instance();
    app.setUserPrompts(prompts);
    auto actions = processes::installShortProChatActions({&app, nullptr, ""});

    // Out of business mode: the found page offers the process list.
    ASSERT_TRUE(waitUntil([&] { return app.isCustomerCity() == "1" && app.isAddBusiness() == "0"; }));
    delegate->setSelectedBar(kFoundTab);
    auto* foundNav = dynamic_cast<ui::NavigationController*>(delegate->getTabbarViewControllers().at(kFoundTab).get());
    auto* found = top<processes::TDFoundViewController>(foundNav);
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !found->tables().more.empty(); }));
    EXPECT_EQ(found->tables().more[0].titlename, "流程");
    EXPECT_EQ(found->tables().top[2].titlename, "短流程");

    // The catalogue: IT服务 > 终端与网络 > 电脑报修, described the first time.
    found->didClickedViewAtRow(0, 2);
    auto* presented = dynamic_cast<ui::NavigationController*>(delegate->MainTabBarController()->presentedViewController());
    ASSERT_NE(presented, nullptr);
    auto* catalogue = top<processes::TDCreateShortProViewController>(presented);
    ASSERT_NE(catalogue, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !catalogue->nodeList().empty(); }));
    auto rowNamed = [&](const std::string& name) {
        const auto& rows = catalogue->nodeList();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->nodeName == name)
                return static_cast<int>(i);
        return -1;
    };
    catalogue->selectRow(false, rowNamed("IT服务"));
    catalogue->selectRow(false, rowNamed("终端与网络"));
    catalogue->selectRow(false, rowNamed("电脑报修"));
    processes::TDShortProCellLogoImageDetailController* description = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        description = top<processes::TDShortProCellLogoImageDetailController>(presented);
        return description && !description->textView()->text().empty();
    }));
    EXPECT_NE(description->textView()->text().find("IT支持"), std::string::npos);
    description->rightBtnAction();
    questions::TDAskQuestionViewController* ask = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ask = top<questions::TDAskQuestionViewController>(presented)); }));
    EXPECT_EQ(ask->title(), "电脑报修");

    // Submitted with a text and a picture: the form closes on the found tab.
    ask->textView()->setText("电脑蓝屏，重启后仍然出现");
    photos::ImagePickerInfo picture;
    picture.UIImagePickerControllerOriginalImage = media::Image(media::Bitmap(40, 30, 0xFF2E9E5Bu));
    ask->askQueImageCell()->didTakeMedia(0, "image", &picture);
    ask->publishQuestion();
    ASSERT_TRUE(waitUntil([&] { return delegate->MainTabBarController()->presentedViewController() == nullptr; }))
        << lastAlert();
    Json open = myProcesses("0");
    ASSERT_EQ(open.size(), 1u);
    const Json record = open[0];
    const std::string sid = foundation::jsonMemberTextOr(record, "sid", "");
    const std::string room = foundation::jsonMemberTextOr(record, "im_group_id", "");
    EXPECT_EQ(room.rfind("dorva_0_" + kSubmitter + "_", 0), 0u);
    // The server made the room for the submitter and said so: the app joins
    // it, so what the submitter writes there reaches the operator's side.
    ASSERT_TRUE(waitUntil([&] {
        const auto occupants =
            AdminApi(stack()).occupants(stack().roomJidOf(room)).value_or(std::vector<std::string>{});
        return std::find(occupants.begin(), occupants.end(), stack().jidOf(kSubmitter)) != occupants.end();
    })) << "the submitter never joined " << room;
    // The room is the submitter's own: its unread first notice counts on the
    // process entry, and the recount a restart makes finds the found tab's
    // badge as it stands.
    ASSERT_TRUE(waitUntil([&] {
        return IMDBAction::instance()->getShortProMsgTotalLookValues() > 0 &&
               delegate->shortProcessBadgeNum() > 0;
    })) << "the process entry never counted " << room;
    const std::int64_t badge = delegate->shortProcessBadgeNum();
    delegate->changeBadgeMode("initial", 0, std::nullopt);
    EXPECT_EQ(delegate->shortProcessBadgeNum(), badge);

    // Its status screen, pushed on the found tab as the list does.
    Json row = record;
    row["myName"] = "李娜";
    auto status = std::dynamic_pointer_cast<processes::TDShortProStatusViewController>(
        shell::makeShortProStatus(app, row));
    foundNav->pushViewController(status, false);
    ASSERT_TRUE(waitUntil([&] { return status->statusLabel()->text() == "待处理"; }));
    EXPECT_EQ(foundation::jsonMemberArray(status->resResultInfo(), "camera_list").size(), 1u);

    // Handled: a notice in the room reloads the status screen.
    ASSERT_EQ(step(sid, "handle").value("sp_status", ""), "1");
    ASSERT_TRUE(waitUntil([&] { return status->statusLabel()->text() == "处理中"; }))
        << status->statusLabel()->text();

    // The room: urge, then the handler applies done and the chat closes it.
    status->pushToIMInfoVC();
    IMInfoViewController* chat = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chat = top<IMInfoViewController>(foundNav)); }));
    EXPECT_EQ(chat->queState, "1");
    chat->onClickMakeSip();
    ASSERT_TRUE(waitUntil([&] { return hinted("催单成功"); })) << lastAlert();
    ASSERT_EQ(step(sid, "apply_done", "已更换内存条").value("sp_status", ""), "2");
    ASSERT_TRUE(waitUntil([&] { return chat->queState == "2"; })) << chat->queState;
    chat->onClickSendFile();
    ASSERT_TRUE(waitUntil([&] { return actions->current() && actions->current()->currentSheet(); }));
    actions->current()->currentSheet()->clickButton(2);  // 满意
    ASSERT_TRUE(waitUntil([&] { return hinted("结案成功"); })) << lastAlert();
    EXPECT_TRUE(chat->core().inputOff());

    // The trail.
    chat->gotoFlow();
    processes::TDShortProFlowViewController* trail = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        trail = top<processes::TDShortProFlowViewController>(foundNav);
        return trail && trail->flowList().size() >= 4;
    }));
    // Newest first, the current step on top.
    EXPECT_EQ(trail->flowList().front().step.statusLabel, "李娜结案");
    EXPECT_EQ(trail->flowList().back().step.statusLabel, "李娜创建");
    trail->backAction();
    ASSERT_TRUE(waitUntil([&] { return top<processes::TDShortProFlowViewController>(foundNav) == nullptr; }));
    foundNav->popToViewController(status.get(), false);
    ASSERT_TRUE(waitUntil([&] { return status->statusLabel()->text() == "已结案"; }));
    EXPECT_FALSE(status->changeStatusBtn()->isEnabled());
    EXPECT_EQ(foundation::jsonMemberTextOr(myProcesses("1")[0], "sid", ""), sid);

    // A second process, withdrawn from its status screen.
    foundNav->popToRootViewController(false);
    Json second;
    JsonRpcMethods::instance().TDJsonCommitShortProByInfo(
        {{"sp_id", "SP02"}, {"sp_note", "网络时断时续"}, {"need_done_date", "2026-12-31"},
         {"camera_list", Json::array()}, {"scancode_list", Json::array()}},
        [&](const Json& reply, const foundation::Status&) { second = reply; });
    ASSERT_TRUE(waitUntil([&] { return !second.is_null(); }));
    Json secondRow = myProcesses("0").at(0);
    auto withdrawn = std::dynamic_pointer_cast<processes::TDShortProStatusViewController>(
        shell::makeShortProStatus(app, secondRow));
    foundNav->pushViewController(withdrawn, false);
    ASSERT_TRUE(waitUntil([&] { return withdrawn->changeStatusBtn()->tag() == 1; }));
    withdrawn->changeStatusBtnAction();
    auto question = withdrawn->withdrawalSheet();
    ASSERT_TRUE(question);
    question->clickButton(0);  // 撤单
    ASSERT_TRUE(waitUntil([&] { return withdrawn->statusLabel()->text() == "已撤单"; })) << lastAlert();
    EXPECT_TRUE(myProcesses("0").empty());
    foundNav->popToRootViewController(false);

    // A refused submission keeps the form and its text.
    questions::AskQuestionContext context;
    context.submitter = shell::makeAskSubmitter(app);
    context.comeFrom = questions::kShortProComeFrom;
    context.shortProInfo = {{"node_id", "NOPE"}, {"node_name", "已下线的流程"}};
    auto refused = std::make_shared<questions::TDAskQuestionViewController>(context);
    delegate->MainTabBarController()->presentViewController(std::make_shared<ui::NavigationController>(refused),
                                                            false);
    ASSERT_TRUE(waitUntil([&] {
        return refused->appearance() == ui::ViewController::Appearance::Appeared && refused->textView();
    }));
    refused->textView()->setText("还能提交吗");
    refused->publishQuestion();
    ASSERT_TRUE(waitUntil([&] { return lastAlert() == "流程不存在"; })) << lastAlert();
    EXPECT_EQ(refused->textView()->text(), "还能提交吗");
    EXPECT_NE(delegate->MainTabBarController()->presentedViewController(), nullptr);
    refused->backAction();
}

}  // namespace
}  // namespace integration
