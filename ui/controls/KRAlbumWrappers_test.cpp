#include <gtest/gtest.h>

#include "ui/controls/AppDelegateHooks.h"
#include "ui/controls/KRAlbumActionSheet.h"
#include "ui/controls/KRAlbumAlertView.h"
#include "ui/controls/testing/ControlsTestEnvironment.h"

namespace {

using controls::testing::ControlsTestEnvironment;

class KRAlbumWrappersTest : public ::testing::Test {
  protected:
    ControlsTestEnvironment env_;
    std::vector<int> chosen_;
};

TEST_F(KRAlbumWrappersTest, TheAlertWrapperHandsTheClickedIndexToItsBlock) {
    auto wrapper = std::make_shared<KRAlbumAlertView>();
    wrapper->setAlertView(std::make_shared<ui::AlertView>(
        "删除问题", "确定删除?", std::weak_ptr<ui::AlertViewDelegate>{}, "取消",
        std::vector<std::string>{"确定"}));
    wrapper->setHandleSelectEvent([this](int index) { chosen_.push_back(index); });
    wrapper->show();
    ASSERT_TRUE(wrapper->alertView()->isVisible());
    EXPECT_EQ(wrapper->alertView()->delegate(), wrapper);

    wrapper->alertView()->clickButton(1);
    // At the click, before the alert has faded.
    EXPECT_EQ(chosen_, (std::vector<int>{1}));
    env_.advance(0.3);
    EXPECT_EQ(chosen_, (std::vector<int>{1}));
}

TEST_F(KRAlbumWrappersTest, TheSheetWrapperReportsOnceTheSheetHasGone) {
    auto wrapper = std::make_shared<KRAlbumActionSheet>();
    wrapper->setActionSheet(
        std::make_shared<ui::ActionSheet>("", std::weak_ptr<ui::ActionSheetDelegate>{}, "取消", "",
                                          std::vector<std::string>{"拍照", "从相册选择"}));
    wrapper->setHandleSelectEvent([this](int index) { chosen_.push_back(index); });
    wrapper->show();
    ASSERT_TRUE(wrapper->actionSheet()->isVisible());
    EXPECT_EQ(wrapper->actionSheet()->actionSheetStyle(), ui::ActionSheetStyle::Automatic);

    const int photo = wrapper->actionSheet()->firstOtherButtonIndex();
    wrapper->actionSheet()->clickButton(photo);
    EXPECT_TRUE(chosen_.empty());
    env_.advance(0.3);
    EXPECT_EQ(chosen_, (std::vector<int>{photo}));
}

TEST_F(KRAlbumWrappersTest, NothingToShowOrNoBlockDoesNothing) {
    auto alert = std::make_shared<KRAlbumAlertView>();
    alert->show();
    auto sheet = std::make_shared<KRAlbumActionSheet>();
    sheet->show();
    sheet->showInView(&env_.host());

    alert->setAlertView(std::make_shared<ui::AlertView>("t", "m"));
    alert->alertView()->addButtonWithTitle("好");
    alert->show();
    alert->alertView()->clickButton(0);
    env_.advance(0.3);
    EXPECT_FALSE(alert->alertView()->isVisible());
}

TEST_F(KRAlbumWrappersTest, AWrapperLetGoOfTellsNobody) {
    auto wrapper = std::make_shared<KRAlbumAlertView>();
    auto alert = std::make_shared<ui::AlertView>("t", "m");
    alert->addButtonWithTitle("好");
    wrapper->setAlertView(alert);
    wrapper->setHandleSelectEvent([this](int index) { chosen_.push_back(index); });
    wrapper->show();
    wrapper.reset();
    alert->clickButton(0);
    env_.advance(0.3);
    EXPECT_TRUE(chosen_.empty());
}

}  // namespace
