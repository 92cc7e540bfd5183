#include "ui/controls/FunctionMenu.h"

#include <gtest/gtest.h>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/controls/testing/ControlsTestEnvironment.h"
#include "ui/controls/testing/SnapshotTest.h"

namespace {

using controls::testing::ControlsTestEnvironment;
using ui::Rect;

struct RecordingDelegate : FunctionMenuDelegate {
    void menuItemSelected(const std::string& key) override {
        keys.push_back(key);
        openWhenReported.push_back(menu->isOpen());
    }
    FunctionMenu* menu = nullptr;
    std::vector<std::string> keys;
    std::vector<bool> openWhenReported;
};

class FunctionMenuTest : public ::testing::Test {
  protected:
    FunctionMenuTest() {
        env_.host().addSubview(menu_);
        delegate_.menu = menu_.get();
        menu_->setDelegate(&delegate_);
    }
    void open() {
        menu_->animateOpen();
        env_.advance(0.3);
        ASSERT_TRUE(menu_->isOpen());
    }
    ui::View* item(int index) { return menu_->mainView()->viewWithTag(100 + index); }

    ControlsTestEnvironment env_;
    std::shared_ptr<FunctionMenu> menu_ = std::make_shared<FunctionMenu>();
    RecordingDelegate delegate_;
};

TEST_F(FunctionMenuTest, StartsClosedOneScreenBelow) {
    EXPECT_TRUE(menu_->isHidden());
    EXPECT_FALSE(menu_->isOpen());
    EXPECT_EQ(menu_->frame(), (Rect{0, 548, 320, 548}));
    EXPECT_EQ(menu_->bgView()->frame(), (Rect{0, 0, 320, 548}));
    EXPECT_EQ(menu_->animationDuration(), 0.3);
    EXPECT_TRUE(menu_->functionItemsArray().empty());
    EXPECT_EQ(menu_->titleDic().at(Fun_Kerul_PYQ), "人脉圈");
    EXPECT_EQ(menu_->iconDic().at(Fun_QQ_KJ), "FM_Default_icon");
    EXPECT_EQ(menu_->iconDic().at(Fun_WeiXin_PYQ), "FM_wechat_icon.png");
    EXPECT_EQ(menu_->titleDic().size(), 10u);
}

TEST_F(FunctionMenuTest, AnEmptyListOpensWithTheSixDefaults) {
    menu_->animateOpen();
    EXPECT_TRUE(menu_->isOpen());
    EXPECT_FALSE(menu_->isHidden());
    EXPECT_EQ(menu_->frame(), (Rect{0, 0, 320, 548}));
    EXPECT_EQ(menu_->functionItemsArray(),
              (std::vector<std::string>{Fun_Kerul_HY, Fun_Kerul_PYQ, Fun_WeiXin_HY, Fun_WeiXin_PYQ,
                                        Fun_Tencent_WB, Fun_Sina_WB}));
    EXPECT_EQ(menu_->mainViewFrameH(), 215);

    env_.advance(0.3);
    // The panel rests 44 points above the bottom: centre 548 - 107 - 44.
    EXPECT_EQ(menu_->mainView()->center(), (ui::Point{160, 397}));
    EXPECT_EQ(menu_->bgView()->backgroundColor(), ui::Color::black());
    EXPECT_DOUBLE_EQ(menu_->bgView()->alpha(), 0.6);

    auto* cancel = dynamic_cast<ui::Button*>(menu_->mainView()->subviews().front().get());
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->frame(), (Rect{60, 171, 200, 44}));
    EXPECT_EQ(cancel->titleForState(ui::ControlState::Normal), "取  消");
    EXPECT_EQ(cancel->titleColorForState(ui::ControlState::Normal), ui::Color::blue());
}

TEST_F(FunctionMenuTest, RowsFollowTheItemCount) {
    struct Case {
        std::size_t items;
        std::int64_t panelHeight;
        Rect lastItem;
    };
    const Case cases[] = {
        {1, 130, {0, 0, 80, 85}},
        {4, 130, {240, 0, 80, 85}},
        {8, 215, {240, 85, 80, 85}},
        {9, 300, {0, 170, 80, 85}},
    };
    const std::vector<std::string> all = {Fun_WeiXin_HY,  Fun_WeiXin_PYQ, Fun_QQ_KJ,
                                          Fun_Tencent_WB, Fun_Sina_WB,    Fun_Kerul_HY,
                                          Fun_Kerul_PYQ,  Fun_SMS,        Fun_Email};
    for (const auto& c : cases) {
        menu_->setFunctionItemsArray({all.begin(), all.begin() + c.items});
        menu_->createMainView();
        EXPECT_EQ(menu_->mainViewFrameH(), c.panelHeight) << c.items;
        EXPECT_EQ(menu_->mainView()->frame(), (Rect{0, 548, 320, double(c.panelHeight)}))
            << c.items;
        ASSERT_NE(item(int(c.items) - 1), nullptr);
        EXPECT_EQ(item(int(c.items) - 1)->frame(), c.lastItem) << c.items;
        EXPECT_EQ(item(int(c.items)), nullptr) << c.items;
    }
}

TEST_F(FunctionMenuTest, AnItemIsAnIconOverATitleWithItsLines) {
    menu_->setFunctionItemsArray({Fun_SMS, Fun_Email, Fun_Report, Fun_QQ_KJ, Fun_Sina_WB});
    menu_->createMainView();

    auto* first = item(0);
    ASSERT_EQ(first->subviews().size(), 4u);
    auto* icon = dynamic_cast<ui::ImageView*>(first->subviews()[0].get());
    auto* title = dynamic_cast<ui::Label*>(first->subviews()[1].get());
    ASSERT_TRUE(icon && title);
    EXPECT_EQ(icon->frame(), (Rect{25, 15, 30, 30}));
    EXPECT_FALSE(icon->image().isNull());
    EXPECT_EQ(title->frame(), (Rect{0, 50, 80, 35}));
    EXPECT_EQ(title->text(), "短信");
    EXPECT_EQ(title->font(), ui::Font::system(13));
    EXPECT_EQ(title->numberOfLines(), 0);
    EXPECT_EQ(title->textAlignment(), ui::TextAlignment::Center);
    EXPECT_EQ(first->subviews()[2]->frame(), (Rect{80, 0, 1, 85}));
    EXPECT_EQ(first->subviews()[3]->frame(), (Rect{0, 85, 80, 1}));
    EXPECT_EQ(first->subviews()[3]->backgroundColor(), ui::Color::rgb255(223, 223, 223));

    // The fourth of a row has only the line under it.
    ASSERT_EQ(item(3)->subviews().size(), 3u);
    EXPECT_EQ(item(3)->subviews()[2]->frame(), (Rect{0, 85, 80, 1}));
    EXPECT_EQ(item(4)->subviews().size(), 4u);
}

TEST_F(FunctionMenuTest, ColumnsAreAQuarterOfTheScreenCutToWholePoints) {
    ui::ScopedScreen wide({375, 667});
    auto menu = std::make_shared<FunctionMenu>();
    menu->setFunctionItemsArray({Fun_SMS, Fun_Email, Fun_Report, Fun_QQ_KJ});
    menu->createMainView();
    EXPECT_EQ(menu->mainView()->viewWithTag(100)->frame(), (Rect{0, 0, 93, 85}));
    EXPECT_EQ(menu->mainView()->viewWithTag(103)->frame(), (Rect{279, 0, 93, 85}));
}

TEST_F(FunctionMenuTest, ATapOnAnItemClosesFirstThenReportsItsKey) {
    open();
    ui::testing::tap(*item(2));  // on its icon, which takes no touches
    EXPECT_EQ(delegate_.keys, (std::vector<std::string>{Fun_WeiXin_HY}));
    EXPECT_EQ(delegate_.openWhenReported, (std::vector<bool>{false}));

    env_.advance(0.3);
    EXPECT_TRUE(menu_->isHidden());
    EXPECT_EQ(menu_->frame(), (Rect{0, 548, 320, 548}));
    EXPECT_EQ(menu_->bgView()->backgroundColor(), ui::Color::clear());
}

TEST_F(FunctionMenuTest, ATapOnTheTitleFindsTheItemToo) {
    open();
    ui::testing::tap(*item(5), {40, 70});
    EXPECT_EQ(delegate_.keys, (std::vector<std::string>{Fun_Sina_WB}));
}

TEST_F(FunctionMenuTest, CancelAndTheDimmedBackgroundCloseWithoutAReport) {
    open();
    auto* cancel = menu_->mainView()->subviews().front().get();
    ui::testing::tap(*cancel);
    EXPECT_FALSE(menu_->isOpen());
    env_.advance(0.3);
    EXPECT_TRUE(menu_->isHidden());

    open();
    ui::testing::tap(*menu_->bgView(), {160, 100});
    EXPECT_FALSE(menu_->isOpen());
    env_.advance(0.3);
    EXPECT_TRUE(menu_->isHidden());
    EXPECT_TRUE(delegate_.keys.empty());
}

TEST_F(FunctionMenuTest, ALineOrThePanelItselfReportsNothing) {
    menu_->setFunctionItemsArray({Fun_SMS});
    open();
    ui::testing::tap(*menu_->mainView(), {200, 40});  // right of the only item
    EXPECT_TRUE(menu_->isOpen());
    EXPECT_TRUE(delegate_.keys.empty());
}

TEST_F(FunctionMenuTest, AnItemGoneFromAShortenedListIsNotReported) {
    open();
    auto* last = item(5);
    menu_->setFunctionItemsArray({Fun_SMS});
    ui::testing::tap(*last);
    EXPECT_FALSE(menu_->isOpen());
    EXPECT_TRUE(delegate_.keys.empty());
}

TEST_F(FunctionMenuTest, ResetClosesAtOnce) {
    open();
    menu_->reset();
    EXPECT_FALSE(menu_->isOpen());
    EXPECT_TRUE(menu_->isHidden());
    EXPECT_EQ(menu_->frame(), (Rect{0, 548, 320, 548}));
    EXPECT_EQ(menu_->mainView()->center(), (ui::Point{160, 548 + 107}));
    EXPECT_EQ(menu_->bgView()->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(menu_->bgView()->alpha(), 1);
}

TEST_F(FunctionMenuTest, AChangedListShowsAtTheNextOpening) {
    open();
    menu_->setFunctionItemsArray({Fun_SMS, Fun_Email});
    menu_->animateOpen();
    env_.advance(0.3);
    open();
    EXPECT_EQ(menu_->mainViewFrameH(), 130);
    EXPECT_EQ(item(2), nullptr);
}

class FunctionMenuSnapshot : public controls::testing::SnapshotTest {};

TEST_F(FunctionMenuSnapshot, OpenWithNineTargets) {
    auto& host = env_.host();
    host.setBackgroundColor(ui::Color::rgb255(235, 235, 240));
    auto menu = std::make_shared<FunctionMenu>();
    host.addSubview(menu);
    menu->setFunctionItemsArray({Fun_WeiXin_HY, Fun_WeiXin_PYQ, Fun_QQ_KJ, Fun_Tencent_WB,
                                 Fun_Sina_WB, Fun_Kerul_HY, Fun_Kerul_PYQ, Fun_SMS, Fun_Report});
    menu->animateOpen();
    env_.advance(0.3);
    EXPECT_TRUE(matches(*menu, "function_menu_open"));
}

}  // namespace
