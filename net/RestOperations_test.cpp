// The request bodies of the REST table: one case per rule the families add
// to the plain copy of the caller's values.

#include "net/RestOperations.h"

#include <gtest/gtest.h>

namespace net {
namespace {

using foundation::Json;

const std::string kToken = "tok";
const RestContext kContext{&kToken, "13800000001", "ios_abc_def"};

Json body(RestOp op, const Json& args, const RestContext& context = kContext) {
    return buildRestBody(restSpec(op), args, context);
}

TEST(RestOperations, EveryOperationHasItsRow) {
    for (int i = 0; i < static_cast<int>(RestOp::kCount); ++i) {
        const RestSpec& spec = restSpec(static_cast<RestOp>(i));
        EXPECT_EQ(static_cast<int>(spec.op), i);
        EXPECT_FALSE(spec.method.empty()) << spec.label;
    }
}

TEST(RestOperations, BodiesFollowTheirRows) {
    struct Case {
        const char* name;
        RestOp op;
        Json args;
        Json expected;
    } cases[] = {
        {"a new question sends pictures as camera and an empty title",
         RestOp::kAskQuestion,
         {{"question_content", "q"},
          {"question_image", {{{"type", "1"}, {"value", "v"}}}},
          {"question_voice", "a.caf"},
          {"is_urgent", "N"}},
         {{"token", "tok"},
          {"phone_no", "13800000001"},
          {"user_id", "13800000001"},
          {"question_content", "q"},
          {"question_title", ""},
          {"camera", {{{"type", "1"}, {"value", "v"}}}},
          {"voices", "a.caf"},
          {"is_urgent", "N"}}},
        {"cancelling a question sends no rating",
         RestOp::kQuestionsBusiness,
         {{"question_id", "Q1"},
          {"question_operation", "9"},
          {"question_owner_id", "o"},
          {"score", "5"}},
         {{"token", "tok"},
          {"phone_no", "13800000001"},
          {"question_id", "Q1"},
          {"question_operation", "9"},
          {"question_owner_id", "o"},
          {"question_dispather_id", "13800000001"}}},
        {"closing with a rating and an expert",
         RestOp::kQuestionsBusiness,
         {{"question_id", "Q1"},
          {"question_operation", "7"},
          {"question_owner_id", "o"},
          {"expert", "e"},
          {"type", "2"},
          {"score", "5"},
          {"solve_type", "1"}},
         {{"token", "tok"},
          {"phone_no", "13800000001"},
          {"question_id", "Q1"},
          {"question_operation", "7"},
          {"question_owner_id", "o"},
          {"question_dispather_id", "13800000001"},
          {"expert", "e"},
          {"type", "2"},
          {"score", "5"},
          {"solve_type", "1"}}},
        {"a second rating names one id by its kind",
         RestOp::kEvaluationTwice,
         {{"expert", "e"},
          {"optype", "2"},
          {"qid", "q"},
          {"findid", "f"},
          {"sid", "s"},
          {"point", "3"}},
         {{"token", "tok"},
          {"phone_no", "13800000001"},
          {"expert", "e"},
          {"optype", "2"},
          {"findid", "f"},
          {"point", "3"}}},
        {"page 3 of closed questions",
         RestOp::kMyQuestionList,
         {{"page_no", "3"}, {"sp_tag", "1"}},
         {{"page_no", "3"},
          {"sp_tag", "1"},
          {"page_size", "15"},
          {"token", "tok"},
          {"type", "1"},
          {"phone_no", "13800000001"},
          {"user_id", "13800000001"}}},
        {"ending a process keeps the rated handler out",
         RestOp::kEndShortPro,
         {{"sid", "S1"}, {"estimate_level", "1"}, {"rate_user", "h"}, {"score", "4"}},
         {{"sid", "S1"},
          {"token", "tok"},
          {"phone_no", "13800000001"},
          {"user_id", "13800000001"},
          {"estimate_level", "1"},
          {"score", "4"}}},
        {"the ratings list copies the caller and replaces token and phone",
         RestOp::kEndCaseRateList,
         {{"evaluationType", "flow"}, {"sp_code", "c"}, {"token", "old"}, {"phone_no", "x"}},
         {{"evaluationType", "flow"},
          {"sp_code", "c"},
          {"token", "tok"},
          {"phone_no", "13800000001"}}},
        {"the observer total defaults its phone and offset",
         RestOp::kObserverTotal,
         Json::object(),
         {{"phone", ""}, {"offsetday", "0"}, {"token", "tok"}, {"phone_no", "13800000001"}}},
        {"a reward without money still says its type",
         RestOp::kAwardExpert,
         {{"operator", "a"}, {"receiver", "b"}, {"question_id", "q"}},
         {{"token", "tok"},
          {"phone_no", "13800000001"},
          {"operator", "a"},
          {"receiver", "b"},
          {"question_id", "q"},
          {"type", "1"}}},
        {"the reward balance ignores its argument",
         RestOp::kSearchAwardMoney,
         Json::object(),
         {{"token", "tok"}, {"phone_no", "13800000001"}}},
        {"opening a red packet",
         RestOp::kOpenRedPackets,
         {{"questions", "Q7"}, {"type", "2"}},
         {{"phone", "13800000001"},
          {"token", "tok"},
          {"phone_no", "13800000001"},
          {"type", "2"},
          {"questions", "Q7"},
          {"is_expert", "N"}}},
        {"a forum call overwrites the caller's phone",
         RestOp::kStatesForSignIn,
         {{"phone_no", "x"}},
         {{"token", "tok"}, {"phone_no", "13800000001"}}},
        {"the square list keeps the caller's phone",
         RestOp::kSquareMessList,
         {{"phone_no", "x"}, {"start", "0"}},
         {{"token", "tok"}, {"phone_no", "x"}, {"start", "0"}}},
        {"the sign-in message names the resource",
         RestOp::kSignIn,
         Json::object(),
         {{"token", "tok"},
          {"phone_no", "13800000001"},
          {"user_id", "13800000001"},
          {"resource", "ios_abc_def"}}},
        {"the token request sends no token",
         RestOp::kQueryToken,
         {{"phone_no", "m"}, {"user_id", "m"}},
         {{"phone_no", "m"}, {"user_id", "m"}, {"type", "3"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(body(c.op, c.args), c.expected) << c.name;
}

TEST(RestOperations, NoTokenHeldLeavesTheKeyOut) {
    RestContext noToken{nullptr, "13800000001", ""};
    Json sent = body(RestOp::kEndCaseRateList, {{"token", "caller's"}}, noToken);
    EXPECT_FALSE(sent.contains("token"));
    EXPECT_EQ(sent["phone_no"], "13800000001");
}

TEST(RestOperations, RowsKnowTheirReplyKinds) {
    struct Case {
        RestOp op;
        RestReply reply;
        RestTransport transport;
    } cases[] = {
        {RestOp::kQuestionFlowList, RestReply::kRenewing, RestTransport::kEndpoint},
        {RestOp::kQuestionsBusiness, RestReply::kPlain, RestTransport::kEndpoint},
        {RestOp::kShortProDictionary, RestReply::kPlain, RestTransport::kEndpoint},
        {RestOp::kNodeList, RestReply::kStrictRenewing, RestTransport::kHeader},
        {RestOp::kOnlineExpertList, RestReply::kStrictRenewing, RestTransport::kHeader},
        {RestOp::kExpertRateEnd, RestReply::kNoCompletion, RestTransport::kEndpoint},
        {RestOp::kBulletinList, RestReply::kRenewing, RestTransport::kEndpoint},
        {RestOp::kChatList, RestReply::kStrict, RestTransport::kEndpoint},
        {RestOp::kItemList, RestReply::kStatusStrict, RestTransport::kEndpoint},
        {RestOp::kObserverQueSta, RestReply::kPlain, RestTransport::kEndpoint},
    };
    for (const auto& c : cases) {
        const RestSpec& spec = restSpec(c.op);
        EXPECT_EQ(spec.reply, c.reply) << spec.label;
        EXPECT_EQ(spec.transport, c.transport) << spec.label;
    }
    EXPECT_EQ(restSpec(RestOp::kChatList).path, RestPath::kForum);
    EXPECT_EQ(restSpec(RestOp::kAddNBBusiness).service, "NbBusinessService");
    EXPECT_EQ(restSpec(RestOp::kAddBusiness).service, "HdBusinessService");
}

}  // namespace
}  // namespace net
