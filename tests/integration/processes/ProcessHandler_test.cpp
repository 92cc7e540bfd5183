// A short process seen from its handler's window on the stack: 李娜
// (13800000003) raises 电脑报修, which 刘洋 (13800000004) handles from the
// operator's side (the stack's step route). The room is the submitter's: 刘洋's
// app is not in it and shows nothing of it, no badge on the found tab, no
// count on its process entry and no row, while he is signed in and after he
// starts the app again; the badge and its recount agree.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "app/RoomIdPrefixes.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/TabBarController.h"
#include "shell/AppDelegate.h"
#include "shell/VeskoMain.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/BusinessToken.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StartAgain.h"

namespace integration {
namespace {

using foundation::Json;

const std::string kSubmitter = "13800000003";  // 李娜
const std::string kHandler = "13800000004";    // 刘洋, handles 电脑报修
constexpr int kFoundTab = 3;

Json postJson(const std::string& path, const Json& body) {
    http::HttpClient client;
    auto reply = client.perform(withControlSecret(http::Request::post(
        stack().httpBase + path, http::Body::bytes(body.dump()), "application/json")));
    if (!reply.isOk())
        return Json::object();
    Json parsed = Json::parse(reply->body, nullptr, false);
    return parsed.is_object() ? parsed : Json::object();
}

// A business call as `phone`, with a fresh token.
Json rest(const std::string& serviceAndMethod, Json body, const std::string& phone) {
    Json reply = businessCall(serviceAndMethod, std::move(body), phone);
    return reply.is_object() ? reply : Json::object();
}

Json step(const std::string& sid, const std::string& name, const std::string& text = "") {
    return postJson("_control/process/step", {{"sid", sid}, {"step", name}, {"text", text}});
}

// What the handler's app shows of process rooms: the found tab's counter
// and badge, the share of that counter that is not the process rooms'
// (projects, business items, invitations), the process entry's count and
// whether the store holds the room at all.
struct Shown {
    std::int64_t tabCounter = -1;
    std::string tabBadge;
    std::int64_t otherItems = -1;
    std::int64_t entryCount = -1;
    bool roomStored = true;
};

Shown shownOf(AppDelegate& delegate, const std::string& room) {
    Shown shown;
    shown.tabCounter = delegate.shortProcessBadgeNum();
    auto tabs = delegate.getTabbarViewControllers();
    if (tabs.size() > kFoundTab && tabs[kFoundTab])
        shown.tabBadge = tabs[kFoundTab]->tabBarItem().badgeValue();
    auto store = IMDBAction::instance();
    shown.otherItems = store->getAllICTMessageLookValues() + store->getAllBusinessItemLookValues() +
                       store->get900ChatTotalLookValues(std::string(kInviteMessagePreStr), std::string("3"));
    shown.entryCount = store->getShortProMsgTotalLookValues();
    shown.roomStored = store->GetOneQueListInfoByJID(room).mMode.value_or("") == "room";
    return shown;
}

TEST(ProcessHandlerOnStack, TheHandlersWindowShowsNothingOfTheSubmittersRoomBeforeOrAfterARestart) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), kHandler);
    ASSERT_TRUE(delegate);

    const Json submitted = rest("spservice/addSpInfo",
                                {{"sp_id", "SP01"},
                                 {"sp_note", "电脑蓝屏，重启后仍然出现"},
                                 {"need_done_date", "2026-12-31"},
                                 {"camera_list", Json::array()},
                                 {"scancode_list", Json::array()}},
                                kSubmitter);
    ASSERT_EQ(submitted.value("status", ""), "0") << submitted.dump();
    const std::string sid = submitted.value("sid", "");
    const std::string room = submitted.value("im_group_id", "");
    const Json detail = rest("spservice/querySpInfo", {{"sid", sid}}, kSubmitter);
    ASSERT_EQ(detail.value("current_handler_id", ""), kHandler) << detail.dump();

    // Handled and applied done: every step is said in the room.
    ASSERT_EQ(step(sid, "handle").value("sp_status", ""), "1");
    ASSERT_EQ(step(sid, "apply_done", "已更换内存条").value("sp_status", ""), "2");
    // The submitter writes to the handler after the steps: once that has
    // arrived, whatever the room sent him would have too.
    ASSERT_TRUE(AdminApi(stack())
                    .send({{"from", stack().jidOf(kSubmitter)},
                           {"to", stack().jidOf(kHandler)},
                           {"type", "chat"},
                           {"id", "process-handler-barrier"},
                           {"body", "电脑的事麻烦你了"}})
                    .isOk());
    auto store = IMDBAction::instance();
    ASSERT_TRUE(waitUntil([&] {
        return store->GetOneMessageInfoByID("process-handler-barrier").mMessageID.has_value();
    })) << "the submitter's chat never reached the handler";
    // Nor does anything of the room come a while later (a member's app
    // would join it and be given the room's history then).
    EXPECT_FALSE(waitUntil(
        [&] {
            const Shown now = shownOf(*delegate, room);
            return now.roomStored || now.tabCounter != now.otherItems;
        },
        std::chrono::seconds(8)))
        << "the handler's app took the submitter's room";

    const Shown live = shownOf(*delegate, room);
    EXPECT_EQ(live.tabCounter, live.otherItems);
    EXPECT_EQ(live.tabBadge,
              live.tabCounter <= 0 ? std::string() : AppDelegate::getBadgeNumStr(live.tabCounter));
    EXPECT_EQ(live.entryCount, 0);
    EXPECT_FALSE(live.roomStored) << room;
    const auto occupants = AdminApi(stack()).occupants(stack().roomJidOf(room));
    ASSERT_TRUE(occupants);
    EXPECT_EQ(std::count(occupants->begin(), occupants->end(), stack().jidOf(kHandler)), 0);

    // Started again: the recount finds what the badge showed.
    delegate = startAgain(std::move(delegate));
    ASSERT_TRUE(delegate) << "the app did not come back to its tab bar";
    foundation::RunLoop::main().runUntilIdle();
    const Shown again = shownOf(*delegate, room);
    EXPECT_EQ(again.tabCounter, live.tabCounter);
    EXPECT_EQ(again.tabBadge, live.tabBadge);
    EXPECT_EQ(again.entryCount, live.entryCount);
    EXPECT_FALSE(again.roomStored);
    shell::quitApp(*delegate, MySingleton::instance());
}

}  // namespace
}  // namespace integration
