// The medal strip: which picture and count each slot shows for a list of
// medal records, when the strip scrolls, and which description a tap hands
// to the card.

#include "experts/PersonOtherInfoTableViewCell.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/media/ImageResources.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace experts {
namespace {

using foundation::Json;

Json records(const std::vector<Json>& list) {
    return Json(list);
}

// The count is a Json so that a test can pass a string, an integer or a double. Without a
// description the record has no DESC member at all, rather than an empty one.
Json medal(const char* kind, Json num, const char* desc = nullptr) {
    Json record = {{"TYPE", kind}, {"NUM", std::move(num)}};
    if (desc)
        record["DESC"] = desc;
    return record;
}

// Two null images do not count as the same picture, so a name missing from the resources fails the
// check instead of matching an empty slot.
bool samePicture(const media::Image& a, const media::Image& b) {
    return !a.isNull() && !b.isNull() && a.bitmap().pixels == b.bitmap().pixels;
}

class MedalStrip : public ::testing::Test {
  protected:
    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<PersonOtherInfoTableViewCell> cell =
        std::make_shared<PersonOtherInfoTableViewCell>();
    std::shared_ptr<ui::Window> window;
    // One entry for each call of the description action, in order. An entry of nullopt means the
    // action was called without a text, which differs from no call.
    std::vector<std::optional<std::string>> shown;

    void SetUp() override {
        // The image resources are one shared object: picture() reads from this folder, and
        // TearDown() points it away again so that the setting does not reach the next test.
        media::ImageResources::shared().reset(
            std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
        window = ui.showWindow(std::make_shared<ui::ViewController>());
        cell->setFrame({0, 0, 320, 74});
        window->rootViewController()->view()->addSubview(cell);
        cell->initMedalData();
        cell->setShowMedalDescView(
            [this](const std::optional<std::string>& desc) { shown.push_back(desc); });
        // Taps are aimed from bounds and centres, so the layout is settled before a test starts.
        cell->layoutIfNeeded();
    }
    void TearDown() override { media::ImageResources::shared().reset({}, 2); }

    media::Image picture(const char* name) {
        return media::ImageResources::shared().imageNamed(name);
    }
    // Aims at the middle of the picture in the picture's own coordinates, whereas
    // tapShowMedalDesc() is given centres, which are in those of the parent view.
    void tapSlot(int slot) {
        ui::View* target = cell->medalImageView(slot);
        ui::testing::tap(*target, {target->bounds().width() / 2, target->bounds().height() / 2});
        ui.advance(1);
    }
};

// Kinds are listed in picture order, so slot k expects picture k. Odd indexes carry their own
// number as count: SM at index 1 sits in slot 2 with count "1" and expects medal_2_1, while SL in
// slot 1 has "0" and expects medal_1_0.
TEST_F(MedalStrip, NineRecordsShowEarnedAndUnearnedLooksAndScrollOver455) {
    const char* kinds[] = {"SL", "SM", "TR", "GS", "NX", "HD", "YY", "WRM", "ZG"};
    Json list = Json::array();
    for (int i = 0; i < 9; ++i)
        list.push_back(medal(kinds[i], i % 2 ? Json(std::to_string(i)) : Json("0")));
    cell->relayoutMedalImageViewList(list);
    for (int k = 1; k <= 9; ++k) {
        const bool earned = (k - 1) % 2 == 1;
        const std::string name = "medal_" + std::to_string(k) + (earned ? "_1" : "_0");
        EXPECT_TRUE(samePicture(cell->medalImageView(k)->image(), picture(name.c_str()))) << k;
        EXPECT_EQ(cell->medalLabel(k)->text(), earned ? std::to_string(k - 1) : "0") << k;
    }
    // The cell is 320 wide, so a content width of 455 scrolls sideways; the height equals the
    // visible height, so nothing scrolls vertically.
    EXPECT_EQ(cell->meDalScrollView()->contentSize().width, 455);
    EXPECT_EQ(cell->meDalScrollView()->contentSize().height,
              cell->meDalScrollView()->bounds().height());
}

TEST_F(MedalStrip, ShortListsFillTheirSlotsOnlyAndLeaveTheContentSize) {
    const ui::Size before = cell->meDalScrollView()->contentSize();
    // ZG comes first here but keeps its own picture number: slot 1 expects medal_9_1, not
    // medal_1_1.
    cell->relayoutMedalImageViewList(
        records({medal("ZG", 3, "资格"), medal("XX", "5", "未知"), medal("SL", "abc")}));
    // The slot is the position, whatever the kind.
    EXPECT_TRUE(samePicture(cell->medalImageView(1)->image(), picture("medal_9_1")));
    EXPECT_EQ(cell->medalLabel(1)->text(), "3");
    // A kind outside the table: no picture, but the count.
    EXPECT_TRUE(cell->medalImageView(2)->image().isNull());
    EXPECT_EQ(cell->medalLabel(2)->text(), "5");
    // A count that is no number counts as none.
    EXPECT_TRUE(samePicture(cell->medalImageView(3)->image(), picture("medal_1_0")));
    EXPECT_EQ(cell->medalLabel(3)->text(), "0");
    for (int k = 4; k <= 9; ++k)
        EXPECT_EQ(cell->medalLabel(k)->text(), "0");
    EXPECT_EQ(cell->meDalScrollView()->contentSize().width, before.width);

    // Slot 5 has a view to tap but no record among the three, so the action is not called, not
    // even with nullopt.
    tapSlot(5);  // beyond the list
    EXPECT_TRUE(shown.empty());
    tapSlot(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::optional<std::string>("资格"));
}

TEST_F(MedalStrip, ATapOnAPictureOrItsCountGivesThatRecordsDescription) {
    cell->relayoutMedalImageViewList(
        records({medal("SL", "1", "解答"), medal("SM", "2", "神速"), medal("TR", "0")}));
    cell->tapShowMedalDesc(cell->medalImageView(2)->center());
    cell->tapShowMedalDesc(cell->medalLabel(2)->center());
    cell->tapShowMedalDesc(cell->medalLabel(3)->center());  // no description: no text
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], std::optional<std::string>("神速"));
    EXPECT_EQ(shown[1], std::optional<std::string>("神速"));
    EXPECT_EQ(shown[2], std::nullopt);

    // The count of a huge number is bounded, and still earned.
    cell->initMedalData();
    // 99999999999 does not fit a 32-bit int, so the label shows the largest one, 2147483647.
    cell->relayoutMedalImageViewList(records({medal("SL", 1e300), medal("SM", 99999999999)}));
    EXPECT_TRUE(samePicture(cell->medalImageView(2)->image(), picture("medal_2_1")));
    EXPECT_EQ(cell->medalLabel(2)->text(), "2147483647");
}

TEST_F(MedalStrip, AnEmptyListOrNoActionMakesTapsDoNothing) {
    cell->relayoutMedalImageViewList(Json::array());
    for (int k = 1; k <= 9; ++k)
        EXPECT_EQ(cell->medalLabel(k)->text(), "0");
    tapSlot(1);
    EXPECT_TRUE(shown.empty());

    cell->relayoutMedalImageViewList(records({medal("SL", "1", "解答")}));
    // The record has a description, so the missing action is the one reason for this tap to do
    // nothing.
    cell->setShowMedalDescView({});
    tapSlot(1);
    EXPECT_TRUE(shown.empty());
    // Something that is no list lays out as an empty one.
    cell->relayoutMedalImageViewList(Json{{"TYPE", "SL"}});
    // The one-record list from before must be gone too: the object replaces it with an empty list.
    EXPECT_TRUE(cell->medalArr().empty());
}

}  // namespace
}  // namespace experts
