#include "net/RestOperations.h"

#include <array>
#include <cassert>

namespace net {

using foundation::Json;

namespace {

using Source = RestField::Source;
using enum RestOp;
using enum RestPath;
using enum RestTransport;
using enum RestReply;

RestField token() {
    return {Source::kToken, "token", {}, {}};
}
RestField mobile(std::string_view key = "phone_no") {
    return {Source::kMobile, key, {}, {}};
}
// The caller's value `from` (default: the same name) under `key`.
RestField arg(std::string_view key, std::string_view from = {}) {
    return {Source::kArg, key, from.empty() ? key : from, {}};
}
RestField argOr(std::string_view key, std::string_view fallback) {
    return {Source::kArgOr, key, fallback, key};
}
RestField constant(std::string_view key, std::string_view value) {
    return {Source::kConst, key, value, {}};
}
RestField resource(std::string_view key) {
    return {Source::kResource, key, {}, {}};
}
RestField caller() {
    return {Source::kCallerDictionary, {}, {}, {}};
}

void copyIfPresent(Json& body, const Json& args, std::string_view key) {
    auto it = args.find(key);
    if (it != args.end() && !it->is_null())
        body[std::string(key)] = *it;
}

std::string textArg(const Json& args, std::string_view key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The expert's rating goes along only when an expert is named, and the
// closing rating only with the closing operation "7".
void finishQuestionsBusiness(Json& body, const Json& args) {
    if (args.contains("expert") && !args["expert"].is_null()) {
        for (auto key : {"estimator", "expert", "type", "estimate_level"})
            copyIfPresent(body, args, key);
    }
    if (textArg(args, "question_operation") == "7") {
        for (auto key : {"score", "cause_content", "cause_option", "solve_type"})
            copyIfPresent(body, args, key);
    }
}

// One id field chosen by the kind of item rated: a question, a find-expert
// room or a short process.
void finishEvaluationTwice(Json& body, const Json& args) {
    const std::string optype = textArg(args, "optype");
    copyIfPresent(body, args, optype == "1" ? "qid" : optype == "2" ? "findid" : "sid");
}

std::vector<RestSpec> makeTable() {
    const std::vector<RestField> forum = {caller(), token(), mobile()};
    const std::vector<RestField> forumOwnPhone = {caller(), token()};
    const std::vector<RestField> business = {caller(), token(), mobile()};
    const std::vector<RestField> observer = {argOr("phone", ""), mobile(), token(),
                                             argOr("offsetday", "0"), arg("selectedUnit")};

    auto forumRow = [&](RestOp op, std::string_view label, std::string_view method,
                        bool addsMobile = true) {
        return RestSpec{op,
                        label,
                        "knowledgeCommunity",
                        method,
                        kForum,
                        kEndpoint,
                        kStrict,
                        addsMobile ? forum : forumOwnPhone,
                        nullptr,
                        true};
    };
    auto businessRow = [&](RestOp op, std::string_view label, std::string_view service,
                           std::string_view method) {
        return RestSpec{op,        label,         service,  method,  kBusiness,
                        kEndpoint, kStatusStrict, business, nullptr, true};
    };
    auto observerRow = [&](RestOp op, std::string_view label, std::string_view method) {
        return RestSpec{op,        label,  "addrbookservice", method, kBusiness,
                        kEndpoint, kPlain, observer};
    };

    return {
        // --- Questions ---
        {kAskQuestion,
         "TDJsonAskQuestion",
         "questionservice",
         "newquestion",
         kBusiness,
         kEndpoint,
         kStrictRenewing,
         {token(), mobile(), mobile("user_id"), arg("question_content"),
          constant("question_title", ""), arg("camera", "question_image"),
          arg("voices", "question_voice"), arg("scan_code"), arg("is_urgent")}},
        {kQuestionDetail,
         "TDJsonGetQuestionDetailById",
         "questionservice",
         "qryquestion",
         kBusiness,
         kHeader,
         kStrictRenewing,
         {arg("question_id"), token(), mobile()}},
        {kUrgentInfo,
         "TDJsonUrgentCallBack",
         "questionservice",
         "qryurgentinfo",
         kBusiness,
         kHeader,
         kStrictRenewing,
         {mobile("user_id"), mobile(), token()}},
        {kQuestionsBusiness,
         "TDJsonQuestionsBusiness",
         "questionservice",
         "handlequestion",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), mobile(), arg("question_id"), arg("question_operation"),
          arg("question_owner_id"), mobile("question_dispather_id")},
         &finishQuestionsBusiness},
        {kEvaluationTwice,
         "TDJsonEvaluationTwice",
         "questionservice",
         "restartGradeCause",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), mobile(), arg("expert"), arg("optype"), arg("point"), arg("cause_content"),
          arg("cause_option")},
         &finishEvaluationTwice},
        {kRestartGradeCauseOptions,
         "TDJsonRestartGradeCauseOptionsByPhoneNo",
         "questionservice",
         "restartGradeCauseOptions",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), arg("phone_no"), arg("sel_level")}},
        {kInfoForMine,
         "TDJsonInfoForMine",
         "questionservice",
         "isWeekFirstQuestion",
         kBusiness,
         kEndpoint,
         kPlain,
         {arg("phone_no"), token()}},
        {kFeedbackGroupInfo,
         "TDFeedbackGroupInfo",
         "questionservice",
         "addGroupMember",
         kBusiness,
         kEndpoint,
         kNoCompletion,
         {token(), mobile(), arg("group_id", "gp_id"), arg("question_id", "que_id")}},
        {kMyQuestionList,
         "TDJsonQueryMyQueListByPageNo",
         "questionservice",
         "qryquestionlistwithtag",
         kBusiness,
         kHeader,
         kStrictRenewing,
         {arg("page_no"), arg("sp_tag"), constant("page_size", "15"), token(),
          constant("type", "1"), mobile(), mobile("user_id")}},
        {kQuestionFlowList,
         "TDJsonQuestionFlowList",
         "questionservice",
         "queryFlowLocus",
         kBusiness,
         kEndpoint,
         kRenewing,
         {token(), arg("question_id"), mobile()}},
        {kEndCaseRateList,
         "TDJsonQueryEndCaseRateList",
         "evaluation",
         "queryEvaluationInfo",
         kBusiness,
         kEndpoint,
         kRenewing,
         {caller(), token(), mobile()}},

        // --- Short processes ---
        {kNodeList,
         "TDJsonQueryNodeListById",
         "spservice",
         "queryNodeList",
         kBusiness,
         kHeader,
         kStrictRenewing,
         {arg("node_id"), token(), mobile(), mobile("user_id")}},
        {kUpdateFavState,
         "TDJsonUpdateFavStateById",
         "spservice",
         "favOper",
         kBusiness,
         kHeader,
         kStrictRenewing,
         {arg("sp_id"), arg("fav_oper"), token(), mobile(), mobile("user_id")}},
        {kShortProDetail,
         "TDJsonGetShortProDetailById",
         "spservice",
         "querySpConfig",
         kBusiness,
         kHeader,
         kStrictRenewing,
         {arg("sp_id"), token(), mobile(), mobile("user_id")}},
        {kCommitShortPro,
         "TDJsonCommitShortProByInfo",
         "spservice",
         "addSpInfo",
         kBusiness,
         kHeader,
         kStrictRenewing,
         {caller(), token(), mobile(), mobile("user_id")}},
        {kMyShortProList,
         "TDJsonQueryMyShortProListByPageNo",
         "spservice",
         "queryMySpInfoList",
         kBusiness,
         kHeader,
         kStrictRenewing,
         {arg("page_no"), constant("page_size", "15"), token(), mobile(), mobile("user_id"),
          arg("sp_tag")}},
        {kShortProAllInfo,
         "TDJsonQueryShortProAllInfoBySpId",
         "spservice",
         "querySpInfo",
         kBusiness,
         kHeader,
         kStrictRenewing,
         {arg("sid"), token(), mobile(), mobile("user_id")}},
        {kRetreatShortPro,
         "TDJsonRetreatShortProBySpId",
         "spservice",
         "retreatSpInfo",
         kBusiness,
         kHeader,
         kStrictRenewing,
         {arg("sid"), arg("retreat_content"), token(), mobile(), mobile("user_id")}},
        // The rated handler stays in the arguments for the repeat; it is not sent.
        {kEndShortPro,
         "TDJsonEndShortProBySpId",
         "spservice",
         "endSpInfo",
         kBusiness,
         kHeader,
         kStrictRenewing,
         {arg("sid"), token(), mobile(), mobile("user_id"), arg("estimate_level"), arg("score")}},
        {kShortProRemind,
         "TDJsonShortProRemind",
         "spservice",
         "urgeSpInfo",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), mobile(), arg("sid"), arg("user_id")}},
        {kShortProDictionary,
         "TDJsonShortProDictionary",
         "spservice",
         "findAllCatAndSp",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), mobile(), mobile("phone")}},
        {kShortProFlowList,
         "TDJsonShortProFlowList",
         "spservice",
         "queryShortFlowTrack",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), mobile(), arg("sid")}},

        // --- Experts and persons ---
        {kABIDsInfo,
         "TDJsonGetABIDsInfoByUserId",
         "addrbookservice",
         "qrySpecifiedOrgByLocalgroup",
         kBusiness,
         kHeader,
         kStrictRenewing,
         {arg("user_id"), token(), mobile(), arg("local_group")}},
        {kDeptDesc,
         "TDJsonGetDeptDecById",
         "addrbookservice",
         "qryDescByGroupId",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), mobile(), arg("group_id")}},
        {kRateExpert,
         "TDJsonRateExpert",
         "staffservice",
         "estimate",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), mobile(), mobile("estimator"), arg("expert"), arg("type"), arg("estimate_level"),
          arg("group_id"), arg("score")}},
        {kPersonDetail,
         "TDJsonPersonDetailByPhoneNo",
         "staffservice",
         "qrystaffroles",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), mobile(), arg("user_id"), mobile("myphone")}},
        {kSaveExpertRoom,
         "TDJsonSaveExpertRoomId",
         "staffservice",
         "saveExpertGroup",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), mobile(), arg("group_id"), arg("creator"), arg("title"), arg("create_time"),
          arg("chief"), arg("mlist")}},
        {kAddTopContact,
         "TDJsonAddTopContact",
         "staffservice",
         "addTopContact",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), mobile(), mobile("userId"), arg("contecterId")}},
        {kDelTopContact,
         "TDJsonDelTopContact",
         "staffservice",
         "delTopContact",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), mobile(), mobile("userId"), arg("contecterId")}},
        {kFindExpertList,
         "TDJsonQueryFindExperListByPageNo",
         "staffservice",
         "findExpertGroup",
         kBusiness,
         kHeader,
         kStrictRenewing,
         {arg("page"), arg("tag"), constant("size", "15"), token(), mobile()}},
        {kOnlineExpertList,
         "TDJsonQueryOnlineExpertListAndCallBack",
         "staffservice",
         "qryonlinestaff",
         kBusiness,
         kHeader,
         kStrictRenewing,
         {mobile(), token()}},
        {kExpertRateEnd,
         "TDJsonQueryExpertRateEnd",
         "expertService",
         "expertgroupnotice",
         kBusiness,
         kEndpoint,
         kNoCompletion,
         {arg("group_id"), mobile("expert_num"), constant("type", "2"), token(), mobile()}},
        {kExpertFlowList,
         "TDJsonExpertFlowList",
         "expertService",
         "queryFindExpertTrack",
         kBusiness,
         kEndpoint,
         kRenewing,
         {token(), arg("group_id"), mobile()}},

        // --- Notices, bulletins and sign-in ---
        {kNoticeLists,
         "TDJsonNoticeLists",
         "questionservice",
         "shownoticeandrole",
         kBusiness,
         kEndpoint,
         kPlain,
         // The older announcement list asks by index range instead.
         {token(), arg("phone_no"), arg("read_status"), arg("start_index"), arg("end_index")}},
        {kNoticeChangeStatus,
         "TDJsonNOticeChangeStatus",
         "questionservice",
         "insertreadrecode",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), arg("phone_no"), arg("read_id")}},
        {kNoticeDetails,
         "TDJsonNoticeDetails",
         "questionservice",
         "shownoticemessage",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), arg("id"), mobile()}},
        {kBulletinList,
         "TDBulletinList",
         "afficheService",
         "qryAllAffiche",
         kBusiness,
         kEndpoint,
         kRenewing,
         {token(), mobile(), arg("start"), arg("rows")}},
        {kSaveBulletinTime,
         "TDSaveBulletinListTime",
         "afficheService",
         "saveReadTime",
         kBusiness,
         kEndpoint,
         kRenewing,
         {token(), mobile(), arg("clean_time"), arg("read_time")}},
        {kSignIn,
         "TDJsonSignInandCallBack",
         "workservice",
         "signInReject",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), mobile(), mobile("user_id"), resource("resource")}},
        {kCheckUserAllowUpdate,
         "TDJsonCheckUserisAllowUpdateByMobile",
         "outsysservice",
         "getclientupdate",
         kBusiness,
         kEndpoint,
         kPlain,
         {arg("phone"), token(), mobile()}},
        {kSaveLoginInfo,
         "TDSaveLoginIofo",
         "staffservice",
         "loginlog",
         kBusiness,
         kEndpoint,
         kRenewing,
         {token(), mobile(), arg("version"), arg("staff_prop"), arg("staff_role"),
          arg("terminal_type"), arg("phone_type"), arg("phone_os")}},
        {kProjectsInfo,
         "TDJsonGetProjectsInfoByUserId",
         "itemService",
         "findItemInfo",
         kBusiness,
         kHeader,
         kStrictRenewing,
         {arg("phone_no"), token(), arg("region_code")}},

        // --- Community forum: the caller's dictionary receives the added fields ---
        forumRow(kAddContent, "TDAddContent", "newTrashTalk"),
        forumRow(kChatList, "TDGetChatList", "showTalkList"),
        forumRow(kChatInfoList, "TDChatInfoList", "showTalkMoreMessage"),
        forumRow(kSupportCount, "TDSupportCount", "comcountPraisecount"),
        forumRow(kSupportChatList, "TDSuportChatList", "setAndCancelPraise"),
        forumRow(kAddComment, "TDAddComment", "addComments"),
        forumRow(kDeleteComment, "TDDeleteComment", "delComment"),
        forumRow(kCommentList, "TDCommentList", "qryCommentList"),
        forumRow(kSquareQuestionDetail, "tdQuestionDetail", "qryQuestionOfSquare"),
        forumRow(kDailySignIn, "TDSignIn", "dailySignIn"),
        forumRow(kStatesForSignIn, "TDStatesForSignIn", "qryMyMessOfKnowledge"),
        forumRow(kMyChatList, "TDMyChatList", "myGossipList"),
        forumRow(kDeleteMyChatList, "TDDeleteMyChatList", "delTrashTalk"),
        forumRow(kSquareMessList, "TDSquareMessList", "qrySquareQuestionList", false),
        forumRow(kECoinCheck, "TDECoinCheck", "selectDorviCount", false),
        forumRow(kECoinUpdate, "JsonTDECoinUpdate", "ECoinUpdate", false),
        forumRow(kProfessionalsOption, "JsonTDCheckProfessionalsOption", "professionalsOption",
                 false),
        forumRow(kSettledProfession, "JsonTDSettledProfession", "settledProfession"),
        // The community page's "我的回答" and "我的评论".
        forumRow(kMyAnswerList, "TDMyAnswerList", "qryMyAnswerList"),
        forumRow(kMyCommentList, "TDMyCommentList", "qryMyCommentList"),

        // --- Business opportunities, projects and tasks ---
        businessRow(kItemList, "TDGetItemList", "businessService", "getProjectList"),
        businessRow(kItemDetail, "TDItemDetail", "businessService", "getProjectDetails"),
        businessRow(kEndItem, "TDEndItem", "businessService", "applyClosureAndClosure"),
        businessRow(kTaskList, "TDGetTaskList", "businessService", "getTaskList"),
        businessRow(kTaskDetail, "TDTaskDetail", "businessService", "getTaskDeatails"),
        businessRow(kHandleTask, "TDHandleTask", "businessService", "operateTask"),
        businessRow(kOrderDetail, "TDGetOrderDetail", "businessService", "businessMessage"),
        businessRow(kBusinessHistory, "TDBusinessHistory", "businessService", "qryBusinessTrack"),
        businessRow(kAddBusiness, "TDAddBusiness", "HdBusinessService", "newBusiness"),
        businessRow(kBusinessList, "TDBusinessList", "HdBusinessService", "hdbusinesslist"),
        businessRow(kBusinessDetail, "TDBusinessDetail", "HdBusinessService", "hdbusinessdetails"),
        businessRow(kEndBusiness, "TDEndBusiness", "HdBusinessService", "applyFinishOrFinsh"),
        businessRow(kInviteList, "TDInviteList", "HdBusinessService", "leadershipAuditList"),
        businessRow(kHandleInvite, "TDHandleInvite", "HdBusinessService", "leadershipAudit"),
        businessRow(kInviteDetail, "TDInviteDetail", "HdBusinessService", "leadershipAuditDetails"),
        businessRow(kAddFeedBack, "TDAddFeedBack", "HdBusinessService", "memberMonthlyFeedBack"),
        businessRow(kFeedbackList, "TDFeedbackList", "HdBusinessService", "monthlyFeedBackList"),
        businessRow(kAddGrade, "TDaddGrade", "HdBusinessService", "cusManagerScore"),
        businessRow(kAddNBBusiness, "TDaddNBBusiness", "NbBusinessService", "newBusiness"),
        businessRow(kNBBusinessDetail, "TDNBBusinessDetail", "NbBusinessService",
                    "qryNBBusinessDetail"),
        businessRow(kManageUnits, "getJingYingDanYuan", "NbBusinessService", "getManageUtil"),

        // --- Statistics, expert record, red packets, rewards, permission ---
        {kObserverTotal,
         "TDHttpGetObserverTotal",
         "addrbookservice",
         "watcherfq",
         kBusiness,
         kEndpoint,
         kPlain,
         {argOr("phone", ""), argOr("offsetday", "0"), token(), mobile()}},
        observerRow(kObserverQueSta, "TDHttpGetObserverQueSta", "watcherqsat"),
        observerRow(kObserverQueResponse, "TDHttpGetObserverQueResponse", "watcherqres"),
        observerRow(kObserverQueSolved, "TDHttpGetObserverQueSolved", "watcherqsol"),
        observerRow(kObserverExpertSolved, "TDHttpGetObserverExpertSolved", "watcheresol"),
        {kExpertOtherInfo,
         "TDHttpGetExpertOtherInfo",
         "staffservice",
         "msErJfQExpert_info",
         kBusiness,
         kEndpoint,
         kPlain,
         {arg("phone"), token(), mobile()}},
        {kMyRedPackets,
         "TDHttpGetMyRedPacketsList",
         "staffservice",
         "msErGiftMy",
         kBusiness,
         kEndpoint,
         kPlain,
         {arg("phone"), token(), mobile(), arg("pno"), arg("psize"), constant("is_expert", "N")}},
        {kOpenRedPackets,
         "TDJsonOpenRedPackets",
         "staffservice",
         "msErGiftGet",
         kBusiness,
         kEndpoint,
         kPlain,
         {mobile("phone"), token(), mobile(), arg("type"), arg("questions"),
          constant("is_expert", "N")}},
        {kSearchAwardMoney,
         "TDJsonSearchAwardMoney",
         "staffservice",
         "qryRewardTotal",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), mobile()}},
        {kAwardExpert,
         "TDJsonAwardExpertWithInfo",
         "staffservice",
         "rewardOfRedPacket",
         kBusiness,
         kEndpoint,
         kPlain,
         {token(), mobile(), arg("operator"), arg("receiver"), arg("money"), arg("question_id"),
          constant("type", "1")}},
        {kCanChooseQuestionType,
         "getCanChooseQuestionType",
         "questionservice",
         "queryCityAuthority",
         kBusiness,
         kEndpoint,
         kPlain,
         {caller(), mobile(), token()},
         nullptr,
         true},

        // --- The token service: no token of its own ---
        {kQueryToken,
         "TDJsonGetTokenByUserId",
         "tokenservice",
         "qrytoken",
         kBusiness,
         kHeader,
         kPlain,
         {arg("phone_no"), arg("user_id"), constant("type", "3")}},
    };
}

const std::vector<RestSpec>& table() {
    static const std::vector<RestSpec> rows = [] {
        auto built = makeTable();
        // Rows are looked up by their operation's number.
        for (std::size_t i = 0; i < built.size(); ++i)
            assert(static_cast<std::size_t>(built[i].op) == i);
        assert(built.size() == static_cast<std::size_t>(RestOp::kCount));
        return built;
    }();
    return rows;
}

}  // namespace

const RestSpec& restSpec(RestOp op) {
    return table().at(static_cast<std::size_t>(op));
}

Json buildRestBody(const RestSpec& spec, const Json& args, const RestContext& context) {
    Json body = Json::object();
    for (const RestField& field : spec.fields) {
        const std::string key(field.key);
        switch (field.source) {
            case Source::kToken:
                // An absent token leaves the key out, also over a caller's value.
                if (context.token)
                    body["token"] = *context.token;
                else
                    body.erase("token");
                break;
            case Source::kMobile:
                body[key] = std::string(context.mobile);
                break;
            case Source::kArg:
                if (args.is_object()) {
                    auto it = args.find(field.value);
                    if (it != args.end() && !it->is_null())
                        body[key] = *it;
                }
                break;
            case Source::kArgOr: {
                auto it = args.is_object() ? args.find(field.arg) : args.end();
                if (args.is_object() && it != args.end() && !it->is_null())
                    body[key] = *it;
                else
                    body[key] = std::string(field.value);
                break;
            }
            case Source::kConst:
                body[key] = std::string(field.value);
                break;
            case Source::kResource:
                body[key] = std::string(context.resource);
                break;
            case Source::kCallerDictionary:
                if (args.is_object()) {
                    for (const auto& [name, value] : args.items()) {
                        if (!value.is_null())
                            body[name] = value;
                    }
                }
                break;
        }
    }
    if (spec.finish && args.is_object())
        spec.finish(body, args);
    return body;
}

}  // namespace net
