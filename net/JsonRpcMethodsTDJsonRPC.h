#pragma once
// JsonRpcMethods(TDJsonRPC): the REST operations of the business services.
//
// Every operation is one row of the table in RestOperations.cpp; the
// operations below only name their arguments. A call builds its flat JSON
// body (the caller's values, the shared token, the user's mobile), posts it
// on the shared queue and reads the reply by the row's reply kind.
//
// The shared access token: a server that refuses the token answers "0013".
// In the renewing kinds the call then waits for a new token: the first waiter
// sends one token request, later ones join it, and the one reply answers them
// all in the order they arrived. A waiter given a token repeats its call; a
// repeated call refused again, or any waiter of a failed renewal, hands the
// caller its "0013" reply. So every call is answered exactly once, and one
// call causes at most one renewal.
//
// The waiter list and the renewal live on the main queue, where completions
// arrive; the token itself is read from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/neighbours/ServerClient.h"
#include "net/RestOperations.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

class JsonRpcMethods;

class JsonRpcMethodsTDJsonRPC {
  public:
    using Json = foundation::Json;
    using Status = foundation::Status;
    // (result or null, error or ok)
    using Callback = ServerClient::Completion;
    // (token or nothing, error or ok)
    using Waiter = std::function<void(const std::optional<std::string>& token, const Status&)>;

    // The token: the member, else the stored defaults value.
    std::optional<std::string> jsonToken() const;
    // Sets the member and the defaults (written at once); nothing clears both.
    void setJsonToken(const std::optional<std::string>& token);

    std::size_t callBackArrayCount() const { return callBackArray_.size(); }
    // Queues the waiter; the first of a round sends the token request.
    void getNewTokenCallBack(Waiter waiter);
    // Answers every queued waiter in order (also those added meanwhile), then empties the list.
    void callAllCallBackMethodResult(const std::optional<std::string>& token, const Status& error);
    // Asks the token service for a token for `mobile` and stores it.
    void TDJsonGetTokenByUserId(
        const std::string& mobile,
        std::function<void(const std::optional<std::string>& token, const Status& error)> callback);

    // Any row of the table. `args` carries the caller's values under the
    // names the row reads; rows that write into the caller's dictionary
    // update `callerDictionary` when one is given.
    void rest(net::RestOp op, const Json& args, Callback callback,
              Json* callerDictionary = nullptr);
    // The body a row would send now (tests and traces).
    Json restBody(net::RestOp op, const Json& args) const;

    // ----- Questions -----
    void TDJsonAskQuestion(const Json& question, Callback callback);
    void TDJsonGetQuestionDetailById(const std::string& questionId, Callback callback);
    void TDJsonUrgentCallBack(Callback callback);
    void TDJsonQuestionsBusiness(const Json& action, Callback callback);
    void TDJsonEvaluationTwice(const Json& rating, Callback callback);
    void TDJsonRestartGradeCauseOptionsByPhoneNo(const std::string& mobile,
                                                 const std::string& rateType, Callback callback);
    void TDJsonInfoForMine(const std::string& mobile, Callback callback);
    void TDFeedbackGroupInfo(const Json& group);
    void TDJsonQueryMyQueListByPageNo(const std::string& page, const std::string& spTag,
                                      Callback callback);
    void TDJsonQuestionFlowList(const std::string& questionId, Callback callback);
    void TDJsonQueryEndCaseRateList(const Json& query, Callback callback);

    // ----- Short processes -----
    void TDJsonQueryNodeListById(const std::string& nodeId, Callback callback);
    void TDJsonUpdateFavStateById(const std::string& spId, const std::string& favStatus,
                                  Callback callback);
    void TDJsonGetShortProDetailById(const std::string& spId, Callback callback);
    void TDJsonCommitShortProByInfo(const Json& info, Callback callback);
    void TDJsonQueryMyShortProListByPageNo(const std::string& page, const std::string& spTag,
                                           Callback callback);
    void TDJsonQueryShortProAllInfoBySpId(const std::string& sid, Callback callback);
    void TDJsonRetreatShortProBySpId(const std::string& sid, const std::string& content,
                                     Callback callback);
    void TDJsonEndShortProBySpId(const std::string& sid, const std::string& rateLevel,
                                 const std::string& rateUser, const std::string& score,
                                 Callback callback);
    void TDJsonShortProRemind(const Json& remind, Callback callback);
    void TDJsonShortProDictionary(Callback callback);
    void TDJsonShortProFlowList(const std::string& sid, Callback callback);

    // ----- Experts and persons -----
    void TDJsonGetABIDsInfoByUserId(const std::string& userId, const std::string& localGroup,
                                    Callback callback);
    void TDJsonGetDeptDecById(const std::string& groupId, Callback callback);
    void TDJsonRateExpert(const Json& rating, Callback callback);
    void TDJsonPersonDetailByPhoneNo(const std::string& mobile, Callback callback);
    void TDJsonSaveExpertRoomId(const std::string& roomId, const std::string& creator,
                                const Json& room, Callback callback);
    void TDJsonAddTopContact(const std::string& mobile, Callback callback);
    void TDJsonDelTopContact(const std::string& mobile, Callback callback);
    void TDJsonQueryFindExperListByPageNo(const std::string& page, const std::string& tag,
                                          Callback callback);
    void TDJsonQueryOnlineExpertListAndCallBack(Callback callback);
    void TDJsonQueryExpertRateEnd(const Json& room);
    void TDJsonExpertFlowList(const std::string& roomId, Callback callback);

    // ----- Notices, bulletins and sign-in -----
    void TDJsonNoticeLists(const Json& query, Callback callback);
    void TDJsonNOticeChangeStatus(const Json& notice, Callback callback);
    void TDJsonNoticeDetails(const Json& notice, Callback callback);
    void TDBulletinList(const std::string& start, const std::string& rows, Callback callback);
    void TDSaveBulletinListTime(const std::string& readTime, const std::string& cleanTime,
                                Callback callback);
    void TDJsonSignInandCallBack(Callback callback);
    void TDJsonCheckUserisAllowUpdateByMobile(const std::string& mobile, Callback callback);
    void TDSaveLoginIofo(const std::string& version, const std::optional<std::string>& staffProp,
                         const std::optional<std::string>& staffRole,
                         const std::string& terminalType, const std::string& phoneType,
                         const std::string& phoneOs, Callback callback);
    void TDJsonGetProjectsInfoByUserId(const std::string& mobile, const std::string& region,
                                       Callback callback);
    // JSON-RPC "m1_send_dynamic_pwd": always exactly one answer.
    void TDGetActivePasscode(const std::string& mobile, Callback callback);

    // ----- Community forum (the dictionary receives `token` and `phone_no`) -----
    void TDAddContent(Json& params, Callback callback);
    void TDGetChatList(Json& params, Callback callback);
    void TDChatInfoList(Json& params, Callback callback);
    void TDSupportCount(Json& params, Callback callback);
    void TDSuportChatList(Json& params, Callback callback);
    void TDAddComment(Json& params, Callback callback);
    void TDDeleteComment(Json& params, Callback callback);
    void TDCommentList(Json& params, Callback callback);
    void tdQuestionDetail(Json& params, Callback callback);
    void TDSignIn(Json& params, Callback callback);
    void TDStatesForSignIn(Json& params, Callback callback);
    void TDMyChatList(Json& params, Callback callback);
    void TDDeleteMyChatList(Json& params, Callback callback);
    void TDSquareMessList(Json& params, Callback callback);
    void TDECoinCheck(Json& params, Callback callback);
    void JsonTDECoinUpdate(Json& params, Callback callback);
    void JsonTDCheckProfessionalsOption(Json& params, Callback callback);
    void JsonTDSettledProfession(Json& params, Callback callback);

    // ----- Business opportunities, projects and tasks -----
    void TDGetItemList(Json& params, Callback callback);
    void TDItemDetail(Json& params, Callback callback);
    void TDEndItem(Json& params, Callback callback);
    void TDGetTaskList(Json& params, Callback callback);
    void TDTaskDetail(Json& params, Callback callback);
    void TDHandleTask(Json& params, Callback callback);
    void TDGetOrderDetail(Json& params, Callback callback);
    void TDBusinessHistory(Json& params, Callback callback);
    void TDAddBusiness(Json& params, Callback callback);
    void TDBusinessList(Json& params, Callback callback);
    void TDBusinessDetail(Json& params, Callback callback);
    void TDEndBusiness(Json& params, Callback callback);
    void TDInviteList(Json& params, Callback callback);
    void TDHandleInvite(Json& params, Callback callback);
    void TDInviteDetail(Json& params, Callback callback);
    void TDAddFeedBack(Json& params, Callback callback);
    void TDFeedbackList(Json& params, Callback callback);
    void TDaddGrade(Json& params, Callback callback);
    void TDaddNBBusiness(Json& params, Callback callback);
    void TDNBBusinessDetail(Json& params, Callback callback);
    void getJingYingDanYuan(Json& params, Callback callback);

    // ----- Statistics, expert record, red packets, rewards and permission -----
    void TDHttpGetObserverTotal(const std::optional<std::string>& phone,
                                const std::optional<std::string>& offsetDay, Callback callback);
    void TDHttpGetObserverQueSta(const std::optional<std::string>& phone,
                                 const std::optional<std::string>& offsetDay, const Json& options,
                                 Callback callback);
    void TDHttpGetObserverQueResponse(const std::optional<std::string>& phone,
                                      const std::optional<std::string>& offsetDay,
                                      const Json& options, Callback callback);
    void TDHttpGetObserverQueSolved(const std::optional<std::string>& phone,
                                    const std::optional<std::string>& offsetDay,
                                    const Json& options, Callback callback);
    void TDHttpGetObserverExpertSolved(const std::optional<std::string>& phone,
                                       const std::optional<std::string>& offsetDay,
                                       const Json& options, Callback callback);
    void TDHttpGetExpertOtherInfo(const std::string& phone, Callback callback);
    void TDHttpGetMyRedPacketsList(const std::string& phone, const std::string& pageNo,
                                   const std::string& pageSize, Callback callback);
    void TDJsonOpenRedPackets(const std::string& questionId, const std::string& type,
                              Callback callback);
    // The first argument is not read.
    void TDJsonSearchAwardMoney(const std::string& unused, Callback callback);
    void TDJsonAwardExpertWithInfo(const Json& award, Callback callback);
    void getCanChooseQuestionType(Json& params, Callback callback);

  protected:
    JsonRpcMethodsTDJsonRPC() = default;
    ~JsonRpcMethodsTDJsonRPC() = default;

  private:
    JsonRpcMethods& self();
    const JsonRpcMethods& self() const;

    void send(net::RestOp op, Json args, Callback callback, Json* callerDictionary, int renewals);
    void dictionaryCall(net::RestOp op, Json& params, Callback callback);
    void observerCall(net::RestOp op, const std::optional<std::string>& phone,
                      const std::optional<std::string>& offsetDay, const Json& options,
                      Callback callback);

    mutable std::mutex tokenMutex_;
    std::optional<std::string> token_;  // guarded by tokenMutex_
    // Main queue only.
    std::vector<Waiter> callBackArray_;
};
