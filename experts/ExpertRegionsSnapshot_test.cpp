// The find-expert screen over the local stack's demo directory, as a
// Guangzhou expert sees it: the drop-down lists every region of the user's
// province, and picking another region moves the tree and the search there.
// Compared with the reference pictures in testdata/snapshots
// (UPDATE_SNAPSHOTS=1 rewrites them).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "experts/ExpertViewController.h"
#include "experts/SingletonSharedData.h"
#include "experts/testing/QuietScreenHost.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "store/contacts/DBAction.h"
#include "store/contacts/DirectoryFiles.h"
#include "store/contacts/DirectoryImport.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"

namespace experts {
namespace {

using foundation::Json;

constexpr const char* kEnterCode = "1000000000000001";
constexpr const char* kUser = "13800000002";  // 王芳, 广州分公司, province 44

std::string demoDirectory() {
    std::ifstream in(std::filesystem::path(APP_SOURCE_DIR) /
                     "tools/devserver/seed/directory/kovara_demo.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The answers of the server's expert directory per region, as the devserver
// gives them for the demo directory.
Json answerOf(std::initializer_list<const char*> mobiles) {
    Json experts = Json::array();
    for (const char* mobile : mobiles)
        experts.push_back({{"PHONE_NO", mobile}, {"IS_DEPT_INTERFACE", "0"}, {"ICR", "3"}});
    return {{"status", "0"}, {"experts", experts}, {"constacts", Json::array()}};
}

class RegionsHost : public testing::QuietScreenHost {
  public:
    explicit RegionsHost(DBAction& contacts) : contacts_(contacts) {}
    DBAction& contacts() override { return contacts_; }
    std::string enterCode() override { return kEnterCode; }
    std::string userCityId() override { return "020"; }
    std::string userMobile() override { return kUser; }
    Json cachedAnswer(const std::string& group) override {
        auto it = cache.find(group);
        return it == cache.end() ? Json::object() : it->second;
    }
    void queryOnlineExperts(std::function<void(const Json&, const foundation::Status&)> reply) override {
        reply({{"status", "0"}, {"result", Json::array()}}, foundation::Status::ok());
    }
    void fetchAnswer(const std::string& group,
                     std::function<void(const Json&, const foundation::Status&)> reply) override {
        fetched.push_back(group);
        reply(server.at(group), foundation::Status::ok());
    }
    void writeCache(const std::string& group, const Json& answer) override { cache[group] = answer; }

    std::map<std::string, Json> cache{{"020", answerOf({"13800000002", "13800000004"})}};
    std::map<std::string, Json> server{{"0755", answerOf({"13900000011", "13900000015"})}};
    std::vector<std::string> fetched;

  private:
    DBAction& contacts_;
};

class ExpertRegions : public ::testing::Test {
  protected:
    contacts::testing::ContactsTestEnvironment env{kUser};
    std::shared_ptr<DBAction> contacts;
    ui::testing::UiTestEnvironment ui;
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    std::unique_ptr<RegionsHost> host;
    std::shared_ptr<ExpertViewController> screen;
    std::shared_ptr<ui::Window> window;

    void SetUp() override {
        SingletonSharedData::instance().reset();
        env.services().province = "44";
        env.services().enterCode = kEnterCode;
        contacts = env.openStore();
        ASSERT_TRUE(contacts);
        auto selection =
            contacts::selectForFullImport(contacts::readRecordText(demoDirectory()).records);
        ASSERT_EQ(contacts::writeFullImport(*contacts, selection), 0);
        contacts->loadOrgTree();
        host = std::make_unique<RegionsHost>(*contacts);
        screen = std::make_shared<ExpertViewController>(*host);
        window = ui.showWindow(std::make_shared<ui::NavigationController>(screen));
        ui.advance(1);
    }
    void TearDown() override { SingletonSharedData::instance().reset(); }

    ::testing::AssertionResult matches(const std::string& name) {
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }
    static std::vector<std::string> rowTitles(TDDepartmentView& list) {
        std::vector<std::string> titles;
        for (const auto& row : list.rows().rows())
            titles.push_back(row.code);
        return titles;
    }
};

TEST_F(ExpertRegions, TheDropDownListsEveryRegionAndAPickedOneIsSearched) {
    ui::testing::tap(*screen->rightButton());
    ui.advance(0.6);
    auto* panel = screen->showAllDeptsView();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isOpen());
    // Five regions, two to a row, the user's own first and highlighted.
    std::vector<std::string> ids;
    for (const auto& row : panel->newDataSource())
        for (const Json& entry : row)
            ids.push_back(entry.value("deptid", ""));
    EXPECT_EQ(ids, (std::vector<std::string>{"020", "0755", "0757", "0769", "0756"}));
    EXPECT_EQ(panel->newDataSource().size(), 3u);
    EXPECT_EQ(panel->currentDeptId(), "020");
    EXPECT_TRUE(matches("find_expert_regions"));

    // 深圳分公司, the right half of the first row.
    panel->tableView()->layoutIfNeeded();
    auto* cell = dynamic_cast<TDShowDeptsCell*>(panel->tableView()->cellForRow({0, 0}));
    ASSERT_NE(cell, nullptr);
    ui::testing::tap(*cell->secondHalf());
    ui.advance(1.5);
    EXPECT_EQ(host->fetched, std::vector<std::string>{"0755"});
    EXPECT_EQ(screen->defaultDeptId(), "0755");
    EXPECT_FALSE(panel->isOpen());
    EXPECT_EQ(panel->currentDeptId(), "0755");
    // Its two departments, each with its expert.
    EXPECT_EQ(rowTitles(*screen->departmentContentView()),
              (std::vector<std::string>{"075510", "075520"}));
    EXPECT_TRUE(matches("find_expert_region_picked"));

    // The search now finds the region's 张.
    screen->shouldBeginEditing(*screen->expertSearchBar());
    screen->expertSearchBar()->setText("张");
    screen->textDidChange(*screen->expertSearchBar(), "张");
    host->queue->sync([] {});
    ui.runMain();
    ui.advance(0.1);
    // Found through its department and subject group, which open into it.
    auto& search = *screen->aExpertSearchView();
    ASSERT_EQ(rowTitles(search), std::vector<std::string>{"075510"});
    search.tapRow(0);  // the department: its subject group
    search.tapRow(1);  // the group: its expert
    ui.advance(0.5);
    std::vector<std::string> found;
    for (const auto& row : search.rows().rows())
        if (row.kind == DirectoryRow::Kind::kExpert)
            found.push_back(screen->directory()->experts()[row.expert].name);
    // 张强 of 深圳; 佛山's 张敏 is in another region's directory.
    EXPECT_EQ(found, std::vector<std::string>{"张强"});
    EXPECT_TRUE(matches("find_expert_region_search"));
}

}  // namespace
}  // namespace experts
