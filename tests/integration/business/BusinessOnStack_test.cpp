// Business opportunities on the stack: 张伟 (13800000001) raises one in the
// new form; the business list shows it open with its two rooms; 王芳
// (13800000002), the business administrator, answers in the service desk
// from her phone; the control route plays her taking it on and applying to
// finish; the raiser's chat rates it and the list moves it to the closed
// page; the flow track reads the steps. A first-service opportunity is shown
// read-only with its rooms. The leader 张伟 reviews two invitations of
// 李娜 (13800000003): the one accepted puts her in the circle's room, the one
// refused does not.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "business/BusinessServer.h"
#include "business/actions/BusinessChatActions.h"
#include "business/forms/TDAddBusinessViewController.h"
#include "business/forms/TDNPBusinessViewController.h"
#include "business/invite/TDInviteCell.h"
#include "business/invite/TDInviteViewController.h"
#include "business/list/TDBusinessListViewController.h"
#include "business/track/TDBusHistoryViewController.h"
#include "processes/status/TDShortProStatusViewController.h"
#include "home/TDSearchViewController.h"
#include "messaging/rooms/RoomOperations.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/system/testing/ThemeRig.h"
#include "messaging/testing/EngineRig.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"
#include "tests/integration/ClockPump.h"
#include "tests/integration/EngineOnStack.h"
#include "tests/integration/ServerClientOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/Waits.h"

namespace integration {
namespace {

using foundation::Json;

// The same number signs in both the fixture's app client and a separate Phone in the tests, so the
// server sees the raiser as one user with a client for the screens and an engine for the chat.
constexpr const char* kRaiser = "13800000001";
constexpr const char* kAdministrator = "13800000002";
constexpr const char* kInvitee = "13800000003";

// Posts the body as JSON to one of the stack's business control routes and hands back the parsed
// reply. A failed request or a non-success status gives a null value; a body that does not parse
// gives a discarded value, since exceptions are switched off in the parse call.
Json control(const std::string& route, const Json& body) {
    http::HttpClient client;
    auto reply = client.perform(
        withControlSecret(http::Request::post(stack().httpBase + "_control/business/" + route,
                                              http::Body::bytes(body.dump()), "application/json")));
    if (!reply.isOk() || !reply->isSuccess())
        return Json();
    return Json::parse(reply->body, nullptr, false);
}

// Moves an opportunity along on the server without the administrator's screens. The reply carries
// "status", "0" when the step was taken, and "business_status", the state the opportunity is in
// afterwards.
Json businessStep(const std::string& id, const std::string& name) {
    return control("step", {{"business_id", id}, {"step", name}});
}

// A phone: an engine with the app's extensions, signed in on the stack.
struct Phone {
    // The order of these members matters: they are initialised from top to bottom, so services
    // must stand before the extensions built on them, and user and extensions before the rig that
    // takes both.
    std::string user;
    std::shared_ptr<messaging::system::testing::FakeSystemServices> services =
        std::make_shared<messaging::system::testing::FakeSystemServices>();
    std::shared_ptr<messaging::AppEngineExtensions> extensions =
        messaging::system::testing::makeExtensions(services);
    messaging::testing::EngineRig rig{user, extensions};

    // Fills in the sign-in details and no more is waited for here; signIn() has to succeed before
    // a test joins rooms or calls say().
    explicit Phone(std::string mobile) : user(std::move(mobile)) {
        signInOnStack(rig.services(), user);
        rig.services().password = "123456";
    }
    // Disconnects in the destructor body, while the rig and the extensions it was built with still
    // exist; the members go after it.
    ~Phone() { rig.engine().disconnectXMPP(); }
    // Starts the connection and polls the engine until it reports connected. False means the wait
    // ran out, so callers assert on it before using the phone.
    bool signIn() {
        rig.engine().xmppInit();
        return waitUntil([&] { return rig.engine().isXmppStatus() == kXmppStatusConnected; });
    }
    // Sends as the phone's own user: the message is stored first, its id is put among those
    // waiting to be sent, then it goes to the room. The id also finds the message in the
    // receiver's store, so a test gives each message its own. A failed store ends this helper, not
    // the test that called it.
    void say(const std::string& room, const std::string& id, const std::string& text) {
        ASSERT_EQ(rig.storeOwnMessage(id, room, text, "room"), 0);
        rig.engine().addIDInWaitSendArray(id);
        rig.engine().sendMessageTo(room, text, id, "room");
    }
};

// The service desk's chat as far as the business actions see it.
class DeskChat : public ui::ViewController, public chatcore::ChatWorkItemHost {
  public:
    chatcore::ChatWorkItem& workItem() override { return item; }
    chatcore::ChatCore& workItemCore() override { std::abort(); }  // never reached
    ui::ViewController& workItemScreen() override { return *this; }
    void workItemClosed() override {}
    void workItemChanged() override { ++changed; }
    void workItemRemoveMessage(const std::string&) override {}
    void setWorkItemPanel(std::shared_ptr<ui::View>) override {}
    std::shared_ptr<ui::View> workItemPanel() const override { return nullptr; }
    // Returns a reference, so the empty object has to be a member that lives as long as the chat.
    const Json& currentExpertAccInfo() override { return none; }
    // Input and result of the business actions: the test fills it before handle() and afterwards
    // reads queState and isReload from it.
    chatcore::ChatWorkItem item;
    int changed = 0;
    Json none = Json::object();
};

// Holds the app side of the stack, signed in over JSON-RPC as the raiser, with recorded prompts in
// place of real dialogs. The screens under test work through it, while chat traffic runs over the
// Phones a test creates for itself.
class BusinessOnStack : public ::testing::Test {
  protected:
    // Sign-in, token and business server follow in this order, each wait finishing before the next
    // step. A failed assertion here makes the framework skip the test body, so tests can rely on a
    // signed-in client and a non-failed setup.
    void SetUp() override {
        ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
        server = JsonRpcMethods::create(app(), serverOptionsOnStack(center));
        app().setServerClient(server);
        app().setUserMobile(kRaiser);
        app().setUserPrompts(prompts);
        // The call returns at once with a shared flag; pumping lets the answer arrive and set it.
        const auto signedInToServers = signInWithClient(*server, kRaiser);
        ASSERT_TRUE(pumpUntil([&] { return *signedInToServers; }));
        const auto signedIn = requestToken(*server, kRaiser);
        ASSERT_TRUE(pumpUntil([&] { return *signedIn; }));
        business = business::BusinessServer::jsonRpc(server);
    }
    // Drops the window first, then moves the UI clock on, so that work its screens left pending
    // runs while the app, server and prompts are still there.
    void TearDown() override {
        window.reset();
        ui.advance(1);
    }
    MySingleton& app() { return contacts.env().app(); }
    bool pumpUntil(const std::function<bool()>& done) {
        // The qualification is needed: an unqualified call would find this member and not the free
        // function it forwards to.
        return integration::pumpUntil(ui, done, 0.05);
    }
    // Searches the recorded hints from the start and not just the newest one, so a text shown
    // earlier still counts. The waits therefore use a different text for each step.
    bool hinted(const std::string& text) {
        for (const auto& hint : prompts->hints())
            if (hint == text)
                return true;
        return false;
    }
    // The newest alert's message, or an empty text when none was shown. Many waits print it on
    // failure, as it often holds the server's reason.
    std::string lastAlert() {
        const auto alerts = prompts->alerts();
        return alerts.empty() ? "" : alerts.back().message;
    }
    // Context for the business forms with no local database: store yields null. A test that needs
    // the phone's data or its notices replaces store and center before making the form.
    business::BusinessFormContext formContext() {
        business::BusinessFormContext c;
        c.app = &app();
        c.store = [] { return std::shared_ptr<IMDBAction>(); };
        c.server = business;
        c.center = &center;
        return c;
    }

    // Raised in the new form and listed open with both rooms (its row first
    // in the open list, shown in `listNav`); null when that failed.
    std::shared_ptr<business::TDBusinessListViewController> raise() {
        auto form = std::make_shared<business::TDNPBusinessViewController>(formContext(),
                                                                           business::kSecondServiceNew);
        auto root = std::make_shared<ui::ViewController>();
        window = ui.showWindow(root);
        root->presentViewController(std::make_shared<ui::NavigationController>(form), false);
        // Gives the presentation time to finish before the rows are filled in.
        ui.advance(0.5);
        // Rows are addressed by index. The text of row 1 is the one the list returns as
        // BUSINESS_NAME below.
        form->setRowText(0, "岭南科技");
        form->setRowText(1, "园区专线扩容");
        form->setRowText(2, "新建园区需要两条互联网专线");
        form->submit();
        // This function returns a value, which rules out the ASSERT macros; failures are recorded
        // with ADD_FAILURE and reported to the caller as null, which the tests then assert on.
        if (!pumpUntil([&] { return hinted("提交成功"); })) {
            ADD_FAILURE() << "not raised: " << lastAlert();
            return nullptr;
        }
        EXPECT_EQ(app().userDefaults().string("isCanPushToBusinessList"), "1");

        business::BusinessListContext listContext;
        listContext.app = &app();
        listContext.store = [] { return std::shared_ptr<IMDBAction>(); };
        listContext.server = business;
        listContext.center = &center;
        auto list = std::make_shared<business::TDBusinessListViewController>(listContext);
        // Kept in the fixture because the tests push the chat, the form and the track on the same
        // stack of screens. The blank controller beneath is the root, so the list itself can be a
        // pushed screen.
        listNav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window = ui.showWindow(listNav);
        listNav->pushViewController(list, false);
        // The open page is empty until the server's answer is in, so a first row means that it has
        // loaded.
        if (!pumpUntil([&] { return !list->uncloseTableView()->businessItemArray().empty(); })) {
            ADD_FAILURE() << "not listed";
            return nullptr;
        }
        // A copy, so the checks do not depend on the table keeping its rows. SJ_TYPE is "0" for an
        // opportunity raised in this form; the first-service test looks for "1".
        const Json record = list->uncloseTableView()->businessItemArray().front();
        EXPECT_EQ(foundation::jsonMemberTextOr(record, "BUSINESS_NAME"), "园区专线扩容");
        EXPECT_EQ(foundation::jsonMemberTextOr(record, "SJ_TYPE"), "0");
        const std::string desk = foundation::jsonMemberTextOr(record, "GROUP_ID");
        // rfind with position 0 tests for a prefix. The service desk's room starts with
        // "dorva_7_", the raiser's number and "_"; the project room on the next line starts with
        // "dorva_5_".
        EXPECT_EQ(desk.rfind(std::string("dorva_7_") + kRaiser + "_", 0), 0u) << desk;
        EXPECT_EQ(foundation::jsonMemberTextOr(record, "PROJECT_GROUP_ID").rfind("dorva_5_", 0), 0u);
        return list;
    }

    // Members are destroyed from the bottom up, so the navigation controller and window go before
    // the app's contacts environment, and the UI environment goes last.
    ui::testing::UiTestEnvironment ui;
    contacts::testing::ContactsTestEnvironment contacts{kRaiser};
    foundation::NotificationCenter center;
    std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
    std::shared_ptr<JsonRpcMethods> server;
    std::shared_ptr<business::BusinessServer> business;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> listNav;
};

TEST_F(BusinessOnStack, AnOpportunityIsRaisedDiscussedRatedAndTraced) {
    auto list = raise();
    ASSERT_TRUE(list);
    const Json record = list->uncloseTableView()->businessItemArray().front();
    const std::string id = foundation::jsonMemberTextOr(record, "BUSINESS_ID");
    const std::string desk = foundation::jsonMemberTextOr(record, "GROUP_ID");
    auto nav = listNav;

    // The administrator answers in the service desk; the raiser's phone hears it.
    Phone raiser(kRaiser), administrator(kAdministrator);
    ASSERT_TRUE(raiser.signIn());
    ASSERT_TRUE(administrator.signIn());
    raiser.extensions->roomOperations().joinRoom(desk);
    administrator.extensions->roomOperations().joinRoom(desk);
    // Both joins must have reached the server before anyone speaks; otherwise the answer could be
    // sent while the raiser is not yet in the room to receive it.
    ASSERT_TRUE(waitUntilInRoom(desk, kRaiser));
    ASSERT_TRUE(waitUntilInRoom(desk, kAdministrator));
    administrator.say(desk, "biz-answer-1", "您好，我是商机管理员，马上跟进");
    // Until the message is in the raiser's store its text reads as empty, which keeps the wait
    // going.
    ASSERT_TRUE(waitUntil([&] {
        return raiser.rig.store().GetOneMessageInfoByID("biz-answer-1").mMessage.value_or("") ==
               "您好，我是商机管理员，马上跟进";
    }));

    // Taken on and applied to finish: the raiser's phone keeps the state.
    ASSERT_EQ(businessStep(id, "handle").value("business_status", ""), "16");
    ASSERT_EQ(businessStep(id, "apply_finish").value("business_status", ""), "17");
    // Checks the delivery and not just the control reply: the state is read from the raiser's own
    // store, under the desk room, once the notice has come in.
    ASSERT_TRUE(waitUntil([&] {
        return foundation::jsonMemberTextOr(
                   raiser.rig.store().TDGetShortProDicInfoByJID(desk, std::string("1006")), "state") == "17";
    }));

    // Rated from the chat: finished, and the list moves it to the closed page.
    auto chat = std::make_shared<DeskChat>();
    chat->item.imViewType = IMChatOpening::kBusiness;
    chat->item.businessId = id;
    chat->item.businessType = "0";
    // Must match the state reached above: "17" is where the raiser's "close" brings up the rating
    // sheet used next.
    chat->item.queState = "17";
    nav->pushViewController(chat, false);
    ui.advance(0.5);
    auto actions = std::make_shared<business::BusinessChatActions>(
        business::BusinessChatDependencies{&app(), business});
    actions->handle(*chat, "close");
    ASSERT_TRUE(actions->currentSheet());
    actions->currentSheet()->clickButton(1);  // 满意
    ASSERT_TRUE(pumpUntil([&] { return hinted("评价成功"); })) << lastAlert();
    // The actions change the open chat's item themselves; the wait that follows checks that the
    // same state also reaches the phone's store by way of the server.
    EXPECT_EQ(chat->item.queState, "18");
    EXPECT_TRUE(chat->item.isReload);
    ASSERT_TRUE(waitUntil([&] {
        return foundation::jsonMemberTextOr(
                   raiser.rig.store().TDGetShortProDicInfoByJID(desk, std::string("1006")), "state") == "18";
    }));
    // Takes the chat off the stack so that the list is the current screen again before its pages
    // are switched.
    nav->popToViewController(list.get(), false);
    list->clickDownToEnd(true);
    ASSERT_TRUE(pumpUntil([&] {
        for (const Json& row : list->closeTableView()->businessItemArray())
            if (foundation::jsonMemberTextOr(row, "BUSINESS_ID") == id)
                return true;
        return false;
    }));
    list->clickDownToUnEnd(true);
    // The absence check below means something only for the reloaded page, so the load has to end
    // first.
    ASSERT_TRUE(pumpUntil([&] { return !list->uncloseTableView()->isLoading(); }));
    for (const Json& row : list->uncloseTableView()->businessItemArray())
        EXPECT_NE(foundation::jsonMemberTextOr(row, "BUSINESS_ID"), id);

    // The flow track, newest first.
    auto track = std::make_shared<business::TDBusHistoryViewController>(app(), business);
    track->businessId = id;
    nav->pushViewController(track, false);
    // Four steps are expected: raised, taken on, finish applied for, rated. With the newest first,
    // the rating is at index 0, the application at 1 and the raising at the back.
    ASSERT_TRUE(pumpUntil([&] { return track->dataAry().size() >= 4; })) << lastAlert();
    EXPECT_EQ(track->dataAry().front().content, "商机发起人张伟结案评价");
    EXPECT_EQ(track->dataAry()[1].content, "商机管理员王芳申请办结");
    EXPECT_EQ(track->dataAry().back().content, "张伟提出商机");
}

// The raiser keeps the opportunity's form open while its administrator
// moves it to a circle: the service desk's notice reaches the raiser's
// phone, and the open form offers "项目包" without being opened again.
TEST_F(BusinessOnStack, AnOpenFormGainsTheProjectPackageWhenTheItemMovesToACircle) {
    auto list = raise();
    ASSERT_TRUE(list);
    const Json record = list->uncloseTableView()->businessItemArray().front();
    const std::string id = foundation::jsonMemberTextOr(record, "BUSINESS_ID");
    const std::string desk = foundation::jsonMemberTextOr(record, "GROUP_ID");
    Phone raiser(kRaiser);
    ASSERT_TRUE(raiser.signIn());
    raiser.extensions->roomOperations().joinRoom(desk);
    ASSERT_TRUE(waitUntilInRoom(desk, kRaiser));

    // The form as the list opens it, over the raiser's engine.
    auto context = formContext();
    // The state notices arrive at the phone's engine and not at the fixture's app, so the form
    // must listen to that engine's center and read its store; the defaults from formContext()
    // would leave it unaware of them.
    context.center = &raiser.rig.center();
    context.store = [engine = raiser.rig.enginePtr()] { return engine->store(); };
    auto form = std::make_shared<business::TDNPBusinessViewController>(context, business::kSecondServiceShow);
    // The values the list would hand over are set before the push, so the form has them when it
    // appears.
    form->businessId = id;
    form->queGroupId = desk;
    form->itemGroupId = foundation::jsonMemberTextOr(record, "PROJECT_GROUP_ID");
    form->businessState = foundation::jsonMemberTextOr(record, "BUSINESS_STATUS");
    form->businessTitle = foundation::jsonMemberTextOr(record, "BUSINESS_NO");
    form->projectType = "0";
    listNav->pushViewController(form, false);
    // The form goes before the phone whose engine it listens to.
    struct Leave {
        std::function<void()> leave;
        ~Leave() { leave(); }
    } leave{[&] {
        listNav->popViewController(false);
        form.reset();
        ui.advance(1);
    }};
    // Lists the right-hand bar items as text: a badge view gives its title, and an item with
    // another view or none counts as "space". At the service desk alone the result is {"space",
    // "服务台"}.
    auto rightTitles = [&] {
        std::vector<std::string> out;
        for (const auto& item : form->navigationItem().rightBarButtonItems()) {
            auto* badge = dynamic_cast<processes::TDShortProDetailRightView*>(item->customView().get());
            out.push_back(badge ? badge->titleLabel()->text() : std::string("space"));
        }
        return out;
    };
    ASSERT_TRUE(pumpUntil([&] { return !form->busDetailAry().empty(); })) << lastAlert();
    EXPECT_EQ(rightTitles(), (std::vector<std::string>{"space", "服务台"}));

    // Taken on: the open form follows, still at the service desk.
    ASSERT_EQ(businessStep(id, "handle").value("status", ""), "0");
    // The test does not touch the form after the step, so the new state can only have come in
    // through the notice.
    ASSERT_TRUE(pumpUntil([&] { return form->businessState == "16"; })) << form->businessState;
    EXPECT_EQ(rightTitles(), (std::vector<std::string>{"space", "服务台"}));
    // Moved to a circle: the project package comes up.
    ASSERT_EQ(businessStep(id, "to_circle").value("status", ""), "0");
    // An EXPECT, so the state is still compared when the title does not turn up. The search
    // accepts the package at whatever position the form puts it.
    EXPECT_TRUE(pumpUntil([&] {
        const auto titles = rightTitles();
        return std::find(titles.begin(), titles.end(), "项目包") != titles.end();
    })) << ::testing::PrintToString(rightTitles());
    EXPECT_EQ(form->businessState, "2");
}

TEST_F(BusinessOnStack, AFirstServiceOpportunityIsShownReadOnlyWithItsRooms) {
    // Stays null until the callback stores the list, which is how the wait tells a reply from no
    // reply.
    Json rows;
    business->call(business::BusinessServer::Call::kHdBusinessList,
                   {{"status", "2"}, {"page_no", "1"}, {"row_no", "9"}},
                   [&](const Json& reply, const foundation::Status&) {
                       rows = foundation::jsonMemberArray(reply, "CIRCLE_LIST");
                   });
    ASSERT_TRUE(pumpUntil([&] { return !rows.is_null(); }));
    Json first;
    // There is no break, so with several first-service rows the last one is used.
    for (const Json& row : rows)
        if (foundation::jsonMemberTextOr(row, "SJ_TYPE") == "1")
            first = row;
    ASSERT_TRUE(first.is_object()) << rows.dump();

    std::vector<ProjectRoomOpening> rooms;
    std::vector<IMChatOpening> chats;
    auto context = formContext();
    // Records the opening the form asks for and returns a blank screen, so the test can check the
    // arguments without a real chat or engine.
    context.makeChat = [&](const IMChatOpening& opening) {
        chats.push_back(opening);
        return std::make_shared<ui::ViewController>();
    };
    context.makeProjectRoom = [&](const ProjectRoomOpening& room) {
        rooms.push_back(room);
        return std::make_shared<ui::ViewController>();
    };
    auto form = std::make_shared<business::TDAddBusinessViewController>(context);
    form->businessId = foundation::jsonMemberTextOr(first, "BUSINESS_ID");
    form->queGroupId = foundation::jsonMemberTextOr(first, "GROUP_ID");
    form->itemGroupId = foundation::jsonMemberTextOr(first, "PROJECT_GROUP_ID");
    form->businessState = foundation::jsonMemberTextOr(first, "BUSINESS_STATUS");
    form->businessTitle = foundation::jsonMemberTextOr(first, "NAME_CODE");
    // The same value as the row's SJ_TYPE; it comes out again as businessType in the chat opening
    // checked at the end.
    form->projectType = "1";
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    window = ui.showWindow(nav);
    nav->pushViewController(form, false);
    // The detail is an optional that is empty until the server has answered; the rows checked next
    // are read after that.
    ASSERT_TRUE(pumpUntil([&] { return form->infoDic().has_value(); })) << lastAlert();
    EXPECT_EQ(form->rows().infoAry[3].infoContent, "智慧园区专线扩容");
    EXPECT_EQ(form->rows().typeAry[0].infoContent, "ICT项目");
    EXPECT_EQ(form->rows().needAry[0].infoContent, "是");
    EXPECT_TRUE(form->bottomView()->isHidden());  // "16": no rating due
    // Calls the form's chat action directly. The opening must carry the service desk's room and
    // not the project room.
    form->pushToIMInfoVC();
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].imJID, form->queGroupId);
    EXPECT_EQ(chats[0].businessType, "1");
}

TEST_F(BusinessOnStack, TheLeaderAcceptsOneInvitationOnceAndRefusesAnother) {
    Phone leader(kRaiser), invitee(kInvitee);
    ASSERT_TRUE(leader.signIn());
    ASSERT_TRUE(invitee.signIn());
    // Atomic because the count may be raised on an engine thread while the test polls it. Its
    // address also serves as the observer's key.
    std::atomic<int> invitations{0};
    foundation::NotificationCenter::defaultCenter().addObserver(
        &invitations, "TDInviteSomeOne", [&](const foundation::Notification&) { ++invitations; });
    // The default center outlives the test, and the observer refers to a local counter. This
    // removes it when the test ends, early returns included, before the counter is gone.
    struct Unobserve {
        void* key;
        ~Unobserve() { foundation::NotificationCenter::defaultCenter().removeObserver(key); }
    } unobserve{&invitations};
    // Both invitations name the same person but different circles, so accepting one and refusing
    // the other can be told apart by circle.
    const Json accepted = control("invite", {{"circle_id", "P1"}, {"invitee", kInvitee}});
    ASSERT_EQ(accepted.value("status", ""), "0") << accepted.dump();
    const Json refused = control("invite", {{"circle_id", "P2"}, {"invitee", kInvitee}});
    ASSERT_EQ(refused.value("status", ""), "0") << refused.dump();
    // The leader's phone hears each invitation from the system account.
    ASSERT_TRUE(waitUntil([&] { return invitations.load() == 2; })) << invitations.load();

    business::InviteContext context;
    context.app = &app();
    context.server = business;
    auto list = std::make_shared<business::TDInviteViewController>(context);
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    window = ui.showWindow(nav);
    nav->pushViewController(list, false);
    ASSERT_TRUE(pumpUntil([&] { return list->dataAry().size() == 2; })) << lastAlert();
    // Finds a row by its audit id, so the test does not depend on the order the server lists them
    // in. It gives -1 when there is none, which is asserted against before the result is used as
    // an index.
    auto rowOf = [&](const std::string& id) {
        for (std::size_t i = 0; i < list->dataAry().size(); ++i)
            if (foundation::jsonMemberTextOr(list->dataAry()[i], "AUDIT_ID") == id)
                return static_cast<int>(i);
        return -1;
    };
    const int acceptRow = rowOf(accepted["audit_id"]);
    const int refuseRow = rowOf(refused["audit_id"]);
    ASSERT_GE(acceptRow, 0);
    ASSERT_GE(refuseRow, 0);
    EXPECT_EQ(foundation::jsonMemberTextOr(list->dataAry()[acceptRow], "PRO_NAME"), "智慧园区");

    // One number carries both the action and the row: the action's base tag plus the row index.
    // For row 0 it is kAcceptTag itself, for row 1 one more.
    list->buttonTapped(acceptRow + business::TDInviteCell::kAcceptTag);
    ASSERT_TRUE(pumpUntil([&] { return hinted("邀请成功"); })) << lastAlert();
    EXPECT_EQ(foundation::jsonMemberTextOr(list->dataAry()[acceptRow], "AUDIT_STATUS"), "1");
    list->buttonTapped(refuseRow + business::TDInviteCell::kRefuseTag);
    // Asserted before the tap, so that the answer goes to this question and not to some other
    // prompt.
    ASSERT_EQ(lastAlert(), "确定拒绝该邀请吗？");
    prompts->tap(1);  // the refusal confirmed
    ASSERT_TRUE(pumpUntil([&] { return hinted("拒绝成功"); })) << lastAlert();
    // Once: a second accept of the same invitation is refused by the server.
    list->buttonTapped(acceptRow + business::TDInviteCell::kAcceptTag);
    ASSERT_TRUE(pumpUntil([&] { return lastAlert() == "该邀请已审核"; })) << lastAlert();

    // The invitee's engine joins the circle's room and hears what is said there.
    const std::string room = accepted["room"];
    invitee.extensions->roomOperations().joinRoom(room);
    leader.extensions->roomOperations().joinRoom(room);
    ASSERT_TRUE(waitUntilInRoom(room, kInvitee));
    ASSERT_TRUE(waitUntilInRoom(room, kRaiser));
    leader.say(room, "invite-hello-1", "欢迎加入项目");
    ASSERT_TRUE(waitUntil([&] {
        return invitee.rig.store().GetOneMessageInfoByID("invite-hello-1").mMessage.value_or("") ==
               "欢迎加入项目";
    }));

    // The refused one left its circle's members as they were.
    Json detail;
    // Asks the server for the refused invitation, so the status and the members are its own record
    // and not what the screen shows.
    business->call(business::BusinessServer::Call::kLeadershipAuditDetails,
                   {{"audit_id", refused["audit_id"]}},
                   [&](const Json& reply, const foundation::Status&) { detail = reply; });
    ASSERT_TRUE(pumpUntil([&] { return !detail.is_null(); }));
    EXPECT_EQ(foundation::jsonMemberTextOr(detail, "AUDIT_STATUS"), "2");
    for (const Json& member : foundation::jsonMemberArray(detail, "PRO_MEMBERS"))
        EXPECT_NE(foundation::jsonMemberTextOr(member, "PHONE_NO"), kInvitee);
}

// The order notice names the order; its page on the business web site opens
// after the sign-in form was posted, and is refused without that session.
TEST_F(BusinessOnStack, TheOrderNoticeOpensTheOrderPageOnlyAfterTheSignIn) {
    Phone raiser(kRaiser);
    ASSERT_TRUE(raiser.signIn());
    ASSERT_EQ(control("order", {{"order_id", "BO1"}}).value("status", ""), "0");
    std::string orderId;
    // Goes through the notices the phone presented, picks them by alertViewTag and takes the order
    // id from otherMessage. With several matches the last one counts.
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& notice : raiser.rig.notices().presented()) {
            if (foundation::jsonMemberTextOr(notice.userInfo, "alertViewTag") == "110023")
                orderId = foundation::jsonMemberTextOr(notice.userInfo, "otherMessage");
        }
        return !orderId.empty();
    }));
    EXPECT_EQ(orderId, "BO1");

    // One client serves both pages, so the load that is to be refused has to come before the
    // sign-in is posted through it. The fetcher holds a copy of the pointer, which keeps the
    // client alive for as long as a page may use it.
    auto client = std::make_shared<http::HttpClient>();
    const WebFetcher fetcher = [client](const WebRequest& request, auto done) {
        sendWebRequest(*client, request, std::move(done));
    };
    const std::string orderPage = home::businessOrderPageAddress(stack().httpBase, orderId);

    // Without the sign-in: refused.
    auto bare = std::make_shared<home::TDSearchViewController>(orderPage, "0");
    window = ui.showWindow(bare);
    bare->webView()->setFetcher(fetcher);
    bare->webView()->loadRequest(orderPage);
    ASSERT_TRUE(pumpUntil([&] { return !bare->webView()->isLoading(); }));
    EXPECT_EQ(bare->webView()->loadError(), "HTTP 403");
    EXPECT_TRUE(bare->webView()->page().blocks.empty());

    auto page = std::make_shared<home::TDSearchViewController>(
        home::businessSignInAddress(stack().httpBase), "1");
    // The form, the order page and the fetcher are set before the window is shown. This test makes
    // no load call for the page, so showing it is what sets the sign-in going.
    page->setOfferQuestionId(orderId);
    page->setOrderPageUrl(orderPage);
    page->setSignInForm({{"phone", kRaiser}, {"password", "123456"}});
    page->setFetcher(fetcher);
    window = ui.showWindow(page);
    // The address is part of the condition because a page that has not started yet is also neither
    // signing in nor loading.
    ASSERT_TRUE(pumpUntil([&] {
        return !page->isSigningIn() && !page->webView()->isLoading() &&
               !page->webView()->url().empty();
    }));
    EXPECT_EQ(page->webView()->loadError(), "");
    // The page began at the sign-in address, so ending on the order page shows that it moved on
    // after the form was posted.
    EXPECT_EQ(page->webView()->url(), orderPage);
    EXPECT_EQ(page->title(), "商机单 SJD20261201001");
}

}  // namespace
}  // namespace integration
