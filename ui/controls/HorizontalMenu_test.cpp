#include "ui/controls/HorizontalMenu.h"

#include <gtest/gtest.h>

#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/controls/AppDelegateHooks.h"
#include "ui/controls/testing/ControlsTestEnvironment.h"
#include "ui/controls/testing/SnapshotTest.h"

namespace {

using controls::testing::ControlsTestEnvironment;
using ui::Rect;

struct RecordingDelegate : HorizontalMenuDelegate {
    void HorizontalMenuItemSelected(const std::string& type) override { selected.push_back(type); }
    void HorizontalMenuAnimated(bool wasOpen) override { animated.push_back(wasOpen); }
    std::vector<std::string> selected;
    std::vector<bool> animated;
};

struct DisablingDataSource : HorizontalMenuDataSource {
    bool HorizontalMenuIsEnabledMenuItem(HorizontalMenu&, const std::string& type) override {
        asked.push_back(type);
        return type != disabled;
    }
    std::string disabled;
    std::vector<std::string> asked;
};

struct GuideRecorder : AppDelegateHooks {
    ui::Window* window() override { return nullptr; }
    void loadGuideImageWithKey(const std::string& key) override { keys.push_back(key); }
    std::vector<std::string> keys;
};

class HorizontalMenuTest : public ::testing::Test {
  protected:
    HorizontalMenuTest() {
        env_.host().addSubview(menu_);
        menu_->setDelegate(&delegate_);
        setAppDelegate(&app_);
    }
    ~HorizontalMenuTest() override {
        setAppDelegate(nullptr);
        foundation::DeviceInfo::resetCurrent();
    }
    void open() {
        menu_->animateOpen();
        env_.advance(0.3);
        ASSERT_TRUE(menu_->isOpen());
    }
    ui::View* item(int index) { return menu_->mainView()->viewWithTag(100 + index); }

    ControlsTestEnvironment env_;
    std::shared_ptr<HorizontalMenu> menu_ = std::make_shared<HorizontalMenu>();
    RecordingDelegate delegate_;
    GuideRecorder app_;
};

TEST_F(HorizontalMenuTest, StartsClosedOneScreenAbove) {
    EXPECT_TRUE(menu_->isHidden());
    EXPECT_FALSE(menu_->isOpen());
    EXPECT_EQ(menu_->frame(), (Rect{0, -548, 320, 548}));
    EXPECT_EQ(menu_->mainView()->frame(), (Rect{0, -60, 320, 60}));
    EXPECT_EQ(menu_->mainView()->backgroundColor(), ui::Color::white());
    EXPECT_EQ(menu_->animationDuration(), 0.3);
}

TEST_F(HorizontalMenuTest, TwoActionsSplitTheBarWithTitlesCentredAndIconsAtTheirLeft) {
    menu_->createMainView();
    ASSERT_EQ(menu_->mainView()->subviews().size(), 2u);
    EXPECT_EQ(item(0)->frame(), (Rect{0, 0, 160, 60}));
    EXPECT_EQ(item(1)->frame(), (Rect{160, 0, 160, 60}));

    // Fixed metrics: a CJK character of the system font 15 is 15 wide.
    auto* title = dynamic_cast<ui::Label*>(item(0)->subviews()[0].get());
    auto* icon = dynamic_cast<ui::ImageView*>(item(0)->subviews()[1].get());
    ASSERT_TRUE(title && icon);
    EXPECT_EQ(title->text(), "发帖");
    EXPECT_EQ(title->frame(), (Rect{65, 0, 30, 60}));
    EXPECT_EQ(icon->frame(), (Rect{40, 20, 20, 20}));
    EXPECT_FALSE(icon->image().isNull());
    EXPECT_EQ(dynamic_cast<ui::Label*>(item(1)->subviews()[0].get())->text(), "圈子空间");

    // A separator after every action but the last.
    ASSERT_EQ(item(0)->subviews().size(), 3u);
    EXPECT_EQ(item(0)->subviews()[2]->frame(), (Rect{160, 5, 1, 50}));
    EXPECT_EQ(item(1)->subviews().size(), 2u);
}

TEST_F(HorizontalMenuTest, ATitleTooWideForItsItemWrapsInTheItemLessThirty) {
    ui::ScopedScreen narrow({100, 568});
    auto menu = std::make_shared<HorizontalMenu>();
    menu->createMainView();
    // Items are 50 wide; "圈子空间" measures 60, so it gets 20 and wraps.
    auto* title = dynamic_cast<ui::Label*>(menu->mainView()->viewWithTag(101)->subviews()[0].get());
    EXPECT_EQ(title->frame(), (Rect{15, 0, 20, 60}));
    EXPECT_EQ(title->numberOfLines(), 0);
}

TEST_F(HorizontalMenuTest, TheDataSourceGreysActionsOutUntilTheNextBuild) {
    menu_->createMainView();
    EXPECT_EQ(item(0)->backgroundColor(), ui::Color::clear());

    DisablingDataSource source;
    source.disabled = ItemType_Space;
    menu_->setDataSource(&source);
    EXPECT_EQ(item(1)->backgroundColor(), ui::Color::clear());
    menu_->createMainView();
    EXPECT_EQ(source.asked, (std::vector<std::string>{ItemType_Post, ItemType_Space}));
    EXPECT_EQ(item(0)->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(item(1)->backgroundColor(), ui::Color::gray());
    EXPECT_EQ(menu_->mainView()->subviews().size(), 2u);
}

TEST_F(HorizontalMenuTest, OpensAndClosesTellingTheDelegateWhatItWas) {
    menu_->animateOpen();
    EXPECT_TRUE(menu_->isOpen());
    EXPECT_FALSE(menu_->isHidden());
    EXPECT_EQ(menu_->frame(), (Rect{0, 0, 320, 548}));
    env_.advance(0.3);
    EXPECT_EQ(menu_->mainView()->frame(), (Rect{0, 0, 320, 60}));
    EXPECT_EQ(menu_->bgView()->backgroundColor(), ui::Color::black());
    EXPECT_DOUBLE_EQ(menu_->bgView()->alpha(), 0.6);

    menu_->animateOpen();
    EXPECT_FALSE(menu_->isOpen());
    EXPECT_FALSE(menu_->isHidden());
    env_.advance(0.3);
    EXPECT_TRUE(menu_->isHidden());
    EXPECT_EQ(menu_->frame(), (Rect{0, -548, 320, 548}));
    EXPECT_EQ(menu_->mainView()->frame(), (Rect{0, -60, 320, 60}));
    EXPECT_EQ(delegate_.animated, (std::vector<bool>{false, true}));
}

TEST_F(HorizontalMenuTest, OpeningAsksForTheGuideOutsideTheSiblingBuild) {
    open();
    EXPECT_EQ(app_.keys, (std::vector<std::string>{"key_guide_3"}));

    auto device = foundation::DeviceInfo::current();
    device.bundleIdentifier = "com.kovara.pelmora";
    foundation::DeviceInfo::setCurrent(device);
    menu_->animateOpen();
    env_.advance(0.3);
    open();
    EXPECT_EQ(app_.keys.size(), 1u);
}

TEST_F(HorizontalMenuTest, TapsReportTheActionAndLeaveTheMenuOpen) {
    DisablingDataSource source;
    source.disabled = ItemType_Post;
    menu_->setDataSource(&source);
    menu_->createMainView();
    open();
    ui::testing::tap(*item(0));            // greyed, reported all the same
    ui::testing::tap(*item(1), {45, 30});  // on the icon
    EXPECT_EQ(delegate_.selected, (std::vector<std::string>{ItemType_Post, ItemType_Space}));
    EXPECT_TRUE(menu_->isOpen());
}

TEST_F(HorizontalMenuTest, ATapOnTheDimmedBackgroundCloses) {
    menu_->createMainView();
    open();
    ui::testing::tap(*menu_->bgView(), {160, 300});
    EXPECT_FALSE(menu_->isOpen());
    env_.advance(0.3);
    EXPECT_TRUE(menu_->isHidden());
    EXPECT_TRUE(delegate_.selected.empty());
}

TEST_F(HorizontalMenuTest, ReSetClosesWithoutANotice) {
    open();
    menu_->reSet();
    EXPECT_FALSE(menu_->isOpen());
    EXPECT_TRUE(menu_->isHidden());
    EXPECT_EQ(menu_->frame(), (Rect{0, -548, 320, 548}));
    EXPECT_EQ(menu_->mainView()->frame(), (Rect{0, -60, 320, 60}));
    EXPECT_EQ(delegate_.animated, (std::vector<bool>{false}));
}

class HorizontalMenuSnapshot : public controls::testing::SnapshotTest {};

TEST_F(HorizontalMenuSnapshot, OpenWithTheSpaceGreyedOut) {
    auto& host = env_.host();
    host.setBackgroundColor(ui::Color::rgb255(235, 235, 240));
    auto menu = std::make_shared<HorizontalMenu>();
    DisablingDataSource source;
    source.disabled = ItemType_Space;
    menu->setDataSource(&source);
    menu->createMainView();
    host.addSubview(menu);
    menu->animateOpen();
    env_.advance(0.3);
    menu->setFrame({0, 0, 320, 200});
    menu->bgView()->setFrame({0, 0, 320, 200});
    EXPECT_TRUE(matches(*menu, "horizontal_menu_open"));
}

}  // namespace
