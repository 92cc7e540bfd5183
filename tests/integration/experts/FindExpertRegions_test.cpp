// The find-expert screen against the local stack, as a Guangzhou expert
// uses it: the enterprise directory synced from the devserver, the screen
// opened on the start-up answer of the user's own city. The drop-down lists
// every region of the province, 深圳分公司 is picked, the devserver answers
// that region's expert directory and the search finds its 张; and an expert
// ticked in the tree gets a room, hears the user from the user's chat screen
// and answers there.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "app/MySingletonSettings.h"
#include "experts/ExpertViewController.h"
#include "experts/testing/QuietScreenHost.h"
#include "messaging/rooms/RoomOperations.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/system/testing/ThemeRig.h"
#include "messaging/testing/EngineRig.h"
#include "net/DirectorySync.h"
#include "net/JsonRpcMethods.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/ClockPump.h"
#include "tests/integration/EngineOnStack.h"
#include "tests/integration/ServerClientOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/chat/ChatOnStack.h"

namespace integration {
namespace {

using foundation::Json;

constexpr const char* kUser = "13800000002";  // 王芳, an expert of 广州分公司, province 44

// A demo account's engine with the app's room extensions, signed in to the
// stack (messaging password "123456").
struct SeedTerminal {
    std::string user;
    std::shared_ptr<messaging::system::testing::FakeSystemServices> services =
        std::make_shared<messaging::system::testing::FakeSystemServices>();
    std::shared_ptr<messaging::AppEngineExtensions> extensions =
        messaging::system::testing::makeExtensions(services);
    messaging::testing::EngineRig rig{user, extensions};

    explicit SeedTerminal(std::string mobile) : user(std::move(mobile)) {
        signInOnStack(rig.services(), user);
        rig.services().password = "123456";
    }
    ~SeedTerminal() { rig.engine().disconnectXMPP(); }
    bool signIn() {
        rig.engine().xmppInit();
        return waitUntil([&] { return rig.engine().isXmppStatus() == kXmppStatusConnected; });
    }
    bool heardOfRoom(const std::string& room) {
        for (const Json& query : services->log().roomQueries)
            if (query.value("roomJID", "") == room)
                return true;
        return false;
    }
};

// The screen over the app's expert caches and the stack's server; with a
// terminal, the rooms it makes are that terminal's.
class RegionsOnServer : public experts::testing::QuietScreenHost {
  public:
    RegionsOnServer(MySingleton& app, DBAction& contacts, JsonRpcMethods& server,
                    foundation::NotificationCenter& center)
        : app_(app), contacts_(contacts), server_(server), center_(center) {}
    DBAction& contacts() override { return contacts_; }
    std::string enterCode() override { return app_.getTDDefaultEnterCode(); }
    std::string userCityId() override { return "020"; }
    std::string userMobile() override { return kUser; }
    Json cachedAnswer(const std::string& group) override {
        return app_.getFindExpertABCacheInfo(group).value_or(Json::object());
    }
    void queryOnlineExperts(std::function<void(const Json&, const foundation::Status&)> reply) override {
        server_.TDJsonQueryOnlineExpertListAndCallBack(std::move(reply));
    }
    void fetchAnswer(const std::string& group,
                     std::function<void(const Json&, const foundation::Status&)> reply) override {
        fetched.push_back(group);
        server_.TDJsonGetABIDsInfoByUserId(kUser, group, std::move(reply));
    }
    void writeCache(const std::string& group, const Json& answer) override {
        app_.cacheFindExpertABInfo(group, answer);
    }
    // The server client's notices reach the room creation.
    foundation::NotificationCenter& center() override { return center_; }

    // --- The room, on the terminal's engine and store ---
    std::string imServer() override { return stack().xmppDomain; }
    std::string conferenceHost() override { return stack().mucDomain; }
    std::string creationRecord() override { return std::string(kUser) + "_C_20260105093000_1.0"; }
    std::string nowText() override { return "2026-01-05 09:30:00"; }
    IMDBAction& store() override { return terminal->rig.store(); }
    void createGroup(const Json& input) override { server_.JsonCreateGroup(input); }
    void addMembers(const Json& input, const std::vector<std::string>& members) override {
        server_.JsonChatRoomMemberAdd(input, members);
    }
    void saveExpertGroup(const std::string& groupId, const std::string& user, const Json& dic,
                         SaveReply reply) override {
        server_.TDJsonSaveExpertRoomId(groupId, user, dic, std::move(reply));
    }
    void joinRoom(const std::string& room) override { terminal->extensions->roomOperations().joinRoom(room); }
    void leaveRoom(const std::string& room) override { terminal->extensions->roomOperations().leaveRoom(room); }
    void alert(const std::string&, const std::string& message, const std::string&) override {
        alerts.push_back(message);
    }
    void openRoom(const std::string& room) override { opened = room; }

    std::vector<std::string> fetched, alerts;
    std::string opened;
    SeedTerminal* terminal = nullptr;

  private:
    MySingleton& app_;
    DBAction& contacts_;
    JsonRpcMethods& server_;
    foundation::NotificationCenter& center_;
};

class FindExpertOnStack : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
        contacts.services().province = "44";  // as the user's person detail gives it
        contacts.services().enterCode =
            contacts::AppContactsServices(contacts.env().app()).defaultEnterCode();
        app().userDefaults().set(kUserNameKey, kUser);
        auto configuration = app().configuration();
        configuration.imServerHost = stack().xmppDomain;
        app().setConfiguration(configuration);
        auto options = serverOptionsOnStack(center);
        options.contactsStore = [] { return DBAction::instance(); };
        server = JsonRpcMethods::create(app(), options);
        app().setServerClient(server);
        const auto signedInToServers = signInWithClient(*server, kUser);
        ASSERT_TRUE(pumpUntil([&] { return *signedInToServers; }));
        const auto signedIn = requestToken(*server, kUser);
        ASSERT_TRUE(pumpUntil([&] { return *signedIn; }));

        // The whole directory from the devserver into the encrypted store.
        store = contacts.openStore();
        store->initialUserDBArray();
        app().setUserSigninStatus("is_Already_Signin");
        std::optional<std::string> ended;
        for (const char* name : {net::kJsonContactInfoBackSynSuccess, net::kJsonContactInfoBackSynError,
                                 net::kJsonContactInfoBackSynReadFileError, net::kJsonContactInfoError})
            center.addObserver(&ended, name,
                               [&ended, name](const foundation::Notification&) { ended = name; });
        ASSERT_EQ(server->JsonContactInfoIsAllUpdate(true, false), 0);
        ASSERT_TRUE(pumpUntil([&] { return ended.has_value() && !server->syncing(); }));
        center.removeObserver(&ended);
        ASSERT_EQ(ended, net::kJsonContactInfoBackSynSuccess);
        store->loadOrgTree();

        // The start-up prefetch keeps the answer of the user's own city.
        bool prefetched = false;
        server->TDJsonGetABIDsInfoByUserId(kUser, "-1", [&](const Json& reply, const foundation::Status&) {
            app().cacheFindExpertABInfo("020", reply);
            prefetched = true;
        });
        ASSERT_TRUE(pumpUntil([&] { return prefetched; }));

        host = std::make_unique<RegionsOnServer>(app(), *store, *server, center);
        screen = std::make_shared<experts::ExpertViewController>(*host);
        nav = std::make_shared<ui::NavigationController>(screen);
        window = ui.showWindow(nav);
        ui.advance(1);
    }
    void TearDown() override {
        ui::Keyboard::shared().reset();
        chat = {};
        screen.reset();
        nav.reset();
        window.reset();
        ui.advance(1);
        user.reset();
        expert.reset();
    }
    // The id of the open chat's row with this text.
    std::optional<std::string> rowWith(const std::string& text) {
        const auto& rows = chat.chat->core().rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.row(i).mMessage == text)
                return rows.row(i).mMessageID.value_or("");
        return std::nullopt;
    }

    MySingleton& app() { return contacts.env().app(); }
    bool pumpUntil(const std::function<bool()>& done) {
        return integration::pumpUntil(ui, done);
    }

    ui::testing::UiTestEnvironment ui;
    contacts::testing::ContactsTestEnvironment contacts{kUser};
    foundation::NotificationCenter center;
    std::shared_ptr<JsonRpcMethods> server;
    std::shared_ptr<DBAction> store;
    std::unique_ptr<RegionsOnServer> host;
    std::shared_ptr<experts::ExpertViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<SeedTerminal> user, expert;  // the room's two sides
    OpenChat chat;
};

TEST_F(FindExpertOnStack, AnotherRegionIsPickedFromTheDropDownAndItsExpertFoundByName) {
    ASSERT_NE(screen->directory()->expertIndex("13800000004"), experts::kNone);  // 刘洋, Guangzhou
    EXPECT_EQ(screen->directory()->expertIndex("13900000011"), experts::kNone);

    // The drop-down lists every region of the province, two to a row.
    ui::testing::tap(*screen->rightButton());
    ui.advance(0.6);
    auto* panel = screen->showAllDeptsView();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isOpen());
    std::vector<std::string> names;
    for (const auto& row : panel->newDataSource())
        for (const Json& entry : row)
            names.push_back(entry.value("deptname", ""));
    EXPECT_EQ(names, (std::vector<std::string>{"广州分公司", "深圳分公司", "佛山分公司", "东莞分公司",
                                               "珠海分公司"}));

    // Pick 深圳分公司: its expert directory comes from the devserver.
    panel->tableView()->layoutIfNeeded();
    auto* cell = dynamic_cast<experts::TDShowDeptsCell*>(panel->tableView()->cellForRow({0, 0}));
    ASSERT_NE(cell, nullptr);
    ui::testing::tap(*cell->secondHalf());
    ASSERT_TRUE(pumpUntil([&] { return screen->defaultDeptId() == "0755"; }));
    ASSERT_TRUE(pumpUntil([&] { return !screen->activityIndicator()->isAnimating(); }));
    EXPECT_EQ(host->fetched, std::vector<std::string>{"0755"});
    EXPECT_TRUE(host->toasts.empty());
    EXPECT_TRUE(app().getFindExpertABCacheInfo("0755").has_value()) << "the region's answer is kept";
    EXPECT_NE(screen->directory()->expertIndex("13900000011"), experts::kNone);
    EXPECT_EQ(screen->directory()->expertIndex("13800000004"), experts::kNone);

    // The search finds the region's 张 by name.
    screen->shouldBeginEditing(*screen->expertSearchBar());
    screen->expertSearchBar()->setText("张");
    screen->textDidChange(*screen->expertSearchBar(), "张");
    auto& search = *screen->aExpertSearchView();
    ASSERT_TRUE(pumpUntil([&] { return search.rows().size() > 0; }));
    ASSERT_EQ(search.rows().size(), 1u);
    EXPECT_EQ(search.rows()[0].code, "075510");  // 网络维护部
    search.tapRow(0);  // the department: its subject group
    search.tapRow(1);  // the group: its expert
    std::vector<std::string> found;
    for (const auto& row : search.rows().rows())
        if (row.kind == experts::DirectoryRow::Kind::kExpert)
            found.push_back(screen->directory()->experts()[row.expert].mobile);
    EXPECT_EQ(found, std::vector<std::string>{"13900000011"});
    EXPECT_EQ(screen->directory()->experts()[screen->directory()->expertIndex("13900000011")].name,
              "张强");
}

TEST_F(FindExpertOnStack, ATickedExpertGetsARoomHearsTheUserAndAnswersInTheUsersChat) {
    constexpr const char* kExpert = "13800000004";  // 刘洋, 技术支持部 of Guangzhou
    user = std::make_unique<SeedTerminal>(kUser);
    expert = std::make_unique<SeedTerminal>(kExpert);
    ASSERT_TRUE(user->signIn() && expert->signIn());
    host->terminal = user.get();

    // Tick 刘洋 in the department tree: his department opens into him.
    auto& tree = *screen->departmentContentView();
    const std::size_t index = screen->directory()->expertIndex(kExpert);
    ASSERT_NE(index, experts::kNone);
    for (std::size_t row = 0; tree.rows().findExpert(index) == experts::kNone && row < tree.rows().size();
         ++row)
        tree.tapRow(row);
    ASSERT_NE(tree.rows().findExpert(index), experts::kNone);
    tree.tapRow(tree.rows().findExpert(index));
    ASSERT_EQ(screen->toolBarView()->selectMemberArray(), std::vector<std::string>{kExpert});

    // 确定: the room is made through the devserver and opened.
    screen->toolBarView()->enterBtnAction();
    ASSERT_TRUE(pumpUntil([&] { return !host->opened.empty() || !host->alerts.empty(); }));
    ASSERT_TRUE(host->alerts.empty()) << host->alerts.front();
    const std::string room = host->opened;
    EXPECT_TRUE(room.starts_with(std::string("dv_2_") + kUser + "_0_")) << room;

    // The expert hears of the invitation from the server and joins.
    ASSERT_TRUE(pumpUntil([&] { return expert->heardOfRoom(room); }));
    expert->extensions->roomOperations().joinRoom(room);
    ASSERT_TRUE(pumpUntil(
        [&] { return AdminApi(stack()).occupantCount(stack().roomJidOf(room)) == 2u; }));

    // The user writes in the room's chat screen; the expert hears it.
    app().setUserMobile(kUser);
    chat = openChatOn(ui, contacts.env(), user->rig, "room", room);
    chat.chat->core().textView()->internalTextView()->becomeFirstResponder();
    ui.advance(1);
    ui::Keyboard::shared().insertText("请帮忙看看这个告警");
    ui::Keyboard::shared().pressReturn();
    const std::string asked = rowWith("请帮忙看看这个告警").value_or("");
    ASSERT_FALSE(asked.empty());
    ASSERT_TRUE(pumpUntil([&] {
        return expert->rig.store().GetOneMessageInfoByID(asked).mStyle.value_or("0") != "0";
    }));

    // The expert answers; the user's open chat shows it below the question.
    ASSERT_EQ(expert->rig.storeOwnMessage("ans-1", room, "收到，是光模块的问题", "room"), 0);
    expert->rig.engine().addIDInWaitSendArray("ans-1");
    expert->rig.engine().sendMessageTo(room, "收到，是光模块的问题", "ans-1", "room");
    ASSERT_TRUE(pumpUntil([&] { return rowWith("收到，是光模块的问题").has_value(); }));
    EXPECT_EQ(rowWith("收到，是光模块的问题"), "ans-1");
    const auto& rows = chat.chat->core().rows();
    EXPECT_EQ(rows.row(rows.size() - 1).mMessageID, "ans-1") << "the answer comes last";
}

}  // namespace
}  // namespace integration
