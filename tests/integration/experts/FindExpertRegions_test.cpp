// The find-expert screen's drop-down of all regions against the local stack:
// a Guangzhou expert syncs the enterprise directory from the devserver, opens
// the screen on the start-up answer of their own city, opens the drop-down,
// sees every region of their province, picks 深圳分公司, the devserver answers
// that region's expert directory, and the search finds its 张.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "app/MySingletonSettings.h"
#include "experts/ExpertViewController.h"
#include "experts/testing/QuietScreenHost.h"
#include "net/DirectorySync.h"
#include "net/JsonRpcMethods.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using foundation::Json;

constexpr const char* kUser = "13800000002";  // 王芳, an expert of 广州分公司, province 44

// The screen over the app's expert caches and the stack's server.
class RegionsOnServer : public experts::testing::QuietScreenHost {
  public:
    RegionsOnServer(MySingleton& app, DBAction& contacts, JsonRpcMethods& server)
        : app_(app), contacts_(contacts), server_(server) {}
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

    std::vector<std::string> fetched;

  private:
    MySingleton& app_;
    DBAction& contacts_;
    JsonRpcMethods& server_;
};

TEST(FindExpertRegionsTest, AnotherRegionIsPickedFromTheDropDownAndItsExpertFoundByName) {
    ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
    ui::testing::UiTestEnvironment ui;
    contacts::testing::ContactsTestEnvironment contacts(kUser);
    contacts.services().province = "44";  // as the user's person detail gives it
    contacts.services().enterCode = contacts::AppContactsServices(contacts.env().app()).defaultEnterCode();
    MySingleton& app = contacts.env().app();
    app.userDefaults().set(kUserNameKey, kUser);
    foundation::NotificationCenter center;
    JsonRpcMethods::Options options;
    options.addresses = net::ServiceAddresses::forSingleBase(stack().httpBase, stack().mucDomain);
    options.notificationCenter = &center;
    options.contactsStore = [] { return DBAction::instance(); };
    auto server = JsonRpcMethods::create(app, options);
    app.setServerClient(server);
    const auto pumpUntil = [&](const std::function<bool()>& done) {
        return waitUntil([&] {
            foundation::work_tracker::waitIdle();
            ui.advance(0);
            return done();
        });
    };
    bool signedIn = false;
    server->TDJsonGetTokenByUserId(kUser, [&](const std::optional<std::string>& t,
                                              const foundation::Status&) { signedIn = t.has_value(); });
    ASSERT_TRUE(pumpUntil([&] { return signedIn; }));

    // The whole directory from the devserver into the encrypted store.
    auto store = contacts.openStore();
    store->initialUserDBArray();
    app.setUserSigninStatus("is_Already_Signin");
    std::optional<std::string> ended;
    for (const char* name : {net::kJsonContactInfoBackSynSuccess, net::kJsonContactInfoBackSynError,
                             net::kJsonContactInfoBackSynReadFileError, net::kJsonContactInfoError})
        center.addObserver(&ended, name, [&ended, name](const foundation::Notification&) { ended = name; });
    ASSERT_EQ(server->JsonContactInfoIsAllUpdate(true, false), 0);
    ASSERT_TRUE(pumpUntil([&] { return ended.has_value() && !server->syncing(); }));
    center.removeObserver(&ended);
    ASSERT_EQ(ended, net::kJsonContactInfoBackSynSuccess);
    store->loadOrgTree();

    // The start-up prefetch keeps the answer of the user's own city.
    RegionsOnServer host(app, *store, *server);
    bool prefetched = false;
    server->TDJsonGetABIDsInfoByUserId(kUser, "-1", [&](const Json& reply, const foundation::Status&) {
        app.cacheFindExpertABInfo("020", reply);
        prefetched = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return prefetched; }));

    auto screen = std::make_shared<experts::ExpertViewController>(host);
    auto nav = std::make_shared<ui::NavigationController>(screen);
    auto window = ui.showWindow(nav);
    ui.advance(1);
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
    EXPECT_EQ(host.fetched, std::vector<std::string>{"0755"});
    EXPECT_TRUE(host.toasts.empty());
    EXPECT_TRUE(app.getFindExpertABCacheInfo("0755").has_value()) << "the region's answer is kept";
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

}  // namespace
}  // namespace integration
