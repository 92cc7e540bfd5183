#pragma once
// Every REST operation of the business services as one row of a table:
// where it posts, how, how its reply is read, and how its body is built from
// the caller's values, the shared token and the user's mobile. One builder
// (buildRestBody) turns a row and the caller's values into the request.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"

namespace net {

enum class RestOp : std::uint16_t {
    // Questions
    kAskQuestion,
    kQuestionDetail,
    kUrgentInfo,
    kQuestionsBusiness,
    kEvaluationTwice,
    kRestartGradeCauseOptions,
    kInfoForMine,
    kFeedbackGroupInfo,
    kMyQuestionList,
    kQuestionFlowList,
    kEndCaseRateList,
    // Short processes
    kNodeList,
    kUpdateFavState,
    kShortProDetail,
    kCommitShortPro,
    kMyShortProList,
    kShortProAllInfo,
    kRetreatShortPro,
    kEndShortPro,
    kShortProRemind,
    kShortProDictionary,
    kShortProFlowList,
    // Experts and persons
    kABIDsInfo,
    kDeptDesc,
    kRateExpert,
    kPersonDetail,
    kSaveExpertRoom,
    kAddTopContact,
    kDelTopContact,
    kFindExpertList,
    kOnlineExpertList,
    kExpertRateEnd,
    kExpertFlowList,
    // Notices, bulletins and sign-in
    kNoticeLists,
    kNoticeChangeStatus,
    kNoticeDetails,
    kBulletinList,
    kSaveBulletinTime,
    kSignIn,
    kCheckUserAllowUpdate,
    kSaveLoginInfo,
    kProjectsInfo,
    // Community forum
    kAddContent,
    kChatList,
    kChatInfoList,
    kSupportCount,
    kSupportChatList,
    kAddComment,
    kDeleteComment,
    kCommentList,
    kSquareQuestionDetail,
    kDailySignIn,
    kStatesForSignIn,
    kMyChatList,
    kDeleteMyChatList,
    kSquareMessList,
    kECoinCheck,
    kECoinUpdate,
    kProfessionalsOption,
    kSettledProfession,
    kMyAnswerList,
    kMyCommentList,
    // Business opportunities, projects and tasks
    kItemList,
    kItemDetail,
    kEndItem,
    kTaskList,
    kTaskDetail,
    kHandleTask,
    kOrderDetail,
    kBusinessHistory,
    kAddBusiness,
    kBusinessList,
    kBusinessDetail,
    kEndBusiness,
    kInviteList,
    kHandleInvite,
    kInviteDetail,
    kAddFeedBack,
    kFeedbackList,
    kAddGrade,
    kAddNBBusiness,
    kNBBusinessDetail,
    kManageUnits,
    // Statistics, records, red packets, rewards and permissions
    kObserverTotal,
    kObserverQueSta,
    kObserverQueResponse,
    kObserverQueSolved,
    kObserverExpertSolved,
    kExpertOtherInfo,
    kMyRedPackets,
    kOpenRedPackets,
    kSearchAwardMoney,
    kAwardExpert,
    kCanChooseQuestionType,
    // The token service itself
    kQueryToken,

    kCount
};

enum class RestPath : std::uint8_t { kBusiness, kForum };

// Endpoint: a flat JSON body with "application/json" and the client's
// User-Agent. Header: the body with "Content-Type: application/json" only.
enum class RestTransport : std::uint8_t { kEndpoint, kHeader };

enum class RestReply : std::uint8_t {
    kStrictRenewing,  // no `status`: error 99; "0013": renew and repeat
    kRenewing,        // "0013": renew and repeat
    kStrict,          // no `status`: error 99
    kStatusStrict,    // no upper-case `STATUS`: error 99
    kPlain,           // handed over as it came
    kNoCompletion,    // nothing reaches the caller
};

struct RestField {
    enum class Source : std::uint8_t {
        kToken,             // "token": the shared token, left out while none is held
        kMobile,            // key: the signed-in user's mobile
        kArg,               // key: the caller's value named `value`, left out when absent
        kArgOr,             // key: the caller's value named `arg`, else `value`
        kConst,             // key: `value`
        kResource,          // key: this device's messaging resource name
        kCallerDictionary,  // every member of the caller's dictionary
    };
    Source source;
    std::string_view key;
    std::string_view value;
    std::string_view arg;
};

struct RestSpec {
    RestOp op;
    // The operation's name, a label for traces; never sent.
    std::string_view label;
    std::string_view service;
    std::string_view method;
    RestPath path;
    RestTransport transport;
    RestReply reply;
    std::vector<RestField> fields;
    // Fields that depend on the caller's values beyond a plain copy.
    void (*finish)(foundation::Json& body, const foundation::Json& args) = nullptr;
    // The caller's dictionary receives the fields the operation adds.
    bool writesIntoCaller = false;
};

const RestSpec& restSpec(RestOp op);

struct RestContext {
    // Nothing while no token is held.
    const std::string* token = nullptr;
    std::string_view mobile;
    std::string_view resource;
};

// The request body of `spec` for the caller's values `args` (an object).
foundation::Json buildRestBody(const RestSpec& spec, const foundation::Json& args,
                               const RestContext& context);

}  // namespace net
