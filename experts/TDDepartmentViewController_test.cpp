// The directory level screen over the generated directory with the
// hand-made departments: 数据中心 (H1) holds 李四 and the user and the
// department 存储组 (H2), which holds only 张三; 空部门 (H3) holds nobody.

#include "experts/TDDepartmentViewController.h"

#include <gtest/gtest.h>

#include "experts/testing/ExpertDirectoryFixture.h"
#include "store/contacts/OrgTree.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/Snapshot.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace experts {
namespace {

using foundation::Json;

class DepartmentLevel : public testing::ExpertDirectoryFixture {
  protected:
    ui::testing::UiTestEnvironment ui;
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;

    void SetUp() override {
        ExpertDirectoryFixture::SetUp();
        // The hand-made departments came after the import counted its people.
        store->withOrgTree([&](contacts::OrgTree& tree) {
            tree.node(options.enterCode, "H2")->dptCount = "1";
            contacts::countAllEmps(*tree.node(options.enterCode, "H1"));
            return 0;
        });
    }

    std::shared_ptr<TDDepartmentViewController> open(const std::string& deptId) {
        auto level = std::make_shared<TDDepartmentViewController>(store);
        level->setEnterCode(options.enterCode);
        level->setDataSource(TDDepartmentViewController::levelEntries(*store, options.enterCode, deptId));
        nav = std::make_shared<ui::NavigationController>(level);
        window = ui.showWindow(nav);
        ui.advance(1);
        return level;
    }
    TDDepartmentViewController* top() {
        return dynamic_cast<TDDepartmentViewController*>(nav->topViewController());
    }
    void select(int row) {
        top()->didSelectRow(*top()->tableView(), {0, row});
        ui.advance(1);
    }
    std::string textOf(int row) {
        auto cell = top()->cellForRow(*top()->tableView(), {0, row});
        if (cell->textLabel() && !cell->textLabel()->text().empty())
            return cell->textLabel()->text();
        auto* name = dynamic_cast<ui::Label*>(cell->contentView()->viewWithTag(13));
        // The tick is a picture: "select.png" ticked, "empty.png" not.
        auto* mark = dynamic_cast<ui::ImageView*>(cell->contentView()->viewWithTag(11));
        const auto ticked = media::ImageResources::shared().imageNamed("select.png");
        std::string tick;
        if (mark)
            tick = !mark->image().isNull() && mark->image().sharesPixelsWith(ticked) ? "✔" : "○";
        return tick + (name ? name->text() : "");
    }
};

TEST_F(DepartmentLevel, PeopleRowThenSubDepartmentsAndEachOpensItsLevel) {
    open("H1");
    ASSERT_EQ(top()->dataSource().size(), 2u);
    EXPECT_EQ(textOf(0), "直属人员");
    EXPECT_EQ(textOf(1), "存储组");
    window->layoutIfNeeded();
    EXPECT_TRUE(render::testing::matchesSnapshot(
        *window, std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / "department_level.png"));

    select(0);  // the people, one per row
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    ASSERT_EQ(top()->dataSource().size(), 2u);
    EXPECT_EQ(top()->enterCode(), options.enterCode);
    select(0);  // a person: the level stays
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    nav->popViewController(false);
    select(1);  // 存储组 has no sub-department: its people themselves
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    ASSERT_EQ(top()->dataSource().size(), 1u);
    EXPECT_EQ(textOf(0), "○张三");
}

TEST_F(DepartmentLevel, AnEmptyDepartmentOpensEmptyAndMarksFollowTheEntries) {
    open("H3");
    EXPECT_TRUE(top()->dataSource().empty());
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"name", "甲"}, {"phone", "1"}, {"isSelectKey", "YES"}}, "✔甲"},
        {{{"name", "乙"}, {"phone", "2"}, {"isSelectKey", "NO"}}, "○乙"},
        {{{"name", "丙"}, {"phone", "3"}}, "○丙"},
        // A name of another type counts as absent.
        {{{"name", 15}, {"phone", "4"}}, "○"},
        {{{"name", Json::array({1})}, {"phone", "5"}}, "○"},
    };
    std::vector<Json> entries;
    for (const auto& c : cases)
        entries.push_back(c.first);
    top()->setDataSource(entries);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(textOf(static_cast<int>(i)), cases[i].second);
}

// Person rows ask for the avatar by `phone`, on this level and on the levels
// it opens; a row without a phone keeps the default face.
TEST_F(DepartmentLevel, PersonRowsLoadTheAvatarByPhoneOnEveryLevel) {
    open("H1");
    std::vector<std::string> asked;
    top()->showAvatar = [&asked](const std::shared_ptr<ui::ImageView>&, const std::string& mobile) {
        asked.push_back(mobile);
    };
    select(0);  // the people of 数据中心, one per row
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    const auto people = top()->dataSource();
    ASSERT_FALSE(people.empty());
    for (int row = 0; row < static_cast<int>(people.size()); ++row)
        top()->cellForRow(*top()->tableView(), {0, row});
    std::vector<std::string> phones;
    for (const Json& person : people)
        phones.push_back(person["phone"].get<std::string>());
    EXPECT_EQ(asked, phones);

    top()->setDataSource({{{"name", "无号码"}}, {{"name", "号码是数字"}, {"phone", 13800000009}}});
    asked.clear();  // the reload may have drawn the rows already
    top()->cellForRow(*top()->tableView(), {0, 0});
    top()->cellForRow(*top()->tableView(), {0, 1});
    EXPECT_EQ(asked, std::vector<std::string>{"13800000009"});
}

}  // namespace
}  // namespace experts
