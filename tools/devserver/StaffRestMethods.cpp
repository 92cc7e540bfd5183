// The token service and the person card of the staff service.

#include <algorithm>
#include <string_view>

#include "tools/devserver/Caller.h"
#include "tools/devserver/Methods.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;

namespace {

// What a card of someone else answers: the person as the card shows them.
constexpr std::string_view kCardOfAnother[] = {
    "status",   "desc",    "name",      "parentDept", "department", "marketNo",   "busiNo",
    "position", "subject", "shortFlow", "is_expert",  "icr",        "staff_desc", "isContact"};

}  // namespace

void addStaffRestMethods(RestTable& table, ServerContext& context) {
    // Asked right after sign-in and whenever a call met "0013". Any other
    // status leaves the client's token as it was. A token lets every
    // business call act for its number, so it goes only to the account
    // signed in on the connection, never to whoever names a number.
    table.add(
        "tokenservice", "qrytoken", RestTable::Token::kNone, [&context](const RestCall& call) {
            const Acting caller = actingCaller(context, call.caller, call.body, "phone_no", "1");
            if (!caller)
                return caller.refusal;
            auto token = context.tokens.issue(caller.account->mobile);
            if (!token)
                return rpcReply("1", token.status().message());
            Json reply = rpcReply("0", "成功");
            reply["token"] = *token;
            return reply;
        });

    // The person card of `user_id`; the start path asks for the user's own.
    table.add("staffservice", "qrystaffroles", RestTable::Token::kRequired,
              [&context](const RestCall& call) {
                  auto accounts = context.accounts.snapshot();
                  const std::string mobile = textField(call.body, "user_id");
                  // "1" when the caller keeps the person among the favourite
                  // contacts (staffservice/addTopContact).
                  const std::string isContact =
                      context.business
                                  .update([&](Json& data) {
                                      const Json top = data.value("top", Json::object());
                                      const Json list = top.value(
                                          textField(call.body, "phone_no"), Json::array());
                                      return Json(list.is_array() &&
                                                  std::find(list.begin(), list.end(),
                                                            Json(mobile)) != list.end());
                                  })
                                  .get<bool>()
                          ? "1"
                          : "0";
                  const Account* person = accounts->findByMobile(mobile);
                  // Another person's card shows who they are, never their
                  // rights, place or gifts: those are the caller's own.
                  const bool own =
                      person &&
                      namesAccount(context, *accounts, textField(call.body, "phone_no"), *person);
                  auto shown = [own](Json reply) {
                      if (own)
                          return reply;
                      Json card = Json::object();
                      for (std::string_view key : kCardOfAnother) {
                          if (auto it = reply.find(std::string(key)); it != reply.end())
                              card[std::string(key)] = *it;
                      }
                      return card;
                  };
                  if (!person) {
                      // Staff of the directory without an account of the
                      // demo still have their card.
                      auto staff = context.directory.employeeByMobile(mobile);
                      if (!staff)
                          return rpcReply("1", "查无此人");
                      Json reply = rpcReply("0", "成功");
                      reply.update(*staff);
                      reply["isContact"] = isContact;
                      reply["current_date"] = chinaDateTime(ServerContext::nowSeconds());
                      return shown(std::move(reply));
                  }
                  Json reply = rpcReply("0", "成功");
                  reply["name"] = person->nickname;
                  reply["isContact"] = isContact;
                  reply["current_date"] = chinaDateTime(ServerContext::nowSeconds());
                  // The medal counts are the medal request's answer, not the card's.
                  for (const auto& [key, value] : person->profile.items()) {
                      if (key != "medals")
                          reply[key] = value;
                  }
                  // Someone who was given a packet (a reward for an answer)
                  // has gifts to see, whatever the seed said.
                  const bool rewarded = context.business
                                            .update([&](Json& data) {
                                                const Json all = data.value("packets", Json::object());
                                                const Json mine = all.is_object()
                                                                      ? all.value(mobile, Json::array())
                                                                      : Json::array();
                                                for (const Json& p : mine)
                                                    if (p.is_object() && p.value("OPERATOR", "") != "system")
                                                        return Json(true);
                                                return Json(false);
                                            })
                                            .get<bool>();
                  if (rewarded)
                      reply["hasGift"] = "1";
                  return shown(std::move(reply));
              });
}

}  // namespace devserver
