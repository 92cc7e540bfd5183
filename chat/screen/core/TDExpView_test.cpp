/*
 * Exercises the emoticon and phrase panel through a real view tree: the layout of its entries, the
 * handlers behind its keys, and the two ways of changing page. The Panel fixture builds the panel
 * from counted sample content and hooks each handler to one shared list of strings, so a test can
 * compare what fired and in what order. Page tests step the UI environment's clock by hand. The
 * last test needs no view and checks the pure functions that edit the draft text.
 */
#include "chat/screen/core/TDExpView.h"

#include <gtest/gtest.h>

#include "chat/screen/core/ChatExpressionInput.h"
#include "platform/ui/Button.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace {

// Numbers each kind of content from 0, so a test can tell which item reached a handler: info(3, 0,
// 0) gives 微笑0 to 微笑2 and neither logos nor phrases.
TDExpInfo info(int emoticons, int logos, int phrases) {
    TDExpInfo out;
    for (int i = 0; i < emoticons; ++i)
        out.exp.push_back({"e" + std::to_string(i), "微笑" + std::to_string(i)});
    for (int i = 0; i < logos; ++i)
        out.phrlogo.push_back({"logo" + std::to_string(i), "按钮" + std::to_string(i)});
    for (int i = 0; i < phrases; ++i)
        out.phr.push_back({"phr" + std::to_string(i), "短语" + std::to_string(i)});
    return out;
}

struct Panel : ::testing::Test {
    ui::testing::UiTestEnvironment ui;
    ui::View container{ui::Rect{0, 0, 320, 200}};
    TDExpView panel;
    std::vector<std::string> events;

    // The handlers are set after the content is in place, so events holds just what a test
    // triggers. Emoticons are recorded by description, phrases by name.
    void build(TDExpInfo content) {
        panel.initWithExpViewBySupView(container, std::move(content));
        panel.handleDidSelectIMExpEvent = [this](const std::string&, const std::string& d) {
            events.push_back("exp:" + d);
        };
        panel.handleDelIMExpEvent = [this] { events.push_back("del"); };
        panel.handleSendIMExpEvent = [this] { events.push_back("send"); };
        panel.handleSendPhrExpEvent = [this](const std::string& n, const std::string&) {
            events.push_back("phr:" + n);
        };
    }
};

TEST_F(Panel, ThirteenEmoticonsWithTheKeysInPlace) {
    build(info(13, 0, 0));
    const auto& entries = panel.expEntries();
    // 13 emoticons and two keys make 15 entries: delete sits at index 4 and send closes the list
    // at 14.
    ASSERT_EQ(entries.size(), 15u);
    EXPECT_EQ(entries[4].desc, TDExpView::kDeleteDesc);
    EXPECT_EQ(entries[14].desc, TDExpView::kSendDesc);
}

TEST_F(Panel, FewEmoticonsHaveNoDeleteKey) {
    build(info(3, 0, 0));
    ASSERT_EQ(panel.expEntries().size(), 4u);
    EXPECT_EQ(panel.expEntries().back().desc, TDExpView::kSendDesc);
}

TEST_F(Panel, KeysAndEmoticonsGoToTheirHandlers) {
    build(info(13, 0, 0));
    // Index 0 is an emoticon, 4 the delete key and 14 the send key, one of each kind.
    for (int k : {0, 4, 14})
        panel.tapExpression(panel.expEntries()[static_cast<std::size_t>(k)]);
    EXPECT_EQ(events, (std::vector<std::string>{"exp:微笑0", "del", "send"}));
}

// Button n sends phrase n; a button past the end of the phrases sends nothing.
TEST_F(Panel, PhraseButtonsSendTheirPhraseOnly) {
    build(info(0, 4, 3));
    panel.tapPhrase(2);
    panel.tapPhrase(3);
    panel.tapPhrase(99);
    EXPECT_EQ(events, (std::vector<std::string>{"phr:phr2"}));
}

// The band's buttons: the page buttons show their page and a swipe still
// reaches the other; the layout's own keys delete and send.
TEST_F(Panel, TheBandsButtonsSwitchPagesAndDeleteAndSend) {
    build(info(13, 4, 4));
    auto* scroll = panel.scrollView();
    panel.expBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    panel.phrBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    // One page is as wide as the 320 point container, so the second page starts at x = 320.
    EXPECT_EQ(scroll->contentOffset().x, 320);
    EXPECT_EQ(panel.currentPage(), 1);
    // The emoticon page must stay visible while the phrases show, or a swipe back would uncover
    // nothing.
    EXPECT_FALSE(panel.expView()->isHidden());
    panel.expBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(scroll->contentOffset().x, 0);
    EXPECT_EQ(panel.currentPage(), 0);
    panel.expDelBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    panel.expSendBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(events, (std::vector<std::string>{"del", "send"}));
}

// A page-control tap scrolls the pages; the dot moves when they arrive.
TEST_F(Panel, APageControlTapMovesTheDotWhenThePagesArrive) {
    build(info(13, 4, 4));
    auto* control = panel.pageControl();
    control->setCurrentPage(1);
    control->sendActions(ui::ControlEvent::ValueChanged);
    // The control already says page 1, but the panel keeps reporting 0 until the scroll has
    // finished: still 0 after 0.1 s, then 1 once a further second has passed.
    EXPECT_EQ(panel.currentPage(), 0);
    ui.advance(0.1);
    EXPECT_EQ(panel.currentPage(), 0);
    ui.advance(1);
    EXPECT_EQ(panel.scrollView()->contentOffset().x, 320);
    EXPECT_EQ(panel.currentPage(), 1);
}

TEST(ExpressionInput, EmoticonCodesAreTypedAndDeletedWhole) {
    const std::set<std::string> known{"微笑", "大笑"};
    EXPECT_EQ(chatcore::draftWithEmoticon("好", "微笑"), "好[微笑]");
    EXPECT_EQ(chatcore::draftAfterDelete("好[微笑]", known), "好");
    // An unknown name in brackets is plain text, so only its closing bracket goes.
    EXPECT_EQ(chatcore::draftAfterDelete("好[abc]", known), "好[abc");
    EXPECT_EQ(chatcore::draftAfterDelete("你好", known), "你");
    // The emoji takes several code units but is removed as one character, leaving no broken half
    // behind.
    EXPECT_EQ(chatcore::draftAfterDelete("a😀", known), "a");
    EXPECT_EQ(chatcore::draftAfterDelete("", known), "");
}

}  // namespace
