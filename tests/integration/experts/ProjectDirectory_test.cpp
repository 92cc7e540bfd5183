// The project page of the find-expert screen against the local stack: the
// user opens the page, the app fetches the project organisation from the
// devserver and keeps it, the page lists the projects, a project opens into
// its delivery sub-project and its people, a sub-project lists its people on
// their own screen, and the keyword search finds a person by introduction.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "app/MySingletonSettings.h"
#include "experts/ExpertViewController.h"
#include "experts/TDDepartmentViewController.h"
#include "experts/testing/QuietScreenHost.h"
#include "net/JsonRpcMethods.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"
#include "tests/integration/ClockPump.h"
#include "tests/integration/ServerClientOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using foundation::Json;

constexpr const char* kUser = "13800000002";  // 王芳, an expert of city 020

// The screen over the app's project loader and the stack's server; the
// expert directory itself stays empty here.
class ProjectsOnServer : public experts::testing::QuietScreenHost {
  public:
    ProjectsOnServer(MySingleton& app, DBAction& contacts) : app_(app), contacts_(contacts) {}
    DBAction& contacts() override { return contacts_; }
    std::string enterCode() override { return app_.getTDDefaultEnterCode(); }
    std::string userCityId() override { return "020"; }
    std::string userMobile() override { return kUser; }
    Json cachedAnswer(const std::string&) override { return Json::object(); }
    void queryOnlineExperts(std::function<void(const Json&, const foundation::Status&)>) override {}
    void fetchAnswer(const std::string&,
                     std::function<void(const Json&, const foundation::Status&)>) override {}
    void writeCache(const std::string&, const Json&) override {}
    std::optional<Json> cachedProjects() override {
        auto group = app_.getFindExpertProjectsDefaultGroup();
        return group ? app_.getFindExpertProjectsCacheInfo(*group) : std::nullopt;
    }
    void fetchProjects(std::function<void(bool)> done) override {
        ++fetches;
        app_.loadTDProjectsListData([this, done](bool stored) {
            lastStored = stored;
            done(stored);
        });
    }

    int fetches = 0;
    std::optional<bool> lastStored;

  private:
    MySingleton& app_;
    DBAction& contacts_;
};

TEST(ProjectDirectoryTest, TheProjectPageShowsTheServersProjectsAndSearchesThem) {
    ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
    ui::testing::UiTestEnvironment ui;
    contacts::testing::ContactsTestEnvironment contacts(kUser);
    MySingleton& app = contacts.env().app();
    app.userDefaults().set(kUserNameKey, kUser);
    foundation::NotificationCenter center;
    auto server = JsonRpcMethods::create(app, serverOptionsOnStack(center));
    app.setServerClient(server);
    const auto pump = [&](const std::function<bool()>& done) { return pumpUntil(ui, done); };
    const auto signedInToServers = signInWithClient(*server, kUser);
    ASSERT_TRUE(pump([&] { return *signedInToServers; }));
    const auto signedIn = requestToken(*server, kUser);
    ASSERT_TRUE(pump([&] { return *signedIn; }));

    auto store = contacts.openStore();
    ProjectsOnServer host(app, *store);
    auto screen = std::make_shared<experts::ExpertViewController>(host);
    auto nav = std::make_shared<ui::NavigationController>(screen);
    auto window = ui.showWindow(nav);
    ui.advance(1);

    // Nothing kept yet: the page fetches the organisation and keeps it.
    screen->selectPage(experts::ExpertViewController::kProjectsPage);
    ASSERT_TRUE(pump([&] { return host.lastStored.has_value(); }));
    ASSERT_EQ(host.lastStored, true);
    EXPECT_EQ(app.getFindExpertProjectsDefaultGroup(), "020");
    auto& projects = *screen->projectsView();
    ASSERT_EQ(projects.rows().size(), 2u);
    EXPECT_EQ(projects.projectTree()->project(projects.rows()[0].code)->name, "智慧园区");

    // The first project: its delivery sub-project, then its own people.
    projects.tapRow(0);
    ASSERT_GE(projects.rows().size(), 2u);
    EXPECT_EQ(projects.rows()[1].kind, experts::DirectoryRow::Kind::kDepartment);
    EXPECT_EQ(projects.rows()[2].kind, experts::DirectoryRow::Kind::kExpert);
    projects.tapRow(2);  // ticked through the selection bar
    EXPECT_EQ(screen->toolBarView()->selectMemberArray().size(), 1u);

    // The second project's sub-project lists the user among its experts.
    const std::size_t second = projects.rows().size() - 1;
    projects.tapRow(second);
    projects.tapRow(second + 1);
    ui.advance(1);
    auto* people = dynamic_cast<experts::TDDepartmentViewController*>(nav->topViewController());
    ASSERT_NE(people, nullptr);
    bool listsUser = false;
    for (const Json& person : people->dataSource())
        listsUser = listsUser || person.value("phone", "") == kUser;
    EXPECT_TRUE(listsUser);
    nav->popViewController(false);
    ui.advance(1);

    // The search finds the user by the introduction the server gave.
    screen->shouldBeginEditing(*screen->expertSearchBar());
    screen->textDidChange(*screen->expertSearchBar(), "终端专家");
    auto& search = *screen->projectsSearchView();
    ASSERT_TRUE(pump([&] { return search.rows().size() == 1; }));
    search.tapRow(0);
    ASSERT_TRUE(pump([&] { return search.rows().size() == 2; }));
    search.tapRow(1);  // the sub-project: only its matching people
    ui.advance(1);
    people = dynamic_cast<experts::TDDepartmentViewController*>(nav->topViewController());
    ASSERT_NE(people, nullptr);
    ASSERT_EQ(people->dataSource().size(), 1u);
    EXPECT_EQ(people->dataSource()[0]["phone"], kUser);
    EXPECT_EQ(host.fetches, 1);
}

}  // namespace
}  // namespace integration
