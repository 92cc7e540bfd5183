// The community forum's handlers, called through the table as the forum
// route calls them, on a context with the seed's accounts and the seeded
// square (SQ1 featured at 5 e-coins with two answers, SQ2 ordinary with one).

#include "tools/devserver/ForumService.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/TemporaryDirectory.h"
#include "tools/devserver/testing/NoticeBody.h"

namespace devserver {
namespace {

using foundation::Json;

// The default caller of the helpers below. This account neither asked nor answered SQ1, so it is
// the one that has to pay to read it.
constexpr const char* kAdmin = "13800000001";
// Wrote one of SQ1's two answers, and so reads SQ1 without paying.
constexpr const char* kExpert = "13800000002";
constexpr const char* kUser = "13800000003";  // asked SQ1

// GoogleTest builds a new fixture for each test, so balances, reads, praise and posts begin again
// from the seeded state and no test depends on another's changes. The context is built first, then
// the accounts are filled in, and the handlers are registered last because they need the context.
class ForumTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Config config;
        // A directory of its own keeps the business state of one test from reaching the next.
        config.stateDir = state.path();
        config.seedDir = std::filesystem::path(APP_SOURCE_DIR) / "tools/devserver/seed";
        context = std::make_unique<ServerContext>(config);
        Json seed = Json::parse(std::ifstream(config.seedDir / "accounts.json"));
        // The callers' names and roles checked below come from these accounts. A seed that does
        // not parse fails here in value(), before any handler runs.
        context->accounts.replace(Accounts::fromJson(seed).value());
        addForumMethods(rest, *context);
    }

    // Sends one request as `phone` through the dispatcher, so token and size limits apply as well
    // as the handler. The body is taken by value because the caller's number and a newly issued
    // token are written into it, replacing any that a test put there. Only the reply is returned.
    Json call(const std::string& method, Json body, const std::string& phone = kAdmin) {
        body["phone_no"] = phone;
        body["token"] = context->tokens.issue(phone).value();
        return rest.dispatch("knowledgeCommunity", method, body.dump(), context->tokens,
                             context->jsonLimits())
            .reply;
    }
    // Type "8" is the charge for reading a square question. `num` is the signed change as text, so
    // a price of 5 is sent as "-5"; tests pass malformed text through the same way.
    Json charge(const std::string& question, const std::string& num,
                const std::string& phone = kAdmin) {
        return call("ECoinUpdate", {{"type", "8"}, {"num", num}, {"theme_id", question}}, phone);
    }
    // The count comes back as text, so tests compare with "95" and not 95.
    std::string balance(const std::string& phone = kAdmin) {
        return call("selectDorviCount", Json::object(), phone)["dorvi_count"];
    }
    // Returns only the rows. Under type "0" the newest question leads, so with the seed alone row
    // 0 is SQ2 and row 1 is SQ1; the indexes in the tests rest on that.
    Json list(Json body, const std::string& phone = kAdmin) {
        return call("qrySquareQuestionList", std::move(body), phone)["que_list"];
    }
    // Sends no "row", leaving the page size to the handler. Answers come oldest first, so a newly
    // added one is found at the end.
    Json answers(const std::string& question, const std::string& phone = kAdmin) {
        return call("qryCommentList", {{"trash_id", question}, {"type", "7"}, {"start", "1"}},
                    phone)["comment_list"];
    }

    // Members are destroyed in reverse order: the table with its handlers goes first, then the
    // context, and the directory that holds the context's state last. Keep this order when adding
    // members.
    foundation::testing::TemporaryDirectory state;
    std::unique_ptr<ServerContext> context;
    RestTable rest;
};

// "start" counts pages, not rows. With one row to a page, page 2 is SQ1 and page 3 lies past the
// end, which gives an empty list and not an error. With row "10" both readings would agree on page
// 1, hence the one-row cases.
TEST_F(ForumTest, SquareListPagesByPageNumber) {
    struct Case {
        Json body;
        std::vector<std::string> ids;
    } cases[] = {
        {{{"type", "0"}, {"start", "1"}, {"row", "1"}}, {"SQ2"}},
        {{{"type", "0"}, {"start", "2"}, {"row", "1"}}, {"SQ1"}},
        {{{"type", "0"}, {"start", "3"}, {"row", "1"}}, {}},
        {{{"type", "1"}, {"start", "1"}, {"row", "10"}}, {"SQ1", "SQ2"}},  // more answers first
        {{{"ques_desc", "环路"}, {"start", "1"}, {"row", "10"}}, {"SQ1"}},
    };
    // Comparing the whole list of ids checks order and length together, so an extra or repeated
    // row fails too.
    for (const Case& c : cases) {
        std::vector<std::string> ids;
        for (const Json& row : list(c.body))
            ids.push_back(row["QUESTION_ID"]);
        EXPECT_EQ(ids, c.ids) << c.body.dump();
    }
    // Page 2 of one-row pages holds SQ1 alone, hence index 0. The type, cost and count are text in
    // the reply.
    const Json first = list({{"start", "2"}, {"row", "1"}, {"type", "0"}})[0];
    EXPECT_EQ(first["TYPE"], "2");
    EXPECT_EQ(first["READ_COST"], "5");
    EXPECT_EQ(first["ANSWER_COUNT"], "2");
    EXPECT_EQ(first["CREATER"], "李娜");
    EXPECT_EQ(first["ANSWER_MAN"], "刘洋");
}

// The charge is remembered per reader and question, which makes a repeat harmless: it answers "0"
// again, but the balance goes from 100 to 95 and stays there instead of falling to 90.
TEST_F(ForumTest, ReadingChargeIsTakenOncePerReaderAndQuestion) {
    // The mark is "1" when this caller may read the question and "0" while it still has to be paid
    // for.
    auto readMark = [&](const std::string& phone) {
        return call("qryQuestionOfSquare", {{"question_id", "SQ1"}}, phone)["question"][0]
            ["READ_RECODE"];
    };
    EXPECT_EQ(readMark(kAdmin), "0");
    EXPECT_EQ(readMark(kUser), "1");  // the asker reads free
    EXPECT_EQ(charge("SQ1", "-5")["status"], "0");
    EXPECT_EQ(charge("SQ1", "-5")["status"], "0");  // again, e.g. after a lost reply
    EXPECT_EQ(balance(), "95");
    EXPECT_EQ(readMark(kAdmin), "1");
    // Row 1 is SQ1. The list works out the same mark as the single question, so both must change
    // after the payment.
    EXPECT_EQ(list({{"type", "0"}, {"start", "1"}}, kAdmin)[1]["READ_RECODE"], "1");
    // The asker and the one who paid.
    EXPECT_EQ(call("qryQuestionOfSquare", {{"question_id", "SQ1"}})["question"][0]["READ_COUNT"],
              "2");
}

TEST_F(ForumTest, WhoAnsweredAFeaturedQuestionReadsItFreeAsTheAskerDoes) {
    // Whoever wrote an answer reads the question it stands under, in the
    // square as in their own answers; whoever did not, once paid.
    context->business.update([](Json& data) {
        // With no coins, a real charge of 5 would be refused with "2". The "0" expected at the end
        // therefore shows that the right to read free is settled before the balance is looked at.
        data["ecoins"][kExpert] = 0;
        return Json();
    });
    // The first two callers wrote SQ1's answers and the third asked it. kAdmin did neither and is
    // the counter-example, without which a mark that is always "1" would pass.
    const struct {
        const char* phone;
        const char* read;
    } cases[] = {{kExpert, "1"}, {"13800000004", "1"}, {kUser, "1"}, {kAdmin, "0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(list({{"type", "0"}, {"start", "1"}}, c.phone)[1]["READ_RECODE"], c.read) << c.phone;
        EXPECT_EQ(call("qryQuestionOfSquare", {{"question_id", "SQ1"}}, c.phone)["question"][0]
                      ["READ_RECODE"],
                  c.read)
            << c.phone;
    }
    // Nothing to pay: the charge takes nothing from an empty purse.
    EXPECT_EQ(charge("SQ1", "-5", kExpert)["status"], "0");
    // A charge taken in spite of the free reading would leave -5 here.
    EXPECT_EQ(balance(kExpert), "0");
}

TEST_F(ForumTest, ReadingChargeRefusesWrongAmountsAndShortBalances) {
    // Status "1" stands for a request that cannot be a charge at all: malformed text, a question
    // without a price or an unknown one. "3" is kept for a well-formed amount that differs from
    // the price, such as 4 against 5.
    struct Case {
        const char* question;
        const char* num;
        const char* status;
    } cases[] = {
        {"SQ1", "--5", "1"},  // not a number
        {"SQ1", "-5.5", "1"},
        {"SQ1", "-4", "3"},   // not the question's price
        {"SQ2", "-5", "1"},   // an ordinary question costs nothing
        {"SQ9", "-5", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(charge(c.question, c.num)["status"], c.status) << c.num;
    // None of the five refusals may touch the purse, so it still holds the starting 100.
    EXPECT_EQ(balance(), "100");

    context->business.update([](Json& data) {
        // One coin less than SQ1's price, the nearest balance that must be refused.
        data["ecoins"][kAdmin] = 4;
        return Json();
    });
    EXPECT_EQ(charge("SQ1", "-5")["status"], "2");
    EXPECT_EQ(balance(), "4");
    // A refused charge must not leave a read record behind, or the question would open without
    // payment.
    EXPECT_EQ(call("qryQuestionOfSquare", {{"question_id", "SQ1"}})["question"][0]["READ_RECODE"],
              "0");
}

// The first change takes 100 to 40; the second would give -20 and is refused whole, leaving 40.
// Unlike the reading charge, repeating the same theme_id is not recognised as a repeat: the second
// request is tried as a new change.
TEST_F(ForumTest, OtherECoinChangesCannotGoBelowZero) {
    EXPECT_EQ(call("ECoinUpdate", {{"type", "1"}, {"num", "-60"}, {"theme_id", "x"}})["status"],
              "0");
    EXPECT_EQ(call("ECoinUpdate", {{"type", "1"}, {"num", "-60"}, {"theme_id", "x"}})["status"],
              "2");
    EXPECT_EQ(balance(), "40");
}

TEST_F(ForumTest, AnonymousAnswersHideTheirWriterFromOthers) {
    ASSERT_EQ(call("addComments",
                   {{"content", "先看注册地址"}, {"is_anonymity", "1"}, {"talk_id", "SQ2"},
                    {"notify_phones", ""}, {"type", "7"}},
                   kExpert)["status"],
              "0");
    // Index 1, since SQ2's seeded answer stands before the new one.
    const Json seen = answers("SQ2", kAdmin)[1];
    EXPECT_EQ(seen["IS_ANONYMITY"], "1");
    EXPECT_EQ(seen["PHONE_NO"], "");
    EXPECT_EQ(seen["COMMENTATOR_NAME"], "");
    EXPECT_EQ(seen["OPR_TYPE"], "7");
    // The writer is kept in the record and blanked only in replies to others, so the same row read
    // by its writer still has number and name.
    const Json own = answers("SQ2", kExpert)[1];
    EXPECT_EQ(own["PHONE_NO"], kExpert);
    EXPECT_EQ(own["COMMENTATOR_NAME"], "王芳");
    EXPECT_EQ(own["ROLE_TYPE"], "2");
    // SQ2 leads the latest list. Here the hidden writer appears as a placeholder name, whereas the
    // answer row above leaves the name empty.
    EXPECT_EQ(list({{"type", "0"}, {"start", "1"}})[0]["ANSWER_MAN"], "匿名用户");
    // A featured question takes no new answers.
    EXPECT_EQ(call("addComments", {{"content", "x"}, {"talk_id", "SQ1"}, {"type", "7"}})["status"],
              "3");
}

// Praise is held per person as on or off, not added up per request. Two requests to set it count
// 1, and two to cancel it bring the count to 0, not to -1.
TEST_F(ForumTest, PraiseIsIdempotentAndCounted) {
    const std::string answer = answers("SQ1")[0]["COMMENT_ID"];
    // Type "6" addresses an answer; talk posts use "3". Status "1" sets the praise and "0" takes
    // it back.
    auto praise = [&](const char* status) {
        return call("setAndCancelPraise", {{"theme_id", answer}, {"status", status}, {"type", "6"}});
    };
    auto counts = [&] {
        return call("comcountPraisecount", {{"comment_id", answer}})["comcountPraisecount"];
    };
    praise("1");
    praise("1");
    EXPECT_EQ(counts()["PRAISECOUNT"], "1");
    EXPECT_EQ(counts()["ISPRAISE"], "1");
    EXPECT_EQ(answers("SQ1")[0]["IS_PRAISED"], "1");
    // IS_PRAISED tells whether the caller praised the answer, not whether anyone did, so kExpert
    // sees "0" while the count is 1.
    EXPECT_EQ(answers("SQ1", kExpert)[0]["IS_PRAISED"], "0");
    praise("0");
    praise("0");
    EXPECT_EQ(counts()["PRAISECOUNT"], "0");
    EXPECT_EQ(counts()["ISPRAISE"], "0");
    // Praise for an id that does not exist is refused, not recorded.
    EXPECT_EQ(call("setAndCancelPraise", {{"theme_id", "C99"}, {"status", "1"}, {"type", "6"}})
                  ["status"],
              "1");
}

TEST_F(ForumTest, CommentsOfAnAnswerPageAndCount) {
    const std::string answer = answers("SQ1")[0]["COMMENT_ID"];
    // Twelve comments with pages of ten give one full page, one of two rows and an empty third.
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(call("addComments", {{"content", "评论" + std::to_string(i)},
                                       {"is_anonymity", "0"},
                                       {"talk_id", answer},
                                       {"type", "9"}})["status"],
                  "0");
    auto pageOf = [&](const char* start) {
        return call("qryCommentList",
                    {{"trash_id", answer}, {"type", "9"}, {"start", start}, {"row", "10"}})
            ["comment_list"];
    };
    EXPECT_EQ(pageOf("1").size(), 10u);
    ASSERT_EQ(pageOf("2").size(), 2u);
    // The last row of the last page is the twelfth comment, numbered 11 from zero, so comments run
    // oldest first across pages.
    EXPECT_EQ(pageOf("2")[1]["COMMENT_DESC"], "评论11");
    EXPECT_EQ(pageOf("2")[1]["OPR_TYPE"], "9");
    EXPECT_EQ(pageOf("3").size(), 0u);
    EXPECT_EQ(call("comcountPraisecount", {{"comment_id", answer}})["comcountPraisecount"]
                  ["COMCOUNT"],
              "12");
    // The count in the answer's row and the one from comcountPraisecount must agree.
    EXPECT_EQ(answers("SQ1")[0]["COMMENT_COUNT"], "12");
}

TEST_F(ForumTest, OnlyTheWriterDeletesAndAnAnswerTakesItsComments) {
    const std::string answer = answers("SQ2")[0]["COMMENT_ID"];  // 13800000004's
    // Gives the answer a comment, so that the last check has something to find if deletion leaves
    // comments behind.
    call("addComments", {{"content", "谢谢"}, {"talk_id", answer}, {"type", "9"}});
    // The caller is an administrator, yet gets "2": the role gives no right to delete another's
    // answer. Type "10" names an answer and "11" a comment.
    EXPECT_EQ(call("delComment", {{"comment_id", answer}, {"type", "10"}})["status"], "2");
    EXPECT_EQ(call("delComment", {{"comment_id", answer}, {"type", "11"}}, "13800000004")["status"],
              "1");  // an answer is not a comment
    EXPECT_EQ(call("delComment", {{"comment_id", answer}, {"type", "10"}}, "13800000004")["status"],
              "0");
    EXPECT_EQ(answers("SQ2").size(), 0u);
    // Asking for the comments of a deleted answer gives an empty list.
    EXPECT_EQ(call("qryCommentList", {{"trash_id", answer}, {"type", "9"}, {"start", "1"}})
                  ["comment_list"]
                      .size(),
              0u);
}

TEST_F(ForumTest, CommentNoticeSaysKindAndTarget) {
    const std::string body = commentNoticeBody("9", "C1");
    // Inside devserver, `testing` means devserver::testing, the helpers for notice bodies.
    // GoogleTest's own namespace has to be written `::testing`, as the fixture's base class does.
    EXPECT_TRUE(testing::has(body, "type=1005"));
    EXPECT_TRUE(testing::has(body, "subtype=5"));
    EXPECT_TRUE(testing::has(body, "notice_type=9"));
    EXPECT_TRUE(testing::has(body, "trash_id=C1"));
}

// Talk posts: pictures are pairs of the file server's download addresses.
class TalkTest : public ForumTest {
  protected:
    // The base set-up must run first, because it creates the context whose baseUrl is set here.
    // Picture addresses are accepted only under this prefix, so it has to be in place before a
    // post with pictures is sent.
    void SetUp() override {
        ForumTest::SetUp();
        context->baseUrl = "http://127.0.0.1:9/";
    }
    Json pair(const std::string& name) const {
        const std::string files = context->baseUrl + "dfs/download/M00/";
        return {{"thumbnail", files + "t/" + name}, {"original", files + "o/" + name}};
    }
    Json post(Json body, const std::string& phone = kAdmin) {
        return call("newTrashTalk", std::move(body), phone);
    }
    // Rows come newest first. The reply's field is a parameter because it does not always match
    // the method: myGossipList answers in showMyTalkList.
    Json talks(const std::string& phone = kAdmin, const char* method = "showTalkList",
               const char* field = "showTalkList") {
        return call(method, {{"page", "1"}, {"page_size", "8"}}, phone)[field];
    }
};

TEST_F(TalkTest, NewPostTakesPicturesWithoutTextAndRefusesOthers) {
    const std::string files = context->baseUrl + "dfs/download/M00/";
    // Nine pictures are the most a post may carry; the two lists sit on either side of that limit.
    Json nine = Json::array(), ten = Json::array();
    for (int i = 0; i < 10; ++i) {
        if (i < 9)
            nine.push_back(pair(std::to_string(i)));
        ten.push_back(pair(std::to_string(i)));
    }
    // A post needs text or at least one picture. A picture needs both addresses, both under the
    // file server's download path; "../x" begins with the right prefix and is refused all the
    // same. One bad picture refuses the whole post, even when it has text.
    struct Case {
        Json body;
        const char* status;
    } cases[] = {
        {{{"content", "只有字"}}, "0"},
        {{{"content", ""}, {"pic_url", nine}, {"Is_anonymity", "1"}}, "0"},
        {{{"pic_url", Json::array({pair("a")})}}, "0"},
        {{{"content", ""}, {"pic_url", Json::array()}}, "1"},
        {{{"content", "x"}, {"pic_url", ten}}, "1"},
        {{{"content", "x"}, {"pic_url", Json::array({{{"thumbnail", "http://elsewhere/a.jpg"},
                                                     {"original", files + "o/a"}}})}},
         "1"},
        {{{"content", "x"}, {"pic_url", Json::array({{{"thumbnail", files + "t/a"}}})}}, "1"},
        {{{"content", "x"}, {"pic_url", Json::array({{{"thumbnail", files + "../x"},
                                                     {"original", files + "o/a"}}})}},
         "1"},
        {{{"content", "x"}, {"pic_url", "not a list"}}, "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(post(c.body)["status"], c.status) << c.body.dump();
    // Only the three accepted cases may have been stored. Newest first, row 0 is the third case,
    // whose missing content reads back as empty text, and row 2 is the first.
    const Json rows = talks();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["PIC_URL"].size(), 1u);
    EXPECT_EQ(rows[0]["TALK_DESC"], "");
    EXPECT_EQ(rows[1]["PIC_URL"].size(), 9u);
    EXPECT_EQ(rows[1]["PIC_URL"][8]["original"], files + "o/8");
    EXPECT_EQ(rows[2]["TALK_DESC"], "只有字");
}

TEST_F(TalkTest, RowsCarryIssuerLikeCountsAndPreviews) {
    ASSERT_EQ(post({{"content", "named"}}, kExpert)["status"], "0");
    ASSERT_EQ(post({{"content", "hidden"}, {"Is_anonymity", "1"}}, kExpert)["status"], "0");
    // The "hidden" post was made later and stands at index 0, so "named" is at index 1, here and
    // in the checks below.
    const std::string named = talks()[1]["THEME_ID"];
    call("setAndCancelPraise", {{"theme_id", named}, {"status", "1"}, {"type", "3"}});
    // Four comments, one more than a row previews, with the second anonymous so that it falls
    // within the preview.
    for (int i = 0; i < 4; ++i)
        call("addComments", {{"content", "c" + std::to_string(i)}, {"talk_id", named},
                             {"is_anonymity", i == 1 ? "1" : "0"}, {"type", "5"}});
    const Json mine = talks(kAdmin);
    EXPECT_EQ(mine[1]["ISSUER_NAME"], "王芳");
    EXPECT_EQ(mine[1]["PHONE_NO"], kExpert);
    EXPECT_EQ(mine[1]["TYPE"], "1");
    EXPECT_EQ(mine[1]["PRAISE_COUNT"], "1");
    EXPECT_EQ(mine[1]["COMMENT_COUNT"], "4");
    // The preview stops at the three oldest comments, c0 to c2, while COMMENT_COUNT still gives
    // all four.
    ASSERT_EQ(mine[1]["COMMENT"].size(), 3u);
    EXPECT_EQ(mine[1]["COMMENT"][0]["COMMENT_DESC"], "c0");
    EXPECT_EQ(mine[1]["COMMENT"][1]["COMMENT_NAME"], "匿名用户");
    EXPECT_FALSE(mine[1]["CREATE_DATE"].get<std::string>().empty());
    // TYPE depends on who asks: "0" for the post's writer, "1" for others.
    EXPECT_EQ(talks(kExpert)[1]["TYPE"], "0");
    // An anonymous post hides its writer from others, not from the writer.
    EXPECT_EQ(mine[0]["PHONE_NO"], "");
    EXPECT_EQ(mine[0]["ISSUER_NAME"], "匿名用户");
    EXPECT_EQ(talks(kExpert)[0]["PHONE_NO"], kExpert);
    EXPECT_EQ(call("showTalkMoreMessage", {{"theme_id", named}})["showTalkMoreMessage"]["TYPE"], "1");
    // The writer's own list includes the anonymous post, hence two.
    EXPECT_EQ(talks(kExpert, "myGossipList", "showMyTalkList").size(), 2u);
    EXPECT_EQ(talks(kAdmin, "myGossipList", "showMyTalkList").size(), 0u);
}

TEST_F(TalkTest, OnlyTheWriterDeletesAPostWithItsComments) {
    ASSERT_EQ(post({{"content", "mine"}}, kExpert)["status"], "0");
    const std::string id = talks()[0]["THEME_ID"];
    call("addComments", {{"content", "c"}, {"talk_id", id}, {"type", "5"}});
    // "2" means the post is another's. The repeated deletion further down gets "1" instead,
    // because by then the post no longer exists.
    EXPECT_EQ(call("delTrashTalk", {{"trash_id", id}})["status"], "2");
    EXPECT_EQ(call("delTrashTalk", {{"trash_id", id}}, kExpert)["status"], "0");
    EXPECT_EQ(call("delTrashTalk", {{"trash_id", id}}, kExpert)["status"], "1");
    EXPECT_EQ(talks().size(), 0u);
    EXPECT_EQ(call("qryCommentList", {{"trash_id", id}, {"type", "5"}, {"start", "1"}})
                  ["comment_list"].size(),
              0u);
}

TEST_F(TalkTest, MyAnswersAndCommentsAreTheCallersOwnNewestFirstWithWhatTheyAreOn) {
    ASSERT_EQ(post({{"content", "新帖"}})["status"], "0");
    const std::string talk = talks()[0]["THEME_ID"];
    const std::string answer = answers("SQ2")[0]["COMMENT_ID"];
    // One record of each kind by kExpert, then another person's comment on the same post, which
    // must stay out of kExpert's list.
    call("addComments", {{"content", "匿名回答"}, {"talk_id", "SQ2"}, {"type", "7"}, {"is_anonymity", "1"}}, kExpert);
    call("addComments", {{"content", "评帖"}, {"talk_id", talk}, {"type", "5"}}, kExpert);
    call("addComments", {{"content", "评答"}, {"talk_id", answer}, {"type", "9"}}, kExpert);
    call("addComments", {{"content", "别人的"}, {"talk_id", talk}, {"type", "5"}}, kUser);
    auto mine = [&](const char* method, const char* field, const std::string& phone) {
        return call(method, {{"page", "1"}, {"page_size", "8"}}, phone)[field];
    };

    // Seeded: SQ1's chosen answer, then the anonymous one, newest first.
    const Json myAnswers = mine("qryMyAnswerList", "answer_list", kExpert);
    // The answers on SQ1 and SQ2 only; the two comments kExpert wrote belong to the other list.
    ASSERT_EQ(myAnswers.size(), 2u) << myAnswers.dump();
    EXPECT_EQ(myAnswers[0]["COMMENT_DESC"], "匿名回答");
    EXPECT_EQ(myAnswers[0]["PHONE_NO"], kExpert) << "the writer sees their own anonymous answer as theirs";
    EXPECT_EQ(myAnswers[0]["TALK_ID"], "SQ2");
    EXPECT_EQ(myAnswers[0]["QUESTION_ID"], "SQ2");
    EXPECT_EQ(myAnswers[0]["OPR_TYPE"], "7");
    EXPECT_EQ(myAnswers[1]["TALK_ID"], "SQ1");

    // Comments on answers ("9") and on talk posts ("5") share one list, ordered by time and not by
    // kind. TALK_ID holds the id of whatever the comment stands on, so OPR_TYPE is needed to tell
    // an answer's id from a post's.
    const Json myComments = mine("qryMyCommentList", "comment_list", kExpert);
    ASSERT_EQ(myComments.size(), 2u) << myComments.dump();
    EXPECT_EQ(myComments[0]["COMMENT_DESC"], "评答");
    EXPECT_EQ(myComments[0]["OPR_TYPE"], "9");
    EXPECT_EQ(myComments[0]["TALK_ID"], answer);
    EXPECT_EQ(myComments[1]["OPR_TYPE"], "5");
    EXPECT_EQ(myComments[1]["TALK_ID"], talk);
    EXPECT_EQ(mine("qryMyCommentList", "comment_list", kUser).size(), 1u);
    EXPECT_EQ(mine("qryMyAnswerList", "answer_list", kAdmin).size(), 0u);
    // With one row to a page, page 2 is the second newest comment, the one on the talk post.
    // Paging therefore runs over the merged list.
    EXPECT_EQ(call("qryMyCommentList", {{"page", "2"}, {"page_size", "1"}}, kExpert)["comment_list"][0]["OPR_TYPE"],
              "5");
}

TEST_F(ForumTest, RolesSignInAndProfessions) {
    struct Case {
        const char* phone;
        const char* role;
    } cases[] = {{kAdmin, "3"}, {kExpert, "2"}, {kUser, "1"}};
    for (const Case& c : cases)
        EXPECT_EQ(call("qryMyMessOfKnowledge", Json::object(), c.phone)["role_type"], c.role);

    EXPECT_EQ(call("qryMyMessOfKnowledge", Json::object())["is_signed"], "0");
    EXPECT_EQ(call("dailySignIn", {{"opr_type", "1"}})["status"], "0");
    // A second sign-in on the same day is refused with "2" and pays nothing: the balance below is
    // 100 + 5 = 105, not 110.
    EXPECT_EQ(call("dailySignIn", {{"opr_type", "1"}})["status"], "2");
    const Json me = call("qryMyMessOfKnowledge", Json::object());
    EXPECT_EQ(me["is_signed"], "1");
    EXPECT_EQ(me["dorvi_count"], "105");

    const Json options = call("professionalsOption", Json::object());
    EXPECT_EQ(options["profess_list"][0]["PROFESS_ID"], "1");
    EXPECT_EQ(options["profess_list"][0]["PROFESS_NAME"], "网络");
    // Empty until the caller has settled in; afterwards it returns the chosen ids as they were
    // sent.
    EXPECT_EQ(options["CHOOSE_PRO_ID"], "");
    // An empty entry in the middle, a non-number and a trailing comma: one bad entry refuses the
    // whole choice.
    for (const char* bad : {"1,,3", "x", "1,"})
        EXPECT_EQ(call("settledProfession", {{"opr_type", "2"}, {"profession_id", bad}})["status"],
                  "1")
            << bad;
    EXPECT_EQ(call("settledProfession", {{"opr_type", "2"}, {"profession_id", "3,7"}})["status"],
              "0");
    EXPECT_EQ(call("professionalsOption", Json::object())["CHOOSE_PRO_ID"], "3,7");
}

TEST_F(ForumTest, PublishedQuestionLeadsTheLatestList) {
    // Called directly, without an HTTP server; the pair holds the HTTP status and the reply.
    auto [status, reply] = publishSquareQuestion(
        *context,
        {{"creater", kExpert},
         {"desc", "光猫如何恢复出厂设置？"},
         {"type", "2"},
         {"cost", "12"},
         {"answers", Json::array({{{"phone", "13800000004"}, {"content", "长按复位键十秒。"}},
                                  {{"phone", "139"}, {"content", "未知的人"}}})}});
    ASSERT_EQ(status, 200);
    // The new question takes row 0 from SQ2. The caller is kAdmin, neither its asker nor an
    // answerer, so the read mark below is "0".
    const Json row = list({{"type", "0"}, {"start", "1"}})[0];
    EXPECT_EQ(row["QUESTION_ID"], reply["question_id"]);
    EXPECT_EQ(reply["question_id"], "SQ3");  // after the seeded two
    EXPECT_EQ(row["READ_COST"], "12");
    EXPECT_EQ(row["READ_RECODE"], "0");
    // The answers it came with, but the unknown person's.
    EXPECT_EQ(row["ANSWER_COUNT"], "1");
    // An unknown asker, a featured question with a price of zero and an empty text. An unknown
    // answerer is merely left out, but an unknown asker refuses the whole question.
    for (const Json& bad : {Json{{"creater", "139"}, {"desc", "x"}},
                            Json{{"creater", kExpert}, {"desc", "x"}, {"type", "2"}, {"cost", "0"}},
                            Json{{"creater", kExpert}, {"desc", ""}}})
        EXPECT_EQ(publishSquareQuestion(*context, bad).first, 400) << bad.dump();
}

}  // namespace
}  // namespace devserver
