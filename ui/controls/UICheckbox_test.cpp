#include "ui/controls/UICheckbox.h"

#include <gtest/gtest.h>

#include "ui/controls/testing/ControlsTestEnvironment.h"

namespace {

TEST(UICheckboxTest, EachTouchFlipsCheckedAndStillSendsItsActions) {
    controls::testing::ControlsTestEnvironment env;
    auto box = std::make_shared<UICheckbox>(ui::Rect{10, 10, 30, 30});
    env.host().addSubview(box);
    int upInside = 0;
    box->addAction(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++upInside; });

    EXPECT_FALSE(box->checked());
    ui::testing::tap(*box);
    EXPECT_TRUE(box->checked());
    EXPECT_TRUE(box->isSelected());
    ui::testing::tap(*box);
    EXPECT_FALSE(box->checked());
    EXPECT_EQ(upInside, 2);

    // The flip happens as the finger lands, even when it leaves again.
    ui::testing::drag(*box, {15, 15}, {300, 300});
    EXPECT_TRUE(box->checked());
    EXPECT_EQ(upInside, 2);
}

TEST(UICheckboxTest, CheckedIsTheSelectedStateAndLayoutLoadingClearsTheBackground) {
    auto box = std::make_shared<UICheckbox>();
    box->setBackgroundColor(ui::Color::red());
    box->awakeFromNib();
    EXPECT_EQ(box->backgroundColor(), ui::Color::clear());
    box->setChecked(true);
    EXPECT_TRUE(box->isSelected());
    EXPECT_TRUE(box->groupButtons().empty());
    box->setGroupButtons({std::make_shared<ui::Button>()});
    EXPECT_EQ(box->groupButtons().size(), 1u);
}

}  // namespace
