#include "account/CountryCodeViewController.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTest.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace account {
namespace {

class Chooser : public selectCountryCodeDelegate {
  public:
    std::vector<std::pair<std::string, std::string>> chosen;
    void selectCountryCode(const std::string& code, const std::string& name) override {
        chosen.emplace_back(code, name);
    }
};

class CountryPickerTest : public testing::AccountTest {
  protected:
    void show(const foundation::Json& list) {
        const auto file = env.root().path() / "codes.plist";
        ASSERT_TRUE(foundation::PropertyList::writeFile(file, list).isOk());
        picker = std::make_shared<CountryCodeViewController>(file);
        picker->setDelegate_ccvc(chooser);
        window = ui.showWindow(std::make_shared<ui::ViewController>());
        window->rootViewController()->presentViewController(
            std::make_shared<ui::NavigationController>(picker), false);
        ui.advance(1);
    }
    foundation::Json sample() {
        return {{"中国", "+86"},
                {"肯尼亚", "+254"},
                {"英国", "+44"},
                {"德国", "+49"},
                {"Kenya", "+254"}};
    }

    std::shared_ptr<Chooser> chooser = std::make_shared<Chooser>();
    std::shared_ptr<CountryCodeViewController> picker;
    std::shared_ptr<ui::Window> window;
};

TEST_F(CountryPickerTest, SectionsFollowThePinyinOfTheNames) {
    show(sample());
    EXPECT_EQ(picker->keys(), (std::vector<std::string>{kTableSearchSymbol, "D", "K", "Y", "Z"}));
    auto* table = picker->ccTableView();
    EXPECT_EQ(picker->numberOfSections(*table), 4);
    // "肯尼亚" (KENNIYA) and "Kenya" (KENYA) share the K section, in pinyin order.
    EXPECT_EQ(picker->sectionDic().at("K"), (std::vector<std::string>{"肯尼亚", "Kenya"}));
    EXPECT_EQ(picker->titleForHeader(*table, 3), "Z");
    EXPECT_EQ(picker->title(), "国家和地区");
}

TEST_F(CountryPickerTest, TheSameNameInPinyinShowsOnceButIsFoundByTheSearch) {
    show({{"中国", "+86"}, {"钟国", "+99"}});
    ASSERT_EQ(picker->sectionDic().at("Z").size(), 1u);
    picker->shouldReloadTableForSearchString(*picker->searchDC(), "国");
    EXPECT_EQ(picker->searchCountryArray().size(), 2u);
}

TEST_F(CountryPickerTest, ACellShowsTheNameAndTheCodeAfterIt) {
    show(sample());
    auto cell = picker->cellForRow(*picker->ccTableView(), {3, 0});
    auto* name = static_cast<ui::Label*>(cell->contentView()->viewWithTag(kCountryNameLabelTag));
    auto* code = static_cast<ui::Label*>(cell->contentView()->viewWithTag(kCountryCodeLabelTag));
    EXPECT_EQ(name->text(), "中国");
    EXPECT_EQ(code->text(), "+86");
    EXPECT_DOUBLE_EQ(name->frame().x(), 13);
    EXPECT_DOUBLE_EQ(code->frame().x(), name->frame().maxX() + 5);
}

TEST_F(CountryPickerTest, SearchIsPlainCaseSensitiveContainment) {
    show(sample());
    auto& search = *picker->searchDC();
    EXPECT_TRUE(picker->shouldReloadTableForSearchString(search, "Ken"));
    EXPECT_EQ(picker->searchCountryArray(), std::vector<std::string>{"Kenya"});
    // An empty text keeps the last results; another case finds nothing.
    EXPECT_FALSE(picker->shouldReloadTableForSearchString(search, ""));
    EXPECT_EQ(picker->searchCountryArray().size(), 1u);
    picker->shouldReloadTableForSearchString(search, "ken");
    EXPECT_TRUE(picker->searchCountryArray().empty());
    picker->shouldReloadTableForSearchString(search, "国");
    picker->willEndSearch(search);
    EXPECT_TRUE(picker->searchCountryArray().empty());
}

TEST_F(CountryPickerTest, TouchingACountryHandsItsCodeOverAndCloses) {
    show(sample());
    picker->didSelectRow(*picker->ccTableView(), {2, 0});
    ASSERT_EQ(chooser->chosen.size(), 1u);
    EXPECT_EQ(chooser->chosen[0], (std::pair<std::string, std::string>{"+44", "英国"}));
    ui.advance(1);
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
}

TEST_F(CountryPickerTest, TheIndexMovesToASection) {
    show(sample());
    auto* table = picker->ccTableView();
    picker->selectIndexTitle(4);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, table->rectForSection(3).y());
    picker->selectIndexTitle(0);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0);
}

TEST_F(CountryPickerTest, AMissingListGivesAnEmptyPicker) {
    picker = std::make_shared<CountryCodeViewController>(env.root().path() / "missing.plist");
    window = ui.showWindow(std::make_shared<ui::NavigationController>(picker));
    ui.advance(1);
    EXPECT_EQ(picker->keys(), std::vector<std::string>{kTableSearchSymbol});
    EXPECT_EQ(picker->numberOfSections(*picker->ccTableView()), 0);
}

TEST_F(CountryPickerTest, TheAppsListOffersTheDefaultCodes) {
    show(foundation::PropertyList::readFile(CountryCodeViewController::defaultCodeList()).value());
    bool china = false;
    bool kenya = false;
    for (const auto& [name, code] : picker->countryDic()) {
        china |= code == "+86";
        kenya |= code == "+254";
    }
    EXPECT_TRUE(china);
    EXPECT_TRUE(kenya);
}

}  // namespace
}  // namespace account
