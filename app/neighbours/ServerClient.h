#pragma once
// What the application core and the message store ask of the server client
// (`JsonRpcMethods` and its REST category). Replies travel as JSON values;
// a failed transfer comes as a non-ok Status. The server client implements
// this; until it is wired in, tests use FakeServerClient.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

class ServerClient {
  public:
    using Completion =
        std::function<void(const foundation::Json& reply, const foundation::Status&)>;
    using TextCompletion =
        std::function<void(const std::optional<std::string>& reply, const foundation::Status&)>;

    virtual ~ServerClient() = default;

    // Blocks the calling thread until the reply (never call on the main thread).
    virtual foundation::Result<foundation::Json> callMethodDorvaSync(
        const std::string& endpoint, const std::string& method, const foundation::Json& body) = 0;

    // The server list of the signed-in mobile, retried until it succeeds.
    virtual void JsonContactServerQueryCallBack(Completion completion) = 0;
    virtual void JsonContactIsOnlineASynArray(const std::vector<std::string>& mobiles) = 0;
    // The registered numbers among `request["OnlineArray"]`; nothing on failure.
    virtual std::optional<std::vector<std::string>> JsonContactIsOnlineSynDic(
        const foundation::Json& request) = 0;
    virtual void JsonQueryCustomInfoAndCallBack(Completion completion) = 0;
    virtual void JsonQueryBatchLabel(const std::vector<std::string>& jids) = 0;
    virtual void JsonQueryIsUploadPersonalPicture() = 0;
    virtual void JsonContactBG() = 0;
    virtual void JsonReportOperation(const foundation::Json& operation, Completion completion) = 0;
    virtual void JsonCheckUpdateAndCallBack(TextCompletion completion) = 0;
    virtual void JsonDownloadExprfile(const foundation::Json& request) = 0;

    virtual void TDJsonSignInandCallBack(Completion completion) = 0;
    virtual void TDJsonCheckUserisAllowUpdateByMobile(const std::string& mobile,
                                                      Completion completion) = 0;
    // An absent staff property or role is left out of the request.
    virtual void TDSaveLoginIofo(const std::string& version,
                                 const std::optional<std::string>& staffProp,
                                 const std::optional<std::string>& staffRole,
                                 const std::string& terminalType, const std::string& phoneType,
                                 const std::string& phoneOs, Completion completion) = 0;
    virtual void TDJsonPersonDetailByPhoneNo(const std::string& userId, Completion completion) = 0;
    virtual void TDJsonGetABIDsInfoByUserId(const std::string& userId,
                                            const std::string& localGroup,
                                            Completion completion) = 0;
    virtual void TDJsonGetProjectsInfoByUserId(const std::string& userId,
                                               const std::string& localGroup,
                                               Completion completion) = 0;
    virtual void getCanChooseQuestionType(foundation::Json fields, Completion completion) = 0;

    // Downloads `url` into `folder`/`fileName`; success runs once the file is there.
    virtual void setDownloadWithURL(
        const std::string& url, const std::string& folder, const std::string& fileName,
        std::function<void(std::int64_t read, std::int64_t expected)> progress,
        std::function<void()> success, std::function<void(const foundation::Status&)> failure) = 0;
    // The fire-and-forget "APP_Info" and "APNS_Token" reports.
    virtual void reportInfo(const std::string& type) = 0;
};
