#include "ui/controls/TDSliderBtnView.h"

#include <gtest/gtest.h>

#include "ui/controls/testing/ControlsTestEnvironment.h"

namespace {

TEST(TDSliderBtnViewTest, FollowsTheFingerWithoutLimit) {
    controls::testing::ControlsTestEnvironment env;
    auto slider = std::make_shared<TDSliderBtnView>();
    slider->initViewWithFrame({100, 100, 40, 40});
    env.host().addSubview(slider);

    ui::testing::drag(*slider, {20, 20}, {30, 25}, 4);
    EXPECT_EQ(slider->center(), (ui::Point{130, 125}));

    // Nothing keeps it inside its superview.
    ui::testing::drag(*slider, {20, 20}, {-400, 20}, 8);
    EXPECT_EQ(slider->center(), (ui::Point{-290, 125}));
}

TEST(TDSliderBtnViewTest, CarriesWhatItsOwnerGaveIt) {
    auto slider = std::make_shared<TDSliderBtnView>();
    auto picture = std::make_shared<ui::ImageView>();
    auto label = std::make_shared<ui::Label>();
    slider->setSelectedBackground(picture);
    slider->setSelectedPointLabel(label);
    EXPECT_EQ(slider->selectedBackground(), picture);
    EXPECT_EQ(slider->selectedPointLabel(), label);
}

}  // namespace
