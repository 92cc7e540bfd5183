#include "account/TDAboutViewController.h"

#include <gtest/gtest.h>

#include "account/GuideView.h"
#include "account/testing/AccountTest.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/NavigationController.h"

namespace account {
namespace {

class AboutAndGuideTest : public testing::AccountTest {
  protected:
    void setVersion(const std::string& version) {
        auto device = foundation::DeviceInfo::current();
        device.appVersion = version;
        foundation::DeviceInfo::setCurrent(device);
    }
    ~AboutAndGuideTest() override { foundation::DeviceInfo::setCurrent(previous_); }

  private:
    foundation::DeviceInfo previous_ = foundation::DeviceInfo::current();
};

TEST(AboutRulesTest, TheBackgroundFollowsTheScreenHeight) {
    EXPECT_EQ(TDAboutViewController::backgroundNameForScreenHeight(480), "TD_about_bg_320");
    EXPECT_EQ(TDAboutViewController::backgroundNameForScreenHeight(568), "TD_about_bg_568");
    EXPECT_EQ(TDAboutViewController::backgroundNameForScreenHeight(667), "TD_about_bg_667");
    EXPECT_EQ(TDAboutViewController::backgroundNameForScreenHeight(736), "TD_about_bg_736");
    EXPECT_EQ(TDAboutViewController::backgroundNameForScreenHeight(812), "");
}

TEST_F(AboutAndGuideTest, AboutShowsTheVersionAndGoesBack) {
    setVersion("4.3.6");
    auto about = std::make_shared<TDAboutViewController>(&env.app());
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    auto window = ui.showWindow(nav);
    nav->pushViewController(about, false);
    ui.advance(0);
    EXPECT_EQ(about->title(), "关于");
    EXPECT_EQ(about->TDAppVersion()->text(), "版本号: 4.3.6");
    EXPECT_FALSE(about->TDIconImageView()->image().isNull());
    EXPECT_TRUE(about->hidesBottomBarWhenPushed());
    about->backAction();
    ui.advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(AboutAndGuideTest, AGuideHintShowsOncePerVersionAndKey) {
    setVersion("4.3.6");
    auto guide = GuideView::makeIfDue("key_guide_3", &env.app());
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->tag(), kGuideViewTag);
    EXPECT_FALSE(guide->gImageView()->image().isNull());
    EXPECT_EQ(GuideView::makeIfDue("key_guide_3", &env.app()), nullptr);
    EXPECT_NE(GuideView::makeIfDue("key_guide_1", &env.app()), nullptr);
    EXPECT_EQ(GuideView::makeIfDue("key_guide_9", &env.app()), nullptr);
    EXPECT_EQ(GuideView::makeIfDue("", &env.app()), nullptr);
    EXPECT_EQ(env.defaults().object(kGuideDisplayRecordKey),
              (foundation::Json{"4.3.6##key_guide_3", "4.3.6##key_guide_1"}));
}

TEST_F(AboutAndGuideTest, OtherVersionsShowNoGuideHint) {
    setVersion("4.3.7");
    EXPECT_EQ(GuideView::makeIfDue("key_guide_1", &env.app()), nullptr);
}

TEST_F(AboutAndGuideTest, ATapRemovesTheHint) {
    setVersion("4.3.6");
    auto window = ui.showWindow();
    auto guide = GuideView::makeIfDue("key_guide_2", &env.app());
    ASSERT_NE(guide, nullptr);
    window->addSubview(guide);
    std::weak_ptr<ui::View> weak = guide;
    guide.reset();
    ui::testing::tap(*weak.lock());
    ui.advance(1);
    EXPECT_EQ(window->viewWithTag(kGuideViewTag), nullptr);
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace account
