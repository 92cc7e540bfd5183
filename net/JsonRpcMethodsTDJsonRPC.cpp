/*
 * Sends the app's JSON requests to the business and forum servers and passes replies to callbacks.
 * Named request methods build an argument object and go through rest, some by way of
 * dictionaryCall or observerCall, to send, where the table row of the RestOp decides address,
 * transport and reply checks. A refused token makes send queue the call in callBackArray_; one
 * token query serves the whole queue, and its token is stored before the queue is answered. The
 * token query and TDGetActivePasscode bypass send, so their own replies start no renewal. The
 * client must be owned by a shared_ptr, because requests call shared_from_this.
 */
#include "net/JsonRpcMethodsTDJsonRPC.h"

#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "net/NetError.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/UserDefaults.h"

using foundation::Json;
using foundation::Status;
using net::RestOp;
using net::RestReply;

namespace {

// Compared as text with the "status" member of a reply, so the leading zeros count. A match starts
// a renewal only for operations whose table row has a renewing reply kind.
constexpr std::string_view kTokenRefused = "0013";
// Error text for a reply that arrived but lacks the status member its operation requires.
constexpr std::string_view kStatusNullError = "status is null error";
// Given to the waiters when the token query ended without an error but brought no token, which
// includes a query answered with a status other than "0".
constexpr std::string_view kEmptyTokenError = "获取的token为空";

// Only the presence of the key counts: a member whose value is null passes. A reply that is an
// array, a string or a number has no members and gives false.
bool hasKey(const Json& reply, const char* key) {
    return reply.is_object() && reply.contains(key);
}

}  // namespace

// The downcast is unchecked, so an instance of this class must always be the base part of a
// JsonRpcMethods. It is how the methods here reach the app, the addresses and the transport calls
// of the full client.
JsonRpcMethods& JsonRpcMethodsTDJsonRPC::self() {
    return static_cast<JsonRpcMethods&>(*this);
}

const JsonRpcMethods& JsonRpcMethodsTDJsonRPC::self() const {
    return static_cast<const JsonRpcMethods&>(*this);
}

// ===== The shared token =====

std::optional<std::string> JsonRpcMethodsTDJsonRPC::jsonToken() const {
    // The lock covers both places the token can come from, so a reader cannot see the memory copy
    // of one token and the stored copy of another while setJsonToken is between its two writes.
    std::lock_guard lock(tokenMutex_);
    // The memory copy wins. The stored one matters while token_ is empty, for example in a new
    // process before the first renewal.
    if (token_)
        return token_;
    auto stored = self().app().userDefaults().object(kJsonTokenKey);
    // Anything but a string counts as no token, including the null that setJsonToken writes when
    // it clears the token. The value is not cached in token_, so defaults are read again on the
    // next call.
    if (stored && stored->is_string())
        return stored->get<std::string>();
    return std::nullopt;
}

void JsonRpcMethodsTDJsonRPC::setJsonToken(const std::optional<std::string>& token) {
    std::lock_guard lock(tokenMutex_);
    // Memory and defaults change under one lock and must stay in step: if only token_ were
    // cleared, jsonToken would fall back to the old stored token.
    token_ = token;
    auto& defaults = self().app().userDefaults();
    // An absent token is written as JSON null, which jsonToken does not accept as a string.
    defaults.set(kJsonTokenKey, token ? Json(*token) : Json());
    defaults.synchronize();
}

// Queues the waiter and starts a token query only if nobody was waiting before. With three refused
// calls in a row the counts seen here are 0, 1 and 2, so the first sends the query and the other
// two share its answer.
void JsonRpcMethodsTDJsonRPC::getNewTokenCallBack(Waiter waiter) {
    // The count is taken before the push; taken afterwards it would never be 0 and no query would
    // start.
    const std::size_t waiting = callBackArray_.size();
    callBackArray_.push_back(std::move(waiter));
    if (waiting > 0)
        return;
    // The captured owner keeps the client, and with it the queue, alive until the reply arrives.
    // Each of the three branches must answer the queue: if it stayed filled, later waiters would
    // find it non-empty and never start another query.
    TDJsonGetTokenByUserId(self().app().getUserMobile(),
                           [owner = self().shared_from_this()](
                               const std::optional<std::string>& token, const Status& error) {
                               if (!error.isOk()) {
                                   owner->callAllCallBackMethodResult(std::nullopt, error);
                               } else if (token) {
                                   owner->callAllCallBackMethodResult(token, Status::ok());
                               } else {
                                   // No error and no token becomes an error here, so a waiter that
                                   // gets an ok status also gets a token.
                                   owner->callAllCallBackMethodResult(
                                       std::nullopt,
                                       net::clientError(std::string(kEmptyTokenError)));
                               }
                           });
}

void JsonRpcMethodsTDJsonRPC::callAllCallBackMethodResult(const std::optional<std::string>& token,
                                                          const Status& error) {
    // A waiter added during the walk is answered in the same walk.
    for (std::size_t i = 0; i < callBackArray_.size(); ++i) {
        // The waiter is copied out because running it may push another one, and growing the array
        // could move or destroy the element being called.
        Waiter waiter = callBackArray_[i];
        waiter(token, error);
    }
    // Cleared only after the walk. While it runs the queue is not empty, so a waiter added by a
    // callback joins this walk instead of starting a second query; from here on the next waiter
    // starts a fresh one.
    callBackArray_.clear();
}

void JsonRpcMethodsTDJsonRPC::TDJsonGetTokenByUserId(
    const std::string& mobile,
    std::function<void(const std::optional<std::string>&, const Status&)> callback) {
    // Asks for a token with the user's mobile number as both phone number and user id. The
    // callback sees three outcomes: an error, an ok status without a token, or an ok status with a
    // token that is already stored.
    const auto& spec = net::restSpec(RestOp::kQueryToken);
    Json body = restBody(RestOp::kQueryToken, {{"phone_no", mobile}, {"user_id", mobile}});
    // Goes straight to the transport instead of through send. A refusal of this query therefore
    // cannot ask for another renewal and wait on itself.
    self().callMethodWithHeaders(
        std::string(spec.label), {{"Content-Type", "application/json"}},
        MySingleton::JSONString(body), self().addresses().businessRest(spec.service, spec.method),
        [owner = self().shared_from_this(), callback = std::move(callback)](
            const std::string&, int, const Json& result, const Status& error) {
            if (!callback)
                return;
            // A failed request leaves the stored token as it was.
            if (!error.isOk()) {
                callback(std::nullopt, error);
                return;
            }
            // The comparison is with text, and an empty optional differs from "0", so it takes
            // this branch too. The stored token is kept, and the caller learns of the outcome by
            // the missing token.
            if (foundation::jsonMemberText(result, "status") != "0") {
                callback(std::nullopt, Status::ok());
                return;
            }
            // An empty string is treated as no token. With status "0" and an empty or absent
            // token, the call below clears the stored token as well.
            auto token = foundation::jsonMemberText(result, "token");
            if (token && token->empty())
                token.reset();
            // Must come before the callback: the waiters repeat their requests from inside it, and
            // restBody reads the token through jsonToken while building each repeated body.
            owner->setJsonToken(token);
            callback(token, Status::ok());
        });
}

// ===== Calls =====

Json JsonRpcMethodsTDJsonRPC::restBody(RestOp op, const Json& args) const {
    // The token is copied into a local because the context only points at it. The locals have to
    // outlive buildRestBody, so they cannot be folded into temporaries of an earlier statement.
    const auto token = jsonToken();
    const std::string mobile = self().app().getUserMobile();
    const std::string resource = self().app().getIMResourceName();
    // A null pointer tells the body builder that there is no token, as distinct from an empty one.
    net::RestContext context{token ? &*token : nullptr, mobile, resource};
    return net::buildRestBody(net::restSpec(op), args, context);
}

void JsonRpcMethodsTDJsonRPC::rest(RestOp op, const Json& args, Callback callback,
                                   Json* callerDictionary) {
    // Arguments that are not an object, such as null or an array, are replaced by an empty object.
    // The final 0 marks a first attempt, which may still renew the token once.
    send(op, args.is_object() ? args : Json::object(), std::move(callback), callerDictionary, 0);
}

// Builds the body, sends it and sorts the reply. The args are held by value for two reasons: the
// caller's object may be gone when the reply comes, and it may be the very dictionary that is
// overwritten below. A repeat thus starts from the original arguments and not from a body with the
// refused token.
void JsonRpcMethodsTDJsonRPC::send(RestOp op, Json args, Callback callback, Json* callerDictionary,
                                   int renewals) {
    const net::RestSpec& spec = net::restSpec(op);
    // Token and mobile are read now, so a repeat carries a renewed token.
    Json body = restBody(op, args);
    // The caller's dictionary is touched only here, before the request goes out, and the
    // completion does not capture it. It need not outlive this call.
    if (spec.writesIntoCaller && callerDictionary)
        *callerDictionary = body;

    JsonRpcMethods& client = self();
    // Forum addresses are built from the method alone, business addresses from service and method.
    const std::string url = spec.path == net::RestPath::kForum
                                ? client.addresses().forumRest(spec.method)
                                : client.addresses().businessRest(spec.service, spec.method);
    // The args are moved from here on, so the body has to be built above. The captured owner keeps
    // the client alive for the reply and for a possible repeat.
    auto completion = [owner = client.shared_from_this(), op, args = std::move(args),
                       callback = std::move(callback),
                       renewals](const std::string&, int, const Json& result, const Status& error) {
        const net::RestSpec& row = net::restSpec(op);
        // Without a completion the reply is dropped whatever it says, so such a call does not
        // renew a refused token either.
        if (row.reply == RestReply::kNoCompletion || !callback)
            return;
        if (!error.isOk()) {
            callback(nullptr, error);
            return;
        }
        // This comes before the key checks, so a null reply reaches the caller as an ok status
        // with a null result even for the strict kinds. Callers have to check the result as well
        // as the status.
        if (result.is_null()) {
            callback(nullptr, Status::ok());
            return;
        }
        // Strict replies must have a lower-case "status". The separate kind below looks for
        // upper-case "STATUS"; the keys are case-sensitive and do not stand in for each other.
        // Replies of the other kinds pass without either.
        const bool strict =
            row.reply == RestReply::kStrict || row.reply == RestReply::kStrictRenewing;
        if (strict && !hasKey(result, "status")) {
            callback(nullptr, net::clientError(std::string(kStatusNullError)));
            return;
        }
        if (row.reply == RestReply::kStatusStrict && !hasKey(result, "STATUS")) {
            callback(nullptr, net::clientError(std::string(kStatusNullError)));
            return;
        }
        const bool renewing =
            row.reply == RestReply::kRenewing || row.reply == RestReply::kStrictRenewing;
        // One renewal per call: a repeat refused again hands over the refusal.
        if (renewing && renewals == 0 && foundation::jsonMemberText(result, "status") == kTokenRefused) {
            // Example: a first attempt answered "0013" waits here; with a new token it is sent
            // again with renewals at 1. If that repeat also gets "0013", the renewal test fails
            // and the reply goes to the callback with an ok status.
            owner->getNewTokenCallBack(
                [owner, op, args, callback, refused = result](
                    const std::optional<std::string>& token, const Status& renewal) {
                    // When no new token could be had, the caller gets the original refusal, not
                    // the renewal error, and sees its "0013" in the result.
                    if (!renewal.isOk() || !token) {
                        callback(refused, Status::ok());
                        return;
                    }
                    // The caller's dictionary is not passed on, since it may no longer exist by
                    // now. The args are copied, as this lambda holds them as const.
                    owner->send(op, args, callback, nullptr, 1);
                });
            return;
        }
        // An ok status means only that a reply came through the checks above. A status value that
        // reports a failure is left for the caller to read in the result.
        callback(result, Status::ok());
    };

    // The two transports take the same body in different forms: one the JSON value, the other its
    // serialized text with a content type header. Both end in the same completion.
    if (spec.transport == net::RestTransport::kEndpoint) {
        client.callMethod(url, std::string(spec.label), body, std::move(completion));
    } else {
        client.callMethodWithHeaders(std::string(spec.label),
                                     {{"Content-Type", "application/json"}},
                                     MySingleton::JSONString(body), url, std::move(completion));
    }
}

// Passes the same object as arguments and as the place to write the body into. A params value that
// is not an object is turned into an empty one in the caller's own variable, for example null
// becomes {}. Where the table row writes into the caller, params holds the complete body on
// return, so reusing it sends those members as arguments again.
void JsonRpcMethodsTDJsonRPC::dictionaryCall(RestOp op, Json& params, Callback callback) {
    if (!params.is_object())
        params = Json::object();
    rest(op, params, std::move(callback), &params);
}

// Sends absent values by leaving their keys out, not as null or empty text. Of the options only
// "selectedUnit" is taken: no phone, offset "7" and options {"selectedUnit":"A","x":1} give
// {"offsetday":"7","selectedUnit":"A"}.
void JsonRpcMethodsTDJsonRPC::observerCall(RestOp op, const std::optional<std::string>& phone,
                                           const std::optional<std::string>& offsetDay,
                                           const Json& options, Callback callback) {
    Json args = Json::object();
    if (phone)
        args["phone"] = *phone;
    if (offsetDay)
        args["offsetday"] = *offsetDay;
    // The object test has to come first, because options may be any JSON value, and indexing a
    // const value by a missing key is not allowed.
    if (options.is_object() && options.contains("selectedUnit"))
        args["selectedUnit"] = options["selectedUnit"];
    rest(op, args, std::move(callback));
}

// ===== Questions =====

void JsonRpcMethodsTDJsonRPC::TDJsonAskQuestion(const Json& question, Callback callback) {
    // The question object goes on as it is; its keys are the caller's responsibility. The other
    // methods that take a const Json& and hand it to rest work the same way, and changes made to
    // the body do not come back to the caller.
    rest(RestOp::kAskQuestion, question, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonGetQuestionDetailById(const std::string& questionId,
                                                          Callback callback) {
    rest(RestOp::kQuestionDetail, {{"question_id", questionId}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonUrgentCallBack(Callback callback) {
    // No arguments of its own: the body is built from an empty object and the context that
    // restBody supplies.
    rest(RestOp::kUrgentInfo, Json::object(), std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonQuestionsBusiness(const Json& action, Callback callback) {
    rest(RestOp::kQuestionsBusiness, action, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonEvaluationTwice(const Json& rating, Callback callback) {
    rest(RestOp::kEvaluationTwice, rating, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonRestartGradeCauseOptionsByPhoneNo(const std::string& mobile,
                                                                      const std::string& rateType,
                                                                      Callback callback) {
    rest(RestOp::kRestartGradeCauseOptions, {{"phone_no", mobile}, {"sel_level", rateType}},
         std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonInfoForMine(const std::string& mobile, Callback callback) {
    rest(RestOp::kInfoForMine, {{"phone_no", mobile}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDFeedbackGroupInfo(const Json& group) {
    // Sent without a callback, so the reply, including an error or a refused token, is ignored.
    rest(RestOp::kFeedbackGroupInfo, group, nullptr);
}
void JsonRpcMethodsTDJsonRPC::TDJsonQueryMyQueListByPageNo(const std::string& page,
                                                           const std::string& spTag,
                                                           Callback callback) {
    rest(RestOp::kMyQuestionList, {{"page_no", page}, {"sp_tag", spTag}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonQuestionFlowList(const std::string& questionId,
                                                     Callback callback) {
    rest(RestOp::kQuestionFlowList, {{"question_id", questionId}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonQueryEndCaseRateList(const Json& query, Callback callback) {
    rest(RestOp::kEndCaseRateList, query, std::move(callback));
}

// ===== Short processes =====

void JsonRpcMethodsTDJsonRPC::TDJsonQueryNodeListById(const std::string& nodeId,
                                                      Callback callback) {
    rest(RestOp::kNodeList, {{"node_id", nodeId}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonUpdateFavStateById(const std::string& spId,
                                                       const std::string& favStatus,
                                                       Callback callback) {
    // The state is passed through as text under "fav_oper"; no value is checked or converted here.
    rest(RestOp::kUpdateFavState, {{"sp_id", spId}, {"fav_oper", favStatus}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonGetShortProDetailById(const std::string& spId,
                                                          Callback callback) {
    rest(RestOp::kShortProDetail, {{"sp_id", spId}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonCommitShortProByInfo(const Json& info, Callback callback) {
    rest(RestOp::kCommitShortPro, info, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonQueryMyShortProListByPageNo(const std::string& page,
                                                                const std::string& spTag,
                                                                Callback callback) {
    rest(RestOp::kMyShortProList, {{"page_no", page}, {"sp_tag", spTag}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonQueryShortProAllInfoBySpId(const std::string& sid,
                                                               Callback callback) {
    rest(RestOp::kShortProAllInfo, {{"sid", sid}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonRetreatShortProBySpId(const std::string& sid,
                                                          const std::string& content,
                                                          Callback callback) {
    rest(RestOp::kRetreatShortPro, {{"sid", sid}, {"retreat_content", content}},
         std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonEndShortProBySpId(const std::string& sid,
                                                      const std::string& rateLevel,
                                                      const std::string& rateUser,
                                                      const std::string& score, Callback callback) {
    // All four values are sent as strings, the score included, and an empty one is still sent
    // under its key.
    rest(RestOp::kEndShortPro,
         {{"sid", sid}, {"estimate_level", rateLevel}, {"rate_user", rateUser}, {"score", score}},
         std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonShortProRemind(const Json& remind, Callback callback) {
    rest(RestOp::kShortProRemind, remind, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonShortProDictionary(Callback callback) {
    rest(RestOp::kShortProDictionary, Json::object(), std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonShortProFlowList(const std::string& sid, Callback callback) {
    rest(RestOp::kShortProFlowList, {{"sid", sid}}, std::move(callback));
}

// ===== Experts and persons =====

void JsonRpcMethodsTDJsonRPC::TDJsonGetABIDsInfoByUserId(const std::string& userId,
                                                         const std::string& localGroup,
                                                         Callback callback) {
    rest(RestOp::kABIDsInfo, {{"user_id", userId}, {"local_group", localGroup}},
         std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonGetDeptDecById(const std::string& groupId, Callback callback) {
    rest(RestOp::kDeptDesc, {{"group_id", groupId}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonRateExpert(const Json& rating, Callback callback) {
    rest(RestOp::kRateExpert, rating, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonPersonDetailByPhoneNo(const std::string& mobile,
                                                          Callback callback) {
    // The mobile number serves as the user id in this request.
    rest(RestOp::kPersonDetail, {{"user_id", mobile}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonSaveExpertRoomId(const std::string& roomId,
                                                     const std::string& creator, const Json& room,
                                                     Callback callback) {
    // Works on a copy so that the caller's room stays unchanged. The two explicit arguments are
    // set last and win over members of the same name: a room with group_id "1" and a roomId of "2"
    // is sent with group_id "2".
    Json args = room.is_object() ? room : Json::object();
    args["group_id"] = roomId;
    args["creator"] = creator;
    rest(RestOp::kSaveExpertRoom, args, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonAddTopContact(const std::string& mobile, Callback callback) {
    rest(RestOp::kAddTopContact, {{"contecterId", mobile}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonDelTopContact(const std::string& mobile, Callback callback) {
    // Uses the same "contecterId" key as the add request; a change to the key has to be made in
    // both.
    rest(RestOp::kDelTopContact, {{"contecterId", mobile}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonQueryFindExperListByPageNo(const std::string& page,
                                                               const std::string& tag,
                                                               Callback callback) {
    rest(RestOp::kFindExpertList, {{"page", page}, {"tag", tag}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonQueryOnlineExpertListAndCallBack(Callback callback) {
    rest(RestOp::kOnlineExpertList, Json::object(), std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonQueryExpertRateEnd(const Json& room) {
    // No callback here either, so a caller cannot tell whether the request succeeded.
    rest(RestOp::kExpertRateEnd, room, nullptr);
}
void JsonRpcMethodsTDJsonRPC::TDJsonExpertFlowList(const std::string& roomId, Callback callback) {
    rest(RestOp::kExpertFlowList, {{"group_id", roomId}}, std::move(callback));
}

// ===== Notices, bulletins and sign-in =====

void JsonRpcMethodsTDJsonRPC::TDJsonNoticeLists(const Json& query, Callback callback) {
    rest(RestOp::kNoticeLists, query, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonNOticeChangeStatus(const Json& notice, Callback callback) {
    rest(RestOp::kNoticeChangeStatus, notice, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonNoticeDetails(const Json& notice, Callback callback) {
    rest(RestOp::kNoticeDetails, notice, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDBulletinList(const std::string& start, const std::string& rows,
                                             Callback callback) {
    rest(RestOp::kBulletinList, {{"start", start}, {"rows", rows}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDSaveBulletinListTime(const std::string& readTime,
                                                     const std::string& cleanTime,
                                                     Callback callback) {
    rest(RestOp::kSaveBulletinTime, {{"read_time", readTime}, {"clean_time", cleanTime}},
         std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonSignInandCallBack(Callback callback) {
    rest(RestOp::kSignIn, Json::object(), std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonCheckUserisAllowUpdateByMobile(const std::string& mobile,
                                                                   Callback callback) {
    rest(RestOp::kCheckUserAllowUpdate, {{"phone", mobile}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDSaveLoginIofo(const std::string& version,
                                              const std::optional<std::string>& staffProp,
                                              const std::optional<std::string>& staffRole,
                                              const std::string& terminalType,
                                              const std::string& phoneType,
                                              const std::string& phoneOs, Callback callback) {
    // These four members are always present, even when empty. The staff members are added only
    // when given, so the server can tell an absent value from an empty one.
    Json args = {{"version", version},
                 {"terminal_type", terminalType},
                 {"phone_type", phoneType},
                 {"phone_os", phoneOs}};
    if (staffProp)
        args["staff_prop"] = *staffProp;
    if (staffRole)
        args["staff_role"] = *staffRole;
    rest(RestOp::kSaveLoginInfo, args, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonGetProjectsInfoByUserId(const std::string& mobile,
                                                            const std::string& region,
                                                            Callback callback) {
    rest(RestOp::kProjectsInfo, {{"phone_no", mobile}, {"region_code", region}},
         std::move(callback));
}

void JsonRpcMethodsTDJsonRPC::TDGetActivePasscode(const std::string& mobile, Callback callback) {
    // Builds its own envelope and uses callMethodV334, outside the operation table. The completion
    // repeats the order of checks found in send for strict replies: error, null result, missing
    // status, then the reply itself.
    JsonRpcMethods& client = self();
    Json body = client.envelope("m1_send_dynamic_pwd", "1.0");
    body["mobile"] = mobile;
    body["appid"] = client.app().getCurrentAppID();
    // The request carries no token, so a "0013" is answered like any other
    // status: a renewal could not change it, and the screen needs its answer.
    client.callMethodV334(client.addresses().httpServer("/auth/apis/m1_send_dynamic_pwd/v1.0"),
                          "m1_send_dynamic_pwd", body,
                          [callback = std::move(callback)](
                              const std::string&, int, const Json& result, const Status& error) {
                              if (!callback)
                                  return;
                              // Exactly one branch runs, so the callback is called once for each
                              // completion. A reply such as {"status":"0013"} passes to the caller
                              // unchanged with an ok status.
                              if (!error.isOk()) {
                                  callback(nullptr, error);
                              } else if (result.is_null()) {
                                  callback(nullptr, Status::ok());
                              } else if (!hasKey(result, "status")) {
                                  callback(nullptr,
                                           net::clientError(std::string(kStatusNullError)));
                              } else {
                                  callback(result, Status::ok());
                              }
                          });
}

// ===== Community forum =====

void JsonRpcMethodsTDJsonRPC::TDAddContent(Json& p, Callback c) {
    // The forum methods and the business methods below differ only in their RestOp. They take the
    // dictionary by non-const reference because dictionaryCall may replace it or fill it with the
    // body, so the caller must pass a variable it can afford to have changed.
    dictionaryCall(RestOp::kAddContent, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDGetChatList(Json& p, Callback c) {
    dictionaryCall(RestOp::kChatList, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDChatInfoList(Json& p, Callback c) {
    dictionaryCall(RestOp::kChatInfoList, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDSupportCount(Json& p, Callback c) {
    dictionaryCall(RestOp::kSupportCount, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDSuportChatList(Json& p, Callback c) {
    dictionaryCall(RestOp::kSupportChatList, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDAddComment(Json& p, Callback c) {
    dictionaryCall(RestOp::kAddComment, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDDeleteComment(Json& p, Callback c) {
    dictionaryCall(RestOp::kDeleteComment, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDCommentList(Json& p, Callback c) {
    dictionaryCall(RestOp::kCommentList, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::tdQuestionDetail(Json& p, Callback c) {
    dictionaryCall(RestOp::kSquareQuestionDetail, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDSignIn(Json& p, Callback c) {
    dictionaryCall(RestOp::kDailySignIn, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDStatesForSignIn(Json& p, Callback c) {
    dictionaryCall(RestOp::kStatesForSignIn, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDMyChatList(Json& p, Callback c) {
    dictionaryCall(RestOp::kMyChatList, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDDeleteMyChatList(Json& p, Callback c) {
    dictionaryCall(RestOp::kDeleteMyChatList, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDSquareMessList(Json& p, Callback c) {
    dictionaryCall(RestOp::kSquareMessList, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDECoinCheck(Json& p, Callback c) {
    dictionaryCall(RestOp::kECoinCheck, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::JsonTDECoinUpdate(Json& p, Callback c) {
    dictionaryCall(RestOp::kECoinUpdate, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::JsonTDCheckProfessionalsOption(Json& p, Callback c) {
    dictionaryCall(RestOp::kProfessionalsOption, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::JsonTDSettledProfession(Json& p, Callback c) {
    dictionaryCall(RestOp::kSettledProfession, p, std::move(c));
}

// ===== Business opportunities, projects and tasks =====

void JsonRpcMethodsTDJsonRPC::TDGetItemList(Json& p, Callback c) {
    // Address, transport and reply checks come from the table row, so a change in how one of these
    // calls behaves belongs there and not in its wrapper.
    dictionaryCall(RestOp::kItemList, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDItemDetail(Json& p, Callback c) {
    dictionaryCall(RestOp::kItemDetail, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDEndItem(Json& p, Callback c) {
    dictionaryCall(RestOp::kEndItem, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDGetTaskList(Json& p, Callback c) {
    dictionaryCall(RestOp::kTaskList, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDTaskDetail(Json& p, Callback c) {
    dictionaryCall(RestOp::kTaskDetail, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDHandleTask(Json& p, Callback c) {
    dictionaryCall(RestOp::kHandleTask, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDGetOrderDetail(Json& p, Callback c) {
    dictionaryCall(RestOp::kOrderDetail, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDBusinessHistory(Json& p, Callback c) {
    dictionaryCall(RestOp::kBusinessHistory, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDAddBusiness(Json& p, Callback c) {
    dictionaryCall(RestOp::kAddBusiness, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDBusinessList(Json& p, Callback c) {
    dictionaryCall(RestOp::kBusinessList, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDBusinessDetail(Json& p, Callback c) {
    dictionaryCall(RestOp::kBusinessDetail, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDEndBusiness(Json& p, Callback c) {
    dictionaryCall(RestOp::kEndBusiness, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDInviteList(Json& p, Callback c) {
    dictionaryCall(RestOp::kInviteList, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDHandleInvite(Json& p, Callback c) {
    dictionaryCall(RestOp::kHandleInvite, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDInviteDetail(Json& p, Callback c) {
    dictionaryCall(RestOp::kInviteDetail, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDAddFeedBack(Json& p, Callback c) {
    dictionaryCall(RestOp::kAddFeedBack, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDFeedbackList(Json& p, Callback c) {
    dictionaryCall(RestOp::kFeedbackList, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDaddGrade(Json& p, Callback c) {
    dictionaryCall(RestOp::kAddGrade, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDaddNBBusiness(Json& p, Callback c) {
    dictionaryCall(RestOp::kAddNBBusiness, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::TDNBBusinessDetail(Json& p, Callback c) {
    dictionaryCall(RestOp::kNBBusinessDetail, p, std::move(c));
}
void JsonRpcMethodsTDJsonRPC::getJingYingDanYuan(Json& p, Callback c) {
    dictionaryCall(RestOp::kManageUnits, p, std::move(c));
}

// ===== Statistics, records, red packets, rewards and permission =====

void JsonRpcMethodsTDJsonRPC::TDHttpGetObserverTotal(const std::optional<std::string>& phone,
                                                     const std::optional<std::string>& offsetDay,
                                                     Callback callback) {
    // The total takes no unit filter: the empty options object means that "selectedUnit" is never
    // sent.
    observerCall(RestOp::kObserverTotal, phone, offsetDay, Json::object(), std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDHttpGetObserverQueSta(const std::optional<std::string>& phone,
                                                      const std::optional<std::string>& offsetDay,
                                                      const Json& options, Callback callback) {
    // Passes the options on, but observerCall picks out the selected unit alone; a new option has
    // to be added there before it reaches the server.
    observerCall(RestOp::kObserverQueSta, phone, offsetDay, options, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDHttpGetObserverQueResponse(
    const std::optional<std::string>& phone, const std::optional<std::string>& offsetDay,
    const Json& options, Callback callback) {
    observerCall(RestOp::kObserverQueResponse, phone, offsetDay, options, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDHttpGetObserverQueSolved(
    const std::optional<std::string>& phone, const std::optional<std::string>& offsetDay,
    const Json& options, Callback callback) {
    observerCall(RestOp::kObserverQueSolved, phone, offsetDay, options, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDHttpGetObserverExpertSolved(
    const std::optional<std::string>& phone, const std::optional<std::string>& offsetDay,
    const Json& options, Callback callback) {
    observerCall(RestOp::kObserverExpertSolved, phone, offsetDay, options, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDHttpGetExpertOtherInfo(const std::string& phone,
                                                       Callback callback) {
    rest(RestOp::kExpertOtherInfo, {{"phone", phone}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDHttpGetMyRedPacketsList(const std::string& phone,
                                                        const std::string& pageNo,
                                                        const std::string& pageSize,
                                                        Callback callback) {
    // Page number and page size travel as text under the short keys "pno" and "psize".
    rest(RestOp::kMyRedPackets, {{"phone", phone}, {"pno", pageNo}, {"psize", pageSize}},
         std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonOpenRedPackets(const std::string& questionId,
                                                   const std::string& type, Callback callback) {
    rest(RestOp::kOpenRedPackets, {{"questions", questionId}, {"type", type}}, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonSearchAwardMoney(const std::string&, Callback callback) {
    rest(RestOp::kSearchAwardMoney, Json::object(), std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::TDJsonAwardExpertWithInfo(const Json& award, Callback callback) {
    rest(RestOp::kAwardExpert, award, std::move(callback));
}
void JsonRpcMethodsTDJsonRPC::getCanChooseQuestionType(Json& params, Callback callback) {
    // Takes the dictionary route like the forum calls, so params may be changed before this
    // returns.
    dictionaryCall(RestOp::kCanChooseQuestionType, params, std::move(callback));
}
