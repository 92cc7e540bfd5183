/*
 * Drives the conversation list controller against a real message store while a recording host, a
 * settable engine and a controllable UI clock stand around it. A typical test stores its rows,
 * calls show() so the list builds itself, then calls the controller directly or posts a notice
 * through the center. Posted notices and animations need settle() or ui.advance() before their
 * effect is checked. The results are read back from three places: the list and its cells, the
 * host's record of badges and openings, and the store itself.
 */
#include "chat/parts/IMListViewController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ChatLongText.h"

#include "chat/parts/IMListCell.h"
#include "chat/parts/testing/IMListTest.h"
#include "app/MySingleton.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/SampleMedia.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "ui/controls/TDSegmentView.h"

namespace {

using chatparts::testing::IMListTest;
using foundation::Json;
using ::testing::ElementsAre;

using IMList = IMListTest;

// The badge starts at "4" so that the empty string at the end proves it was cleared, not merely
// never set.
TEST_F(IMList, AnEmptyStoreShowsTheBackgroundAndNoTabBadge) {
    host.tabBadges[1] = "4";
    show();
    EXPECT_TRUE(list->listArray().empty());
    EXPECT_TRUE(list->listTableView()->isHidden());
    EXPECT_FALSE(list->TDTableBGView()->isHidden());
    EXPECT_EQ(list->TDBgLabel()->text(), "您未咨询过专家");
    EXPECT_EQ(host.tabBadges[1], "");
    EXPECT_EQ(host.iconBadge, 0);
}

// The dates run opposite to the expected grouping: p1 is the oldest of all, yet its pin lifts it
// above p5. Within the pinned pair the room (day 2) precedes p1 (day 1), and the rest follow as
// p5, p4, p3.
TEST_F(IMList, PinnedRowsComeFirstEachGroupNewestFirst) {
    ASSERT_EQ(storeChat("p1", "m1", dateAt(1)), 0);
    ASSERT_EQ(storeRoom("room_a@conference.x", "p2", "m2", dateAt(2)), 0);
    ASSERT_EQ(storeChat("p3", "m3", dateAt(3)), 0);
    ASSERT_EQ(storeChat("p4", "m4", dateAt(4)), 0);
    ASSERT_EQ(storeChat("p5", "m5", dateAt(5)), 0);
    ASSERT_EQ(store->setAttTopByJid("p1", std::string("yes")), 0);
    pinRoom("room_a@conference.x");
    show();
    EXPECT_THAT(listedJids(), ElementsAre("room_a@conference.x", "p1", "p5", "p4", "p3"));
    // Compared without order, because topArray only has to hold the pinned jids; their order on
    // screen is checked above.
    EXPECT_THAT(list->topArray(), ::testing::UnorderedElementsAre("p1", "room_a@conference.x"));
}

// The room whose id begins with "dorva_0_" is the newest and has 9 unread, so it would come first
// and make the total 132. The expected total is 3 + 120 = 123.
TEST_F(IMList, ShortProcessRoomsAreNotListedNorCounted) {
    ASSERT_EQ(storeChat("p1", "m1", dateAt(1), "3"), 0);
    ASSERT_EQ(storeChat("p2", "m2", dateAt(2), "120"), 0);
    ASSERT_EQ(storeRoom("dorva_0_77_13800000001_0", "p3", "m3", dateAt(3), "9"), 0);
    show();
    EXPECT_THAT(listedJids(), ElementsAre("p2", "p1"));
    // The tab shows the full number; only the cell shortens it.
    EXPECT_EQ(host.tabBadges[1], "123");
}

TEST_F(IMList, TheTabBadgeIsLeftAloneWhenTheListIsNotOnTopOfAnyTab) {
    // A room the user created: the store's total for the icon counts it.
    ASSERT_EQ(storeRoom("kovara_1_13800000001_0", "p1", "m1", dateAt(1), "2"), 0);
    // With index -1 the list belongs to no tab, so no tab badge may be written at all, while the
    // icon still gets its total of 2.
    host.listIndex = -1;
    show();
    EXPECT_TRUE(host.tabBadges.empty());
    EXPECT_EQ(host.iconBadge, 2);
}

// --- Cells ---

struct SubtitleCase {
    const char* style;
    const char* body;
    const char* text;
    ui::Color color;
};

class IMListSubtitle : public IMListTest, public ::testing::WithParamInterface<SubtitleCase> {};

// subtitleFor is called on a row made by hand, so no message has to be stored for each style.
TEST_P(IMListSubtitle, ByStyle) {
    const SubtitleCase c = GetParam();
    show();
    const auto subtitle = list->subtitleFor(
        ConversationRow::fromColumns("chat", "p1", "", c.body, "", "0", c.style, "0"));
    EXPECT_EQ(subtitle.text.value_or("<none>"), c.text);
    // An unset colour is compared as clear, so the cases that expect clear accept a subtitle
    // without a colour of its own.
    EXPECT_EQ(subtitle.color.value_or(ui::Color::clear()), c.color);
}

// Style 5 bodies are key=value parts joined by "|||": a title wins over a brief, and the brief is
// used when there is no title. Style 14 shows its decoded html, and falls back to "[贴子]" when the
// value does not decode.
INSTANTIATE_TEST_SUITE_P(
    Styles, IMListSubtitle,
    ::testing::Values(
        SubtitleCase{"1", "你好", "你好", ui::Color::darkGray()},
        SubtitleCase{"2", "x", "[图片]", ui::Color::purple()},
        SubtitleCase{"3", "x", "[语音]", ui::Color::brown()},
        SubtitleCase{"5", "type=1|||brief=简介|||url=u", "简介", ui::Color::darkGray()},
        SubtitleCase{"5", "title=标题|||brief=简介", "标题", ui::Color::darkGray()},
        SubtitleCase{"12", "a=b|||imListSubtitle=行程单", "行程单", ui::Color::darkGray()},
        // "5aW95LiK5aW9" is the Base64 of "好上好".
        SubtitleCase{"14", "html=5aW95LiK5aW9", "好上好", ui::Color::blue()},
        SubtitleCase{"14", "html=@@@not base64", "[贴子]", ui::Color::blue()},
        SubtitleCase{"22", "x", "[抖动]", ui::Color::brown()},
        SubtitleCase{"31", "x", "未识别信息.", ui::Color::clear()},
        SubtitleCase{"1003", "专家讨论组已结束", "专家讨论组已结束", ui::Color::darkGray()},
        // A business-flow step (the service desk's last message) has no
        // subtitle of its own in the list either.
        SubtitleCase{"1006", "智慧园区已结项，请评价", "未识别信息.", ui::Color::clear()}));

// All rows here have style 1001, so the subtype alone decides the result. "51" shows the message
// itself in brackets and in red, while "3" ignores the message and shows the picture label.
TEST_F(IMList, QuestionSubtitlesByTheirSubtype) {
    show(/*expert=*/true);
    auto row = [](std::string_view subtype) {
        return ConversationRow::fromColumns("room", "dorva_1_a", "t", "已处理完毕，请确认并结案",
                                            "", "0", "1001", "0", {.queSubtype = subtype});
    };
    auto subtitle = list->subtitleFor(row("51"));
    EXPECT_EQ(subtitle.text, "[已处理完毕，请确认并结案]");
    EXPECT_EQ(subtitle.color, ui::Color::red());
    EXPECT_EQ(list->subtitleFor(row("3")).text, "[图片]");
}

struct DateCase {
    // A time as the store keeps it, and the text the cell shows for it.
    const char* stored;
    const char* shown;
};

class IMListDate : public ::testing::TestWithParam<DateCase> {};

// Fixing both the zone and the clock makes "today" the same on every machine. Against 2026-01-05,
// a time of that day shows hours and minutes, 2026-01-01 shows month, day and time, and
// 2025-12-31, one second before the new year, shows the bare date.
TEST_P(IMListDate, TodayThisYearOrEarlier) {
    foundation::ScopedLocalTimeZone zone("Asia/Shanghai");
    foundation::ScopedVirtualClock clock;  // 2026-01-05 17:30 in Shanghai
    EXPECT_EQ(IMListViewController::getListCellDate(GetParam().stored), GetParam().shown);
}

// The last two cases are not full timestamps: an empty string stays empty, and "10:00" comes back
// unchanged.
INSTANTIATE_TEST_SUITE_P(Dates, IMListDate,
                         ::testing::Values(DateCase{"2026-01-05 09:03:00", "09:03"},
                                           DateCase{"2026-01-01 17:45:10", "01-01 17:45"},
                                           DateCase{"2025-12-31 23:59:59", "2025-12-31"},
                                           DateCase{"", ""}, DateCase{"10:00", "10:00"}));

// Guards against state left in recycled cells. p1 is pinned and stands in row 0, p2 is not and
// stands in row 1.
TEST_F(IMList, APinnedRowIsColouredAndItsReusedCellIsClearAgain) {
    ASSERT_EQ(storeChat("p1", "m1", dateAt(2)), 0);
    ASSERT_EQ(storeChat("p2", "m2", dateAt(1)), 0);
    ASSERT_EQ(store->setAttTopByJid("p1", std::string("yes")), 0);
    show();
    auto& table = *list->listTableView();
    auto first = std::dynamic_pointer_cast<IMListCell>(list->cellForRow(table, {0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->contentView()->backgroundColor(), IMListViewController::kPinnedColor);
    EXPECT_EQ(first->labelTitle()->text(), "p1");
    // Offer the pinned cell for reuse: the unpinned row gets it back clear.
    table.reloadData();
    auto second = std::dynamic_pointer_cast<IMListCell>(list->cellForRow(table, {0, 1}));
    ASSERT_TRUE(second);
    // A cell builder that coloured pinned rows but never reset the others would leave the pinned
    // colour here.
    EXPECT_EQ(second->contentView()->backgroundColor(), ui::Color::clear());
}

// p2 is newer and takes row 0, so the failed p1 is in row 1. The value "4" in its spare2 column is
// what marks the newest message as failed.
TEST_F(IMList, AFailedNewestMessageShowsTheWarningAndMovesTheSubtitle) {
    ASSERT_EQ(storeChat("p1", "m1", dateAt(1)), 0);
    ASSERT_EQ(storeChat("p2", "m2", dateAt(2)), 0);
    ASSERT_EQ(store->setAttSpare2ByJid("p1", std::string("4")), 0);
    show();
    auto& table = *list->listTableView();
    auto failed = std::dynamic_pointer_cast<IMListCell>(list->cellForRow(table, {0, 1}));
    auto fine = std::dynamic_pointer_cast<IMListCell>(list->cellForRow(table, {0, 0}));
    ASSERT_TRUE(failed && fine);
    EXPECT_FALSE(failed->tanhaoIcon()->isHidden());
    // The subtitle starts at 85 instead of 63, moving 22 points right to leave room for the
    // warning icon; the row without a failure keeps 63.
    EXPECT_EQ(failed->labelSubtitle()->frame().x(), 85);
    EXPECT_TRUE(fine->tanhaoIcon()->isHidden());
    EXPECT_EQ(fine->labelSubtitle()->frame().x(), 63);
}

// A peer's huge text as the newest message: the one-line subtitle lays out
// only the text's beginning.
TEST_F(IMList, AHugeNewestTextGivesTheSubtitleItsBeginning) {
    // Builds at least 256 KiB by repeating a short sentence, far more than one subtitle line can
    // show.
    std::string huge;
    while (huge.size() < 256 * 1024)
        huge += "这个方案我看了，整体没问题，细节再对一下。";
    ASSERT_EQ(storeChat("p1", "m1", dateAt(1), "1", "1", huge), 0);
    show();
    auto& table = *list->listTableView();
    auto cell = std::dynamic_pointer_cast<IMListCell>(list->cellForRow(table, {0, 0}));
    ASSERT_TRUE(cell);
    const std::string& shown = cell->labelSubtitle()->text();
    // The upper bound shows that the text was cut, the lower bound that the cut did not leave next
    // to nothing, and the comparison that what remains is the start of the message and not some
    // other part.
    EXPECT_LE(shown.size(), chattext::kShownBytes);
    EXPECT_GT(shown.size(), 100u);
    EXPECT_EQ(huge.compare(0, shown.size(), shown), 0);
}

// The room with two members is newer and takes row 0; the one with seven and the user takes row 1.
TEST_F(IMList, RoomPicturesByMemberCount) {
    const std::string two = "room_two@conference.x";
    const std::string seven = "room_seven@conference.x";
    ASSERT_EQ(storeRoom(two, "p1", "m1", dateAt(2)), 0);
    ASSERT_EQ(storeRoom(seven, "p1", "m2", dateAt(1)), 0);
    addMembers(two, 2);
    addMembers(seven, 7, /*withOwn=*/true);
    show();
    auto& table = *list->listTableView();
    auto pair = std::dynamic_pointer_cast<IMListCell>(list->cellForRow(table, {0, 0}));
    ASSERT_TRUE(pair);
    // Two pictures stand side by side at the same height: the first covers x 13 to 31, the second
    // starts at 34, leaving a gap of 3. The two unused views must be hidden, since a recycled cell
    // could still show them.
    EXPECT_EQ(pair->avatarImageView(1)->frame(), (ui::Rect{13, 24, 18, 18}));
    EXPECT_EQ(pair->avatarImageView(2)->frame(), (ui::Rect{34, 24, 18, 18}));
    EXPECT_TRUE(pair->avatarImageView(3)->isHidden());
    EXPECT_TRUE(pair->avatarImageView(4)->isHidden());

    auto many = std::dynamic_pointer_cast<IMListCell>(list->cellForRow(table, {0, 1}));
    ASSERT_TRUE(many);
    // Four pictures is the limit, however many members there are; the fourth sits at the lower
    // right of the grid.
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(many->avatarImageView(i)->isHidden()) << i;
    EXPECT_EQ(many->avatarImageView(4)->frame(), (ui::Rect{34, 34, 18, 18}));
}

// --- Opening and deleting ---

TEST_F(IMList, OpeningARowWithUnreadMessagesClearsItsCountFirst) {
    // The unread count of 5 must show up as the amount taken off the badge and must be "0" in the
    // store afterwards.
    ASSERT_EQ(storeChat("p1", "m1", dateAt(1), "5"), 0);
    show();
    list->didSelectRow(*list->listTableView(), {0, 0});
    ASSERT_EQ(host.badgeCalls.size(), 1u);
    EXPECT_EQ(host.badgeCalls[0].mode, "reduce");
    EXPECT_EQ(host.badgeCalls[0].num, 5);
    EXPECT_EQ(host.badgeCalls[0].jid, "p1");
    EXPECT_EQ(store->GetOneListInfoByJID("p1").mLook, "0");
    ASSERT_EQ(host.openings.size(), 1u);
    EXPECT_EQ(host.openings[0].imMode, "chat");
    EXPECT_EQ(host.openings[0].imJID, "p1");
    EXPECT_EQ(host.openings[0].imComeFrom, "IM");
    EXPECT_EQ(host.openings[0].imViewType, IMChatOpening::kPlainChat);
    // The push is animated, so the stack is counted after it has settled: the list and the chat
    // make two.
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    // A chat is open: another tap opens nothing.
    list->gotoIMInfoView(ConversationRow::of(store->GetOneListInfoByJID("p1")));
    // The guard on two stacked controllers stops the second open before the host is asked for a
    // screen, so the number of openings stays at 1.
    EXPECT_EQ(host.openings.size(), 1u);
}

// The chat's own rows show the user's avatar: the list hands it over.
TEST_F(IMList, TheOpeningCarriesTheUsersOwnAvatar) {
    // The file has to be in place before the row is tapped, because the avatar is read while the
    // opening is being filled.
    const auto avatar = std::filesystem::path(env.app().getSpecialImagePath()) / "tester_Avatar.jpg";
    ASSERT_TRUE(foundation::files::writeAtomically(
                    avatar, *media::jpegRepresentation(media::samplePicture(36, 24, 3), 0.9))
                    .isOk());
    ASSERT_EQ(storeChat("p1", "m1", dateAt(1)), 0);
    show();
    list->didSelectRow(*list->listTableView(), {0, 0});
    ASSERT_EQ(host.openings.size(), 1u);
    // JPEG does not keep pixels exactly, so the picture is recognised by its unusual size of 36 by
    // 24.
    EXPECT_EQ(host.openings[0].myAvatar.pixelWidth(), 36);
    EXPECT_EQ(host.openings[0].myAvatar.pixelHeight(), 24);
}

// A room named at its creation (the find-expert room: "<user>＠<expert>"):
// its row shows the name beside the member count, and the open request the
// creation ends with gives the chat that name for its title.
TEST_F(IMList, ANamedRoomShowsItsNameOnItsRowAndInTheChatTitle) {
    const std::string room = "dv_2_13800000001_0_ab12";
    // The owner is stored as a member and the name as a "subject" entry of the same table. With
    // the two added members the row counts 3, which shows that the subject entry is not taken for
    // a person.
    ASSERT_EQ(store->insertNewMember(room, "member", std::string(kMobile), "owner"), 0);
    ASSERT_EQ(store->insertNewMember(room, "subject", std::string("张伟＠王芳"), "title"), 0);
    addMembers(room, 2);
    ASSERT_EQ(storeRoom(room, "13900001000", "m1", dateAt(1)), 0);
    show();
    auto cell = std::dynamic_pointer_cast<IMListCell>(list->cellForRow(*list->listTableView(), {0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->labelTitle()->text(), "张伟＠王芳");
    EXPECT_EQ(cell->labelNum()->text(), "3");

    // The request carries just the jid and the mode, so the title can't come from the row's text;
    // it has to be looked up from the stored subject.
    center.post("gotoInfoFromMyGuoupsView", Json::array({room, "room"}));
    settle();
    ASSERT_EQ(host.openings.size(), 1u);
    EXPECT_EQ(host.openings[0].imMode, "room");
    EXPECT_EQ(host.openings[0].otherName, "张伟＠王芳");
    // A find-expert room opens as its expert group wherever it is opened from.
    EXPECT_EQ(host.openings[0].imViewType, IMChatOpening::kExpertGroup);
    EXPECT_TRUE(host.openings[0].isRateExpert);
}

// Two ways to leave the badge alone. Account 901 has 2 unread but the open is refused before the
// counters; p2 opens normally, but its count of 0 gives nothing to subtract.
TEST_F(IMList, NothingOpensForTheVerificationAccountAndNothingIsReducedAtZero) {
    ASSERT_EQ(storeChat("901", "m1", dateAt(2), "2"), 0);
    ASSERT_EQ(storeChat("p2", "m2", dateAt(1), "0"), 0);
    show();
    list->didSelectRow(*list->listTableView(), {0, 0});
    EXPECT_TRUE(host.openings.empty());
    list->didSelectRow(*list->listTableView(), {0, 1});
    EXPECT_EQ(host.openings.size(), 1u);
    EXPECT_TRUE(host.badgeCalls.empty());
}

// The store has no row for this number, so the lookup by mode and jid finds nothing listed; the
// chat must open with the requested jid all the same.
TEST_F(IMList, AnOpenRequestForAChatWithoutARowOpensThatChat) {
    show();
    center.post("gotoInfoFromMyGuoupsView", Json::array({"13900000009", "chat"}));
    settle();
    ASSERT_EQ(host.openings.size(), 1u);
    EXPECT_EQ(host.openings[0].imJID, "13900000009");
}

// Deleting has to clear three places in the store: the list row, the messages, and the entry in
// table 4. The row's 4 unread are taken off the badge as well.
TEST_F(IMList, DeletingAChatRemovesItsRowsAndLowersTheCounters) {
    ASSERT_EQ(storeChat("p1", "m1", dateAt(1), "4"), 0);
    show();
    list->commitEditingStyle(*list->listTableView(), ui::EditingStyle::Delete, {0, 0});
    EXPECT_FALSE(store->isHaveJIDInListTable("p1"));
    EXPECT_TRUE(store->getAllInfoByMode("chat", "p1").empty());
    EXPECT_FALSE(store->isHaveJIDInTable4("p1"));
    ASSERT_EQ(host.badgeCalls.size(), 1u);
    EXPECT_EQ(host.badgeCalls[0].num, 4);
    // The only row gone: the empty background.
    EXPECT_FALSE(list->TDTableBGView()->isHidden());
}

// A room deletion goes further than a chat's: it also removes members and subject, and takes tab 0
// back to its root.
TEST_F(IMList, DeletingARoomAlsoForgetsItsMembersAndEmptiesTheFirstTab) {
    const std::string room = "room_a@conference.x";
    ASSERT_EQ(storeRoom(room, "p1", "m1", dateAt(1)), 0);
    addMembers(room, 3);
    ASSERT_EQ(store->insertNewRoomSubject(room, std::string("周会")), 0);
    show();
    list->commitEditingStyle(*list->listTableView(), ui::EditingStyle::Delete, {0, 0});
    EXPECT_THAT(host.poppedTabs, ElementsAre(0));
    EXPECT_FALSE(store->isHaveJIDInListTable(room));
    EXPECT_TRUE(store->getRoomMember(room).empty());
    // "kovara" is what getroomsubject returns when no subject is stored, so this checks that the
    // subject is gone.
    EXPECT_EQ(store->getroomsubject(room), "kovara");
    // A new room message brings it back.
    ASSERT_EQ(storeRoom(room, "p1", "m2", dateAt(2)), 0);
    // No notice is posted here, so the list is rebuilt by hand. The room appears again, which
    // shows that deleting it leaves nothing behind that would keep it off the list.
    list->createListArray();
    EXPECT_THAT(listedJids(), ElementsAre(room));
}

// --- Connection state ---

TEST_F(IMList, ALostConnectionShowsOneNotConnectedRowThreeSecondsLater) {
    // The chat row is there to show that the notice is put above existing rows and that they
    // survive its coming and going.
    ASSERT_EQ(storeChat("p1", "m1", dateAt(1)), 0);
    show();
    EXPECT_EQ(list->titleText(), "专家");
    // Both the engine's state and the notice are set: the notice starts the delay, and the state
    // is what the title goes by when the delay ends.
    engine->setIsXmppStatus(kXmppStatusDisconnected);
    center.post("ListXMPPStatus", "0");
    // The second notice arrives within the delay and must not add a second row.
    center.post("ListXMPPStatus", "0");
    // 2.9 s is just short of the three-second delay and 2.9 + 0.2 = 3.1 s just past it, so the two
    // checks enclose the moment of change.
    ui.advance(2.9);
    EXPECT_EQ(list->titleText(), "专家");
    ui.advance(0.2);
    EXPECT_EQ(list->titleText(), "专家(未连接)");
    EXPECT_THAT(listedJids(), ElementsAre(IMListViewController::kNoConnectRow, "p1"));
    // The notice row has a fixed height of its own, 45.
    EXPECT_EQ(list->heightForRow(*list->listTableView(), {0, 0}), 45);

    // The engine's state is not changed here, so the "1" notice by itself restores the title and
    // removes the row.
    center.post("ListXMPPStatus", "1");
    settle();
    EXPECT_EQ(list->titleText(), "专家");
    EXPECT_THAT(listedJids(), ElementsAre("p1"));
}

// The title follows the engine: a session lost and back within the delay
// is not shown as lost, and a tap on the row of an engine that starts
// nothing (it waits for a store that can keep messages) does not leave a
// spinning "connecting" behind.
TEST_F(IMList, TheTitleShowsTheEnginesRealState) {
    // Begins with an empty store, so the not-connected row is the only thing that can appear in
    // the list.
    show();
    engine->setIsXmppStatus(kXmppStatusDisconnected);
    center.post("ListXMPPStatus", "0");
    ui.advance(1);
    engine->setIsXmppStatus(kXmppStatusConnected);
    center.post("ListXMPPStatus", "1");
    // 1 + 2.5 = 3.5 s after the loss, beyond the three-second delay. A delay that ran on without
    // regard to the reconnection would show the lost state here.
    ui.advance(2.5);
    EXPECT_EQ(list->titleText(), "专家");
    EXPECT_TRUE(list->listArray().empty());

    // The fake engine now counts connect calls but does not change its state, so no status notice
    // will ever come to end the "connecting" title.
    engine->refusesToConnect = true;
    engine->setIsXmppStatus(kXmppStatusDisconnected);
    center.post("ListXMPPStatus", "0");
    ui.advance(3.1);
    ASSERT_EQ(list->titleText(), "专家(未连接)");
    list->gotoConnectXMPP();
    EXPECT_EQ(list->titleText(), "连接中...");
    // The connect call is made three seconds after the tap. Once it has started nothing, the
    // title, the spinner and the timer must all go back, without waiting for the one-minute limit.
    ui.advance(3.1);
    EXPECT_EQ(engine->connectCount, 1);
    EXPECT_EQ(list->titleText(), "专家(未连接)");
    EXPECT_FALSE(list->isTitleIndicatorRunning());
    EXPECT_FALSE(list->isConnectingTimerRunning());
    EXPECT_THAT(listedJids(), ElementsAre(IMListViewController::kNoConnectRow));

    // A connecting notice whose minute runs out with nothing started.
    center.post("xmppStatusConnecttingNotice");
    settle();
    EXPECT_EQ(list->titleText(), "连接中...");
    // Nothing has called connect this time, so the minute's time-out is what ends the spinner:
    // 60.1 s is just past it.
    ui.advance(60.1);
    EXPECT_EQ(list->titleText(), "专家(未连接)");
    EXPECT_FALSE(list->isTitleIndicatorRunning());
}

// The engine is already disconnected when the list appears, so the row is there at once, without
// the three-second delay that a loss during use has.
TEST_F(IMList, TappingTheNotConnectedRowConnectsAndGivesUpAfterAMinute) {
    engine->setIsXmppStatus(kXmppStatusDisconnected);
    show();
    ASSERT_THAT(listedJids(), ElementsAre(IMListViewController::kNoConnectRow));
    list->gotoConnectXMPP();
    EXPECT_EQ(list->titleText(), "连接中...");
    EXPECT_TRUE(list->isTitleIndicatorRunning());
    // The tap removes the row straight away; the attempt itself comes later.
    EXPECT_TRUE(list->listArray().empty());
    // 2.9 s is too early, and 2.9 + 0.1 = 3.0 s is exactly when the engine is asked to connect.
    ui.advance(2.9);
    EXPECT_EQ(engine->connectCount, 0);
    ui.advance(0.1);
    EXPECT_EQ(engine->connectCount, 1);

    // No status notice for 60 s from the tap: the attempt is given up.
    engine->setIsXmppStatus(kXmppStatusConnecting);
    // Measured from the tap, not from the connect call: 3.0 + 56.9 = 59.9 s still waits, and 60.1
    // s gives up by setting the engine back to disconnected.
    ui.advance(56.9);
    EXPECT_EQ(engine->isXmppStatus(), kXmppStatusConnecting);
    ui.advance(0.2);
    EXPECT_EQ(engine->isXmppStatus(), kXmppStatusDisconnected);
    EXPECT_FALSE(list->isConnectingTimerRunning());
}

// The second notice comes 30 s into the first one's minute. At 30 + 30.1 = 60.1 s the first minute
// is over while the second notice is just 30.1 s old, so a timer restarted by it would still be
// running.
TEST_F(IMList, TwoConnectingNoticesStartOneTimeOut) {
    show();
    center.post("xmppStatusConnecttingNotice");
    ui.advance(30);
    center.post("xmppStatusConnecttingNotice");
    engine->setIsXmppStatus(kXmppStatusConnecting);
    ui.advance(30.1);
    // The first notice's minute is up, not the second's.
    EXPECT_EQ(engine->isXmppStatus(), kXmppStatusDisconnected);
}

// The chat is stored after the list was built, so its row shows up only if a notice causes a
// rebuild. The "dorva_0_" notice must leave the list stale and empty; the chat's own notice must
// bring the row in.
TEST_F(IMList, NewMessagesRebuildTheListButNotForShortProcessRooms) {
    show();
    ASSERT_EQ(storeChat("p1", "m1", dateAt(1)), 0);
    center.post("ListNewMessage", Json::array({"room", "dorva_0_1_2_0"}));
    settle();
    EXPECT_TRUE(list->listArray().empty());
    center.post("ListNewMessage", Json::array({"chat", "p1"}));
    settle();
    EXPECT_THAT(listedJids(), ElementsAre("p1"));
}

// The notice is the same one that rebuilds a visible list, so the empty result shows that
// viewWillDisappear stops the list from reacting.
TEST_F(IMList, HiddenListsDoNotListenToNewMessages) {
    show();
    list->viewWillDisappear(false);
    ASSERT_EQ(storeChat("p1", "m1", dateAt(1)), 0);
    center.post("ListNewMessage", Json::array({"chat", "p1"}));
    settle();
    EXPECT_TRUE(list->listArray().empty());
}

// --- Expert mode ---

class IMListExpert : public IMListTest {
  protected:
    // Stores one question row of a room. The bizid tells apart questions that share a room, and
    // qno is derived from it: "Q1" gives "NQ1", the number seen in titles.
    void question(const std::string& jid, const std::string& bizid, const char* state,
                  const std::string& date, const std::string& look) {
        const Json tdInfo = {{"bizid", bizid}, {"qno", "N" + bizid}, {"state", state}};
        // The insert needs an open database, which the queue hands to the block. A failed ASSERT
        // leaves just the lambda, so the test itself would carry on.
        store->dbQueue().inDatabase([&](store::Database& db) {
            ASSERT_EQ(store->TDInsertMessageListandMode("room", jid, "t", "s", date, look, "1001",
                                                        "2", tdInfo, db),
                      0);
        });
    }
};

// States "4" and "5" both count as closed. With no open question the switch moves to index 1 by
// itself instead of showing an empty first list.
TEST_F(IMListExpert, WithOnlyClosedQuestionsTheSwitchMovesToTheClosedList) {
    question("dorva_1_a", "Q1", "4", dateAt(1), "2");
    question("dorva_1_b", "Q2", "5", dateAt(2), "3");
    show(/*expert=*/true);
    EXPECT_EQ(list->tdSegmentView()->getDidSelectedSegmentIndex(), 1);
    EXPECT_EQ(list->listArray().size(), 2u);
    // Expert mode uses tab 2, and the unread of both closed questions are added: 2 + 3 = 5.
    EXPECT_EQ(host.tabBadges[2], "5");
    EXPECT_FALSE(list->TDMenuControlView()->isHidden());
    EXPECT_EQ(list->titleText(), "");
}

// An expert in a question's room reads the asker's name on its row and
// chat, taken from the room's subject, with the row's own number; without
// a subject the row reads as the user's own question.
TEST_F(IMListExpert, AQuestionRoomIsTitledByItsAskerNotByTheUser) {
    // Gives the user a contact name, so a title made from the user and one made from the asker
    // can't be confused.
    contacts->names[std::string(kMobile)] = "王芳";
    question("dorva_1_a", "Q1", "1", dateAt(1), "0");
    // Only the first room gets a subject; the second shows the fallback.
    ASSERT_EQ(store->insertNewMember("dorva_1_a", "subject", std::string("李娜[NQ1]"), "title"), 0);
    question("dorva_1_b", "Q2", "1", dateAt(2), "0");
    show(/*expert=*/true);
    ASSERT_EQ(list->listArray().size(), 2u);
    auto title = [&](int row) {
        auto cell = std::dynamic_pointer_cast<IMListCell>(
            list->cellForRow(*list->listTableView(), {0, row}));
        return cell ? cell->labelTitle()->text() : std::string();
    };
    // Q2 is newer and stands in row 0. Without a subject its title is the user's name with the
    // row's number, while row 1 takes the asker's name from the subject.
    EXPECT_EQ(title(0), "王芳[NQ2]");
    EXPECT_EQ(title(1), "李娜[NQ1]");
    list->didSelectRow(*list->listTableView(), {0, 1});
    ASSERT_EQ(host.openings.size(), 1u);
    EXPECT_EQ(host.openings[0].imJID, "dorva_1_a");
    // The opened chat must carry the same title as the row that was tapped.
    EXPECT_EQ(host.openings[0].otherName, "李娜[NQ1]");
}

// With no questions in either list the switch stays at index 0, and the background text has to
// change with the selected list.
TEST_F(IMListExpert, NoQuestionsShowTheTextOfTheSelectedList) {
    show(/*expert=*/true);
    EXPECT_EQ(list->tdSegmentView()->getDidSelectedSegmentIndex(), 0);
    EXPECT_EQ(list->TDBgLabel()->text(), "您没有未结案的问题");
    list->tdSegmentView()->setSelectedSegmentViewIndex(1);
    settle();
    EXPECT_EQ(list->TDBgLabel()->text(), "您没有已结案的问题");
}

TEST_F(IMListExpert, DeletingAQuestionsRowLeavesTheRoomAndItsOtherQuestions) {
    const std::string room = "dorva_1_a";
    // Stores a received message together with its question, so one room ends up with two list
    // rows: Q1 with a1 and a2, Q2 with b1.
    auto message = [&](const std::string& id, const std::string& bizid, const std::string& date) {
        ASSERT_EQ(store->TDReceivedIMToDBandMode(
                      "room", room, std::string("13800000004"), id, std::string("好的"),
                      std::string("kovara"), date, std::string("1001"), std::string("2"),
                      std::string("0"), std::string("kovara"), std::string("kovara"),
                      std::string("kovara"), std::string("kovara"), std::string("kovara"),
                      Json{{"bizid", bizid}, {"qno", "N" + bizid}, {"state", "1"}, {"subtype", "1"}}),
                  0);
    };
    message("a1", "Q1", dateAt(1));
    message("b1", "Q2", dateAt(2));
    message("a2", "Q1", dateAt(3));
    addMembers(room, 3);
    show(/*expert=*/true);
    ASSERT_EQ(list->listArray().size(), 2u);
    // The newest row is Q1's.
    list->commitEditingStyle(*list->listTableView(), ui::EditingStyle::Delete, {0, 0});
    // The first tab is left where it is, unlike when a whole room is deleted.
    EXPECT_TRUE(host.poppedTabs.empty());
    const auto left = store->getAllInfoByMode("room", room);
    // Of three messages a1 and a2 must go with Q1 and b1 must stay. The row check by bizid shows
    // the same split in the list table, and the three members are untouched.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].mMessageID, "b1");
    EXPECT_TRUE(store->TDCheckIMListTableByBizid(std::string("Q2"), room));
    EXPECT_FALSE(store->TDCheckIMListTableByBizid(std::string("Q1"), room));
    EXPECT_EQ(store->getRoomMember(room).size(), 3u);
}

// --- Search ---

class IMListSearch : public IMListTest {
  protected:
    // Each search test starts with one listed chat. The base set-up runs first because it provides
    // the store and the contacts used here.
    void SetUp() override {
        IMListTest::SetUp();
        ASSERT_EQ(storeChat("13912345678", "m1", dateAt(1)), 0);
        contacts->names["13912345678"] = "张伟";
    }
};

TEST_F(IMListSearch, PartOfANumberOrThePinyinOfTheNameFindsTheChat) {
    ASSERT_EQ(storeChat("13800000004", "m2", dateAt(2)), 0);
    contacts->names["13800000004"] = "刘洋";
    show();
    // Called once for all the cases: the snapshot it takes is reused by each query, and the
    // results are cleared at the start of every one.
    list->searchDisplayControllerWillBeginSearch();
    const std::pair<const char*, const char*> cases[] = {
        {"345", "13912345678"},  {"ZHANGW", "13912345678"}, {"张", "13912345678"},
        {"liu", "13800000004"},  {"liuyang", "13800000004"}, {"LiuYang", "13800000004"},
        {"洋", "13800000004"},   {"0004", "13800000004"},
    };
    // Each text must match exactly one of the two chats, so the size check also catches results
    // left over from the previous case. Between them the cases cover parts of a number, Chinese
    // characters, and pinyin in mixed case.
    for (const auto& [text, found] : cases) {
        EXPECT_TRUE(list->shouldReloadTableForSearchString(text)) << text;
        ASSERT_EQ(list->searchArray().size(), 1u) << text;
        EXPECT_EQ(list->searchArray()[0].phoneJID(), found) << text;
    }
    // An empty text is turned down without a reload.
    EXPECT_FALSE(list->shouldReloadTableForSearchString(""));
}

TEST_F(IMListSearch, DirectoryPeopleWithoutAChatAndRoomsWithoutARowAreAdded) {
    const std::string room = "room_b@conference.x";
    // Makes the room known to the store without giving it a conversation row, so it can be found
    // only through its subject.
    ASSERT_EQ(store->insertTable4NewMode("room", room, "no", "yes", "yes", "no", "", "", ""), 0);
    ASSERT_EQ(store->insertNewRoomSubject(room, std::string("张家会")), 0);
    addMembers(room, 3);
    // The first person already has a chat and must not be offered again. The second is a company
    // employee, the third comes from the phone's contacts, told apart by enter_code.
    directory = {Json{{"enter_code", "E1"}, {"mobile", "13912345678"}, {"name", "张伟"}},
                 Json{{"enter_code", "E1"}, {"mobile", "13800000077"}, {"name", "张三"}},
                 Json{{"phone", "13700000001"}, {"name", "张飞"}, {"pyName", "zhangfei"}}};
    show();
    list->searchDisplayControllerWillBeginSearch();
    ASSERT_TRUE(list->shouldReloadTableForSearchString("张"));
    const auto& found = list->searchArray();
    // One chat, two directory people and one room, in that order; the duplicate 张伟 is missing.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].phoneJID(), "13912345678");
    EXPECT_EQ(found[1].phoneJID(), "13800000077");
    EXPECT_EQ(found[1].message(), "企业通讯录搜索结果");
    EXPECT_EQ(found[1].style(), "888");
    EXPECT_EQ(found[2].phoneJID(), "13700000001");
    EXPECT_EQ(found[2].message(), "手机通讯录搜索结果");
    EXPECT_EQ(found[3].roomJID(), room);
    EXPECT_EQ(found[3].message(), "我的圈子搜索结果");
    EXPECT_EQ(found[3].num(), "3");
    // One query from the user means one call to the directory, with the text as typed.
    EXPECT_THAT(directoryQueries, ElementsAre("张"));

    // Opening a result ends the search for further typing.
    list->didSelectRow(*list->searchResultsTableView(), {0, 1});
    ASSERT_EQ(host.openings.size(), 1u);
    EXPECT_EQ(host.openings[0].imJID, "13800000077");
    EXPECT_TRUE(list->isSearchEnd());
    // The text would match, but the search has been marked as ended by the tap, so the results
    // stay as they are.
    EXPECT_FALSE(list->shouldReloadTableForSearchString("张三"));
}

// The user is in the directory as anyone is, but a search by her number or
// her name never offers a chat with herself.
TEST_F(IMListSearch, TheUserHerselfIsNotOfferedFromTheDirectory) {
    // The user appears as both kinds of directory record. The third person's name contains the
    // user's name but the number differs, so she must stay in the results.
    contacts->names[std::string(kMobile)] = "王芳";
    directory = {Json{{"enter_code", "E1"}, {"mobile", std::string(kMobile)}, {"name", "王芳"}},
                 Json{{"phone", std::string(kMobile)}, {"name", "王芳"}, {"pyName", "wangfang"}},
                 Json{{"enter_code", "E1"}, {"mobile", "13800000077"}, {"name", "王芳芳"}}};
    show();
    list->searchDisplayControllerWillBeginSearch();
    // Covers the full number, its end, the name and the start of the pinyin.
    for (const char* text : {"13800000001", "0001", "王芳", "wang"}) {
        ASSERT_TRUE(list->shouldReloadTableForSearchString(text)) << text;
        for (const auto& row : list->searchArray())
            EXPECT_NE(row.phoneJID(), kMobile) << text;
    }
    ASSERT_TRUE(list->shouldReloadTableForSearchString("王芳"));
    ASSERT_EQ(list->searchArray().size(), 1u);
    EXPECT_EQ(list->searchArray()[0].phoneJID(), "13800000077");
}

// A result opens like a row: on the message tab's stack, under its own
// title bar; back shows the results again, with the bar hidden as before.
TEST_F(IMListSearch, AResultOpensUnderTheBarAndBackReturnsToTheResults) {
    directory = {Json{{"enter_code", "E1"}, {"mobile", "13800000077"}, {"name", "张三"}}};
    show();
    // Goes through the real focus and keyboard path instead of calling the search methods, because
    // the bar's hiding and showing depends on the search display being active.
    list->searchBar()->becomeFirstResponder();
    settle();
    ASSERT_TRUE(list->searchDC()->isActive());
    EXPECT_TRUE(nav->isNavigationBarHidden());
    ui::Keyboard::shared().insertText("张");
    settle();
    ASSERT_TRUE(list->searchDC()->isShowingResults());
    // The listed chat 张伟 comes first and the directory's 张三 second, which is why row 1 is tapped
    // below.
    ASSERT_EQ(list->searchArray().size(), 2u);
    list->didSelectRow(*list->searchResultsTableView(), {0, 1});
    // One second lets the push animation finish before frames and bars are read.
    ui.advance(1);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(host.openings.at(0).imJID, "13800000077");
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_FALSE(nav->navigationBar()->isHidden());
    auto* chat = nav->topViewController();
    // The chat has to start where the bar's content area starts, and below the top edge, or its
    // first lines would lie under the bar.
    EXPECT_EQ(chat->view()->frame().origin.y, nav->contentFrame(chat).origin.y);
    EXPECT_GT(chat->view()->frame().origin.y, 0);

    nav->popViewController(false);
    ui.advance(1);
    EXPECT_EQ(nav->topViewController(), list.get());
    // Back in an active search, the bar is hidden again and both results are still there without a
    // new query.
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(list->searchDC()->isShowingResults());
    EXPECT_EQ(list->searchArray().size(), 2u);
    // The list lays itself out again as it reappears, with the bar hidden:
    // the table stays at the top of the view, so the search bar shows above
    // the results instead of being pushed off the window.
    EXPECT_EQ(list->listTableView()->frame().y(), 0);
    auto* bar = list->searchBar();
    // A null target converts to window coordinates, so a value below 0 would mean the search bar
    // had slid off the top.
    EXPECT_GE(bar->convertRect(bar->bounds(), nullptr).y(), 0);
}

}  // namespace

namespace {

using IMListGroupSend = IMListTest;

// The bar's "群发" opens a picker of colleagues; its "确定" starts the group
// send with the picked numbers and opens the new conversation's chat.
TEST_F(IMListGroupSend, PickedColleaguesBecomeAGroupSendWhoseChatOpens) {
    // The third person has no number and so cannot receive anything; the picker is expected to
    // drop the row.
    const std::vector<controls::Colleague> people = {
        {"张三", "13900000001", ""}, {"李四", "13900000002", "li@kovara.test"}, {"无号码", "", ""}};
    std::vector<std::string> queries;
    // The controller is built by hand here, because the picker needs a searchColleagues function
    // and it has to be in place at construction.
    IMListViewController::Dependencies deps;
    deps.store = [store = store] { return store; };
    deps.app = &env.app();
    deps.center = &center;
    deps.searchColleagues = [&](const std::string& text) {
        queries.push_back(text);
        std::vector<controls::Colleague> found;
        for (const auto& p : people)
            if (p.name.find(text) != std::string::npos || p.mobile.find(text) != std::string::npos)
                found.push_back(p);
        return found;
    };
    list = std::make_shared<IMListViewController>(deps);
    nav = std::make_shared<ui::NavigationController>(list);
    window = ui.showWindow(nav);
    settle();
    ASSERT_TRUE(list->navigationItem().rightBarButtonItem());
    EXPECT_EQ(list->navigationItem().rightBarButtonItem()->title(), "群发");

    // The engine made the conversation as it does.
    const std::string jid = "Ios_GS_123456_V100";
    // Stands in for the engine: stores the "gs" row, then returns its jid. The row must exist by
    // the time the jid is returned, since the chat's title is taken from it.
    host.answerGroupSend = [&](const std::vector<std::string>&) {
        store->insertMessageListandMode(std::string("gs"), jid, std::string("张三,李四"), std::string(),
                                        std::string("2026-12-15 10:00:00"), std::string("0"),
                                        std::string("1"), std::string("2"));
        return jid;
    };
    list->showGroupSendPicker();
    settle();
    auto* picker = dynamic_cast<controls::ColleaguePickerViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->title(), "群发");
    // The picker starts with one search for an empty text, which matches everyone.
    EXPECT_EQ(queries, std::vector<std::string>{""});
    ASSERT_EQ(picker->rows().size(), 2u);  // a colleague without a mobile is left out
    EXPECT_EQ(picker->doneTitle(), "确定(0)");
    picker->doneAction();  // nothing picked: nothing happens
    settle();
    EXPECT_TRUE(host.groupSends.empty());
    // Row 1 of the full list is 李四. After the search for "张" row 0 is 张三, so the same row number
    // can mean another person and picks have to be kept by mobile number.
    picker->toggleRow(1);
    picker->searchFor("张");
    ASSERT_EQ(picker->rows().size(), 1u);
    picker->toggleRow(0);
    picker->toggleRow(0);  // unticked again
    // Three toggles in all leave 张三 ticked, which together with 李四 makes the 2 in the title.
    picker->toggleRow(0);
    EXPECT_TRUE(picker->isPicked("13900000002"));  // kept across searches
    EXPECT_EQ(picker->doneTitle(), "确定(2)");
    picker->doneAction();
    settle();
    ASSERT_EQ(host.groupSends.size(), 1u);
    // The numbers are sent in the order they were picked, not in the order of the list.
    EXPECT_EQ(host.groupSends[0], (std::vector<std::string>{"13900000002", "13900000001"}));
    ASSERT_EQ(host.openings.size(), 1u);
    EXPECT_EQ(host.openings[0].imMode, "gs");
    EXPECT_EQ(host.openings[0].imJID, jid);
    EXPECT_EQ(host.openings[0].otherName, "张三,李四");
    // The picker is no longer on the stack; had it stayed, there would be three controllers.
    EXPECT_EQ(nav->viewControllers().size(), 2u);  // the chat, over the list
}

// Only people who do not use the app: the SMS route is offered, and only
// "发短信" opens the composer to them. A refusal does nothing more.
TEST_F(IMListGroupSend, OnlySmsRecipientsAreOfferedATextAndARefusalDoesNothing) {
    // Recording prompts and composer take the place of the real ones, so the test can press alert
    // buttons and see whom a text would go to.
    auto prompts = std::make_shared<RecordingUserPrompts>();
    env.app().setUserPrompts(prompts);
    auto composer = std::make_shared<RecordingMessageComposer>();
    env.app().setMessageComposer(composer);
    show();
    // The answer "all_sms_friends" is a marker, not a jid: no conversation was made, so no chat
    // may open and an alert is shown instead.
    host.answerGroupSend = [](const std::vector<std::string>&) { return std::string("all_sms_friends"); };
    list->startGroupSend({"15000000001", "15000000002"});
    settle();
    EXPECT_TRUE(host.openings.empty());
    ASSERT_EQ(prompts->alerts().size(), 1u);
    EXPECT_EQ(prompts->alerts()[0].otherButtons, std::vector<std::string>{"发短信"});
    prompts->tap(0);  // 取消
    // Button 0 cancels, so the composer must still be closed before button 1 is tried.
    EXPECT_FALSE(composer->open());
    prompts->tap(1);
    ASSERT_TRUE(composer->open());
    EXPECT_EQ(composer->open()->recipients, (std::vector<std::string>{"15000000001", "15000000002"}));

    // An empty answer means that the host refused the send. The alert count stays at the 1 from
    // before, and the list remains alone on the stack.
    host.answerGroupSend = [](const std::vector<std::string>&) { return std::string(); };
    list->startGroupSend(std::vector<std::string>(21, "13900000001"));
    settle();
    EXPECT_TRUE(host.openings.empty());
    EXPECT_EQ(prompts->alerts().size(), 1u);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
