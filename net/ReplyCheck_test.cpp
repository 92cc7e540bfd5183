#include "net/ReplyCheck.h"

#include <gtest/gtest.h>

#include "net/NetError.h"
#include "platform/http/HttpError.h"

namespace net {
namespace {

using foundation::Json;
using foundation::Status;

constexpr std::string_view kNet = "NET";
constexpr std::string_view kBusy = "BUSY";

TEST(ReplyCheck, EachBentReplyGetsTheTextOfItsFault) {
    const Json parsed = Json::parse(R"({"status":"1","desc":"问题不存在"})");
    struct Case {
        const char* name;
        Json reply;
        Status error;
        ReplyFault fault;
        std::string shown;
    };
    const Case cases[] = {
        {"success", {{"status", "0"}, {"desc", "成功"}}, Status::ok(), ReplyFault::kNone, ""},
        {"refused with its words", parsed, Status::ok(), ReplyFault::kRefused, "问题不存在"},
        {"refused, no words", {{"status", "1"}}, Status::ok(), ReplyFault::kRefused, "BUSY"},
        {"refused, empty words", {{"status", "1"}, {"desc", ""}}, Status::ok(),
         ReplyFault::kRefused, "BUSY"},
        // A number where the description belongs is no description.
        {"refused, a number for words", {{"status", "1"}, {"desc", 15}}, Status::ok(),
         ReplyFault::kRefused, "BUSY"},
        // Without a status "成功" is no success, nor an error's words.
        {"no status", {{"desc", "成功"}}, Status::ok(), ReplyFault::kMalformed, "BUSY"},
        {"a number for the status", {{"status", 0}, {"desc", "成功"}}, Status::ok(),
         ReplyFault::kMalformed, "BUSY"},
        {"a huge text for the status", {{"status", std::string(64 * 1024, '1')}, {"desc", "成功"}},
         Status::ok(), ReplyFault::kMalformed, "BUSY"},
        {"an array", Json::array({"0", "成功"}), Status::ok(), ReplyFault::kMalformed, "BUSY"},
        {"no reply at all", nullptr, Status::ok(), ReplyFault::kMalformed, "BUSY"},
        // The parser's words stay in the log.
        {"unreadable", nullptr, clientError("JSON nesting deeper than 64"),
         ReplyFault::kMalformed, "BUSY"},
        {"HTTP 500", nullptr, Status(500, "HTTP 500"), ReplyFault::kMalformed, "BUSY"},
        {"oversized", nullptr, http::makeError(http::Error::TooLarge, "too large"),
         ReplyFault::kMalformed, "BUSY"},
        {"cannot connect", nullptr, http::makeError(http::Error::CannotConnect, "refused"),
         ReplyFault::kNetwork, "NET"},
        {"timed out", nullptr, http::makeError(http::Error::TimedOut, "slow"),
         ReplyFault::kNetwork, "NET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReplyVerdict verdict = checkReply(c.reply, c.error);
        EXPECT_EQ(verdict.fault, c.fault);
        EXPECT_EQ(verdict.ok(), c.fault == ReplyFault::kNone);
        EXPECT_EQ(verdict.message(kNet, kBusy), c.shown);
    }
}

TEST(ReplyCheck, TheUpperCaseShapeOfTheBusinessServices) {
    const ReplyShape shape{"STATUS", "DESC"};
    EXPECT_TRUE(checkReply({{"STATUS", "0"}}, Status::ok(), shape).ok());
    EXPECT_EQ(checkReply({{"status", "0"}}, Status::ok(), shape).fault, ReplyFault::kMalformed);
    EXPECT_EQ(checkReply({{"STATUS", "2"}, {"DESC", "已结束"}}, Status::ok(), shape)
                  .message(kNet, kBusy),
              "已结束");
}

}  // namespace
}  // namespace net
