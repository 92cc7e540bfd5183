#pragma once
// The community forum of the operator's servers (service
// "knowledgeCommunity" on the forum path): the question square with paid
// reading in e-coins, answers and the comments under them, the talk posts,
// praise, daily sign-in, the community roles and the profession settle-in;
// and the control routes that publish a square question and set a balance.
//
// Records live in the business state: "square" (the square questions, a
// featured and an ordinary one seeded on first use), "comments" (answers
// type "7", comments of an answer "9", comments of a talk post "5"), "talks",
// "squareReads" (per caller, the questions read or paid for), "ecoins" and
// "signIns". A new comment on someone's answer or post reaches its writer as
// the system account's comment notice (type 1005, subtype 5) through the
// messaging server.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tools/devserver/Rest.h"
#include "tools/devserver/ServerContext.h"

namespace httplib {
class Server;
}

namespace devserver {

inline constexpr int kForumStartingECoins = 100;

void addForumMethods(RestTable& table, ServerContext& context);

// POST /_control/forum/square with {creater, desc, type "1"/"2", cost, tags,
// camera, voices, scanCodes}: publishes a square question, answers
// {"status":"0","question_id":...}. POST /_control/forum/ecoins with
// {mobile, count}: sets a balance.
void addForumControlRoutes(httplib::Server& http, ServerContext& context);
std::pair<int, foundation::Json> publishSquareQuestion(ServerContext& context,
                                                      const foundation::Json& request);

// The community role of an account: "3" 极客 (administrators), "2" 专客
// (experts), "1" 问客.
std::string forumRole(const Account& account);

// The comment notice's body for `noticeType` ("5" a talk post, "9" an
// answer) about the post or answer `trashId`.
std::string commentNoticeBody(std::string_view noticeType, std::string_view trashId);

}  // namespace devserver
