#include "chat/parts/IMListCell.h"

#include <gtest/gtest.h>

#include "platform/ui/TextMeasurer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace {

struct BadgeCase {
    std::int64_t count;
    bool hidden;
    const char* text;
    ui::Rect picture;
    double shift;  // of the text from its centred place
    double y;
};

class IMListCellBadge : public ::testing::TestWithParam<BadgeCase> {
  protected:
    ui::testing::UiTestEnvironment ui;
};

TEST_P(IMListCellBadge, TextPictureAndPlaceBySize) {
    const BadgeCase c = GetParam();
    IMListCell cell;
    cell.showBadge(c.count);
    EXPECT_EQ(cell.badgeImageView()->isHidden(), c.hidden);
    EXPECT_EQ(cell.badgeLabel()->isHidden(), c.hidden);
    EXPECT_EQ(cell.badgeLabel()->text(), c.text);
    EXPECT_EQ(cell.badgeImageView()->frame(), c.picture);
    const ui::Size size = ui::TextMeasurer::current().size(c.text, cell.badgeLabel()->font());
    EXPECT_EQ(cell.badgeLabel()->frame(),
              (ui::Rect{55 - size.width / 2 + c.shift, c.y, size.width, size.height}));
}

INSTANTIATE_TEST_SUITE_P(Counts, IMListCellBadge,
                         ::testing::Values(BadgeCase{0, true, "0", {44, 4, 18, 18}, -2, 5},
                                           BadgeCase{9, false, "9", {44, 4, 18, 18}, -2, 5},
                                           BadgeCase{10, false, "10", {39, 4, 23, 18}, -4, 5},
                                           BadgeCase{99, false, "99", {39, 4, 23, 18}, -4, 5},
                                           BadgeCase{100, false, "99+", {33, 4, 26, 15}, -9, 4},
                                           BadgeCase{12345, false, "99+", {33, 4, 26, 15}, -9, 4}));

TEST(IMListCell, ACountAsTextGivesTheSameBadgeAsTheNumber) {
    ui::testing::UiTestEnvironment ui;
    IMListCell asText;
    IMListCell asNumber;
    asText.showBadge(std::string_view("7"));
    asNumber.showBadge(7);
    EXPECT_EQ(asText.badgeLabel()->text(), asNumber.badgeLabel()->text());
    EXPECT_EQ(asText.badgeLabel()->frame(), asNumber.badgeLabel()->frame());
    EXPECT_EQ(asText.badgeImageView()->frame(), asNumber.badgeImageView()->frame());
    // Text that is no number counts as 0, as the phone reads it.
    asText.showBadge(std::string_view("kovara"));
    EXPECT_TRUE(asText.badgeLabel()->isHidden());
}

// A room's member count stands beside its name, not apart by the time where
// it would read as an unread count; a long name gives way to it.
TEST(IMListCell, TheMemberCountFollowsTheName) {
    ui::testing::UiTestEnvironment ui;
    struct Case {
        const char* title;
        const char* num;
    };
    for (const Case& c : {Case{"产品周会", "4"}, Case{"华南区政企客户网络优化项目第三阶段联合攻关组", "128"},
                          Case{"王芳", ""}}) {
        SCOPED_TRACE(c.title);
        IMListCell cell;
        cell.setFrame({0, 0, 320, IMListCell::kRowHeight});
        cell.labelTitle()->setText(c.title);
        cell.labelNum()->setText(c.num);
        cell.layoutIfNeeded();
        cell.layoutSubviews();
        const ui::Rect title = cell.labelTitle()->frame();
        const ui::Rect num = cell.labelNum()->frame();
        const double room = cell.labelTime()->frame().x() - IMListCell::kNumGap;
        const auto& measurer = ui::TextMeasurer::current();
        const double titleText = measurer.size(c.title, cell.labelTitle()->font()).width;
        const double numText = measurer.size(c.num, cell.labelNum()->font()).width;
        EXPECT_DOUBLE_EQ(num.x(), title.maxX() + IMListCell::kNumGap);
        EXPECT_DOUBLE_EQ(num.y(), title.y());
        EXPECT_GE(num.width(), numText);
        EXPECT_LE(num.maxX(), room + 0.5);
        if (titleText + IMListCell::kNumGap + num.width() <= room - title.x())
            EXPECT_GE(title.width(), titleText);  // whole, the count right after it
        else
            EXPECT_DOUBLE_EQ(num.maxX(), room);   // cut at its tail, the count kept
    }
}

}  // namespace
