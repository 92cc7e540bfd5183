/*
 * Checks the mention helpers on literal strings and small JSON arrays, and the emoji test of
 * ChatSender, with no store or screen involved.
 */
#include "chat/screen/core/ChatMentions.h"

#include <gtest/gtest.h>

#include "chat/screen/core/ChatSender.h"

namespace chatcore {
namespace {

TEST(Mentions, WrittenAsTheReceivingStoreLooksForThem) {
    EXPECT_EQ(mentionText("李娜"), "@李娜 ");
    EXPECT_EQ(draftWithPickedMember("看 @", "李娜"), "看 @李娜 ");
    // Without a trailing sign the mention is joined straight to the draft; only the space after
    // the name is added.
    EXPECT_EQ(draftWithPickedMember("看", "李娜"), "看@李娜 ");
}

TEST(Mentions, OnlyATypedSignOpensThePicker) {
    struct Case {
        const char* text;
        const char* before;
        bool composing;
        bool opens;
    } cases[] = {
        {"hi @", "hi ", false, true},
        {"hi @", "hi @x", false, false},  // uncovered by deleting
        {"hi @", "hi ", true, false},     // an input method is composing
        {"hi", "h", false, false},
        {"@", "", false, true},
    };
    // The text names the failing case, but three cases share "hi @" and differ only in before and
    // composing.
    for (const auto& c : cases)
        EXPECT_EQ(typedMentionSign(c.text, c.before, c.composing), c.opens) << c.text;
}

TEST(Mentions, BarTextNamesTheSenderOfTheNewest) {
    // The newest record stands last, so sender 3 is looked up and "old" must not appear.
    const foundation::Json records = foundation::Json::array(
        {{{"PhoneJID", "2"}, {"Message", "old"}}, {{"PhoneJID", "3"}, {"Message", "@me 看"}}});
    const foundation::Json members = foundation::Json::array(
        {{{"mobile", "2"}, {"name", "王芳"}}, {{"mobile", "3"}, {"name", "李娜"}}});
    EXPECT_EQ(mentionBarText(records, members), " 李娜:@me 看");
    // Records exist here, but no member matches the sender, so the bar stays empty.
    EXPECT_EQ(mentionBarText(records, foundation::Json::array()), "");
    EXPECT_EQ(membersExceptSelf(members, "2").size(), 1u);
}

TEST(Sender, EmojiRanges) {
    // The keycap case is a plain digit followed by U+20E3, while "[微笑]" is ordinary bracketed text
    // and must not count.
    struct Case {
        const char* text;
        bool emoji;
    } cases[] = {{"你好 hello", false}, {"😀", true},  {"☀", true},    {"©", true},
                 {"1\u20e3", true},     {"〽", true},  {"[微笑]", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(ChatSender::stringContainsEmoji(c.text), c.emoji) << c.text;
}

}  // namespace
}  // namespace chatcore
