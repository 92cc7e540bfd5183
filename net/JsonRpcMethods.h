#pragma once
// JsonRpcMethods: the app's one client of its HTTP servers.
//
// - Transport: queued calls share one HttpClient of width 4 (started in the
//   order they were added); the blocking forms bypass that queue and run on
//   the calling thread, which must never be the main thread.
// - Completions of queued calls run on the main queue; so do the notices,
//   callbacks and stored values of the wrappers built on them.
// - The JSON-RPC wrappers build an envelope ({version, id, type, action} and
//   the method's members), post it to the endpoint of their method and
//   report in one of three styles: a notice (a notification whose object is
//   a dictionary with `json_notice_status`), the caller's callback, or
//   silently storing what the reply brought.
// - The REST category (JsonRpcMethodsTDJsonRPC.h) adds the business services
//   with the shared access token; the directory sync lives in DirectorySync.
//
// Sources are split by theme: JsonRpcMethods.cpp (transport),
// JsonRpcMethodsAccount.cpp, JsonRpcMethodsRooms.cpp, JsonRpcMethodsHistory.cpp,
// JsonRpcMethodsSession.cpp; the directory sync is DirectorySync.cpp.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/neighbours/ServerClient.h"
#include "net/JsonRpcMethodsTDJsonRPC.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "platform/http/Headers.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"

class MySingleton;
class DBAction;

namespace http {
class CookieJar;
class HttpClient;
}
namespace foundation {
class NotificationCenter;
}

namespace net {
class AFNetworkManager;
class DirectorySync;
class DirectorySyncServices;
}  // namespace net

// Notifications of the JSON-RPC wrappers; each object is a dictionary (an
// array where noted).
inline constexpr const char* kJsonSignInNotice = "JsonSignInNotice";
inline constexpr const char* kJsonSendVerifyCodeNotice = "JsonSendVerifyCodeNotice";
inline constexpr const char* kJsonRegisterKerulNotice = "JsonRegisterKerulNotice";
inline constexpr const char* kJsonForgotPasswordNotice = "JsonForgotPasswordNotice";
inline constexpr const char* kJsonRequestOtherAccountNotice = "JsonRequestOtherAccountNotice";
inline constexpr const char* kJsonBindingOtherAccountNotice = "JsonBindingOtherAccountNotice";
inline constexpr const char* kJsonSetNickNameNotice = "JsonSetNickNameNotice";
inline constexpr const char* kJsonQueryBatchLabelNotice = "JsonQueryBatchLabelNotice";  // array
inline constexpr const char* kJsonSetPersonalPictureNotice = "JsonSetPersonalPictureNotice";
inline constexpr const char* kJsonDownLoadPersonalPictureNotice =
    "JsonDownLoadPersonalPictureNotice";
inline constexpr const char* kJsonDownloadOthersPictureNotice = "JsonDownloadOthersPictureNotice";
inline constexpr const char* kReloadAvatarNotice = "ReloadAvatarNotice";
inline constexpr const char* kCreateGroupCompleteNotice = "CreateGroupCompleteNotice";
inline constexpr const char* kContactsAddMemberCompleteNotice = "ContactsAddMemberCompleteNotice";
inline constexpr const char* kOnlyAddMemberComplete = "onlyAddMemberComplete";
inline constexpr const char* kDeleteRoomMemberJsonComplete = "DeleteRoomMemberJsonComplete";
inline constexpr const char* kWelcomeBGNotice = "WelcomeBGNotice";                        // array
inline constexpr const char* kJsonContactUpdatePwdNotice = "JsonContactUpdatePwdNotice";  // array
inline constexpr const char* kGotoJsonSmsMemberIsVesko = "gotoJsonSmsMemberIsVesko";      // array
inline constexpr const char* kJsonDownloadExprfileNotice = "JsonDownloadExprfileNotice";

// Values of `json_notice_status` besides the servers' own status texts.
inline constexpr std::string_view kJsonRequestError = "Json_Request_Error";
// With kJsonRequestError, the notice's "json_notice_fault": no answer came,
// or one came that no one can read (the server's fault).
inline constexpr std::string_view kNoticeNetworkFault = "network";
inline constexpr std::string_view kNoticeMalformedFault = "malformed";
// Also no answer, because nothing was sent: the server's certificate did not
// verify, or the address was plain http to another machine.
inline constexpr std::string_view kNoticeCertificateFault = "certificate";
inline constexpr std::string_view kNoticeInsecureFault = "insecure";
// The status the screens read from a notice (noticeStatusOf): kJsonRequestError
// with the "malformed" fault becomes kJsonReplyError, so that only a request
// that got no answer is called a network failure.
inline constexpr std::string_view kJsonReplyError = "Json_Reply_Error";
inline constexpr std::string_view kJsonNetWorkError = "Json_NetWork_Error";

// A notice's status as a screen reads it (see kJsonReplyError); a status of
// another type than a text counts as absent (empty).
std::string noticeStatusOf(const foundation::Json& notice);
// What a sign-in tells the user when its notice failed before the password
// went out (kNoticeCertificateFault, kNoticeInsecureFault), in the words the
// messaging sign-in uses; nothing for any other notice.
std::optional<std::string> noticeSecurityRefusal(const foundation::Json& notice);
// The same for a call's own failure: what to tell when the app sent nothing
// because it could not trust the server (a certificate it cannot verify, a
// plain-http address it does not send credentials to); nothing otherwise.
std::optional<std::string> securityRefusalOf(const foundation::Status& error);

// User-defaults keys written by the wrappers.
inline constexpr std::string_view kIsShowRecentViewKey = "isShowRecentView";
inline constexpr std::string_view kJsonTokenKey = "Vesko_Dorva_Json_Token";

class JsonRpcMethods final : public ServerClient,
                             public JsonRpcMethodsTDJsonRPC,
                             public std::enable_shared_from_this<JsonRpcMethods> {
  public:
    using Json = foundation::Json;
    using Status = foundation::Status;
    // (method label, call number (always 0), result or null, error or ok).
    // The result is the parsed JSON reply, or the XML text of the update check.
    using RpcCompletion = std::function<void(const std::string& method, int callId,
                                             const Json& result, const Status& error)>;
    // The callback style of the wrappers: (reply, ok) or (null, error).
    using Callback = ServerClient::Completion;

    struct Options {
        net::ServiceAddresses addresses;
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(60);
        // Where the session cookies a sign-in sets are kept between runs (the
        // servers act for the account signed in on the connection); empty:
        // in memory only.
        std::filesystem::path cookieFile;
        // The contacts store the directory sync writes; null: DBAction::instance().
        std::function<std::shared_ptr<DBAction>()> contactsStore;
        // Backups, sync log and registration check; null: those of `app`.
        std::shared_ptr<net::DirectorySyncServices> syncServices;
        // Null: the shared download manager.
        std::shared_ptr<net::AFNetworkManager> downloads;
        // Null: the default notification center.
        foundation::NotificationCenter* notificationCenter = nullptr;
        // Called (on the main queue) when the server says the session ended.
        std::function<void()> firstEnterApp;
        // Server-list queries: attempts after a failure, first pause doubled each time.
        int serverQueryAttempts = 5;
        std::chrono::milliseconds serverQueryFirstBackoff = std::chrono::seconds(2);
        // Pauses while no mobile is stored yet, before the query gives up.
        int serverQueryNoMobileAttempts = 60;
    };

    static std::shared_ptr<JsonRpcMethods> create(MySingleton& app, Options options);
    ~JsonRpcMethods() override;
    JsonRpcMethods(const JsonRpcMethods&) = delete;
    JsonRpcMethods& operator=(const JsonRpcMethods&) = delete;

    // The shared client of the process; made on first use for
    // MySingleton::instance() and ServiceAddresses::current().
    static JsonRpcMethods& instance();
    static std::shared_ptr<JsonRpcMethods> sharedInstance();
    // Replaces the shared client (start-up wiring, tests).
    static void setSharedInstance(std::shared_ptr<JsonRpcMethods> client);

    MySingleton& app() const { return app_; }
    const net::ServiceAddresses& addresses() const { return options_.addresses; }
    const Options& options() const { return options_; }
    foundation::NotificationCenter& notificationCenter() const;
    net::AFNetworkManager& downloads();
    net::DirectorySync& directorySync();

    // The queue of every queued request: at most 4 at once.
    http::HttpClient& sharedQueue() { return *client_; }

    // Drops the session cookies the servers set (a sign-out, a switch of
    // account), in memory and in their file: the next account's calls carry
    // nothing of this one's session.
    void forgetSessionCookies();
    // How many cookies the client keeps.
    std::size_t sessionCookieCount() const;

    // ===== Endpoint call operations (the transport's own) =====
    // Each posts to `endpoint`; the queued ones return at once, the blocking
    // ones after their completion has run on the calling thread.

    // JSON body; "application/json".
    void callMethod(const std::string& endpoint, const std::string& method, const Json& params,
                    RpcCompletion completion);
    // JSON body; "text/plain;charset=UTF-8".
    void callMethodV334(const std::string& endpoint, const std::string& method, const Json& params,
                        RpcCompletion completion);
    void callMethodSync(const std::string& endpoint, const std::string& method, const Json& params,
                        const RpcCompletion& completion);
    // JSON body; "text/html".
    void callMethodDorvaSync(const std::string& endpoint, const std::string& method,
                             const Json& params, const RpcCompletion& completion);
    // The encrypted form body: `appKeys` is taken out of `params` (the caller
    // sees it gone) and is the key of the rest.
    void callMethod2(const std::string& endpoint, const std::string& method, Json& params,
                     RpcCompletion completion);
    void callMethod2Sync(const std::string& endpoint, const std::string& method, Json& params,
                         const RpcCompletion& completion);
    void callMethod3(const std::string& endpoint, const std::string& method, Json& params,
                     RpcCompletion completion);
    void callMethod3Sync(const std::string& endpoint, const std::string& method, Json& params,
                         const RpcCompletion& completion);
    // The text's UTF-8 bytes; an XML reply, handed over as its text.
    void callMethodCheckUpdate(const std::string& endpoint, const std::string& method,
                               const std::string& text, RpcCompletion completion);

    // The two cores: `headers` replace every header field of the request.
    void callMethodASync(const std::string& method, std::string body, const std::string& url,
                         RpcCompletion completion, http::Headers headers);
    void callMethodSync(const std::string& method, std::string body, const std::string& url,
                        const RpcCompletion& completion, http::Headers headers);

    // ===== Class call operations =====
    // POST of the given bytes with exactly these headers (the REST header
    // calls, the room-member queries and group send of the messaging engine).
    void callMethodWithHeaders(const std::string& method, http::Headers headers, std::string data,
                               const std::string& url, RpcCompletion completion);
    void callMethodSyncWithHeaders(const std::string& method, http::Headers headers,
                                   std::string data, const std::string& url,
                                   const RpcCompletion& completion);
    // GET with the headers; the reply read as JSON.
    void callHttpGetMethod(const std::string& method, http::Headers headers, const std::string& url,
                           RpcCompletion completion);
    // POST of the form field `info` = the parameters' JSON; any content type.
    void formPostMethod(const std::string& method, const Json& params, const std::string& url,
                        RpcCompletion completion);
    void formPostMethodSync(const std::string& method, const Json& params, const std::string& url,
                            const RpcCompletion& completion);
    // GET streamed into `path` (replaced); started at once, outside the queue.
    void getFileWithHeaders(http::Headers headers, const std::string& url, const std::string& path,
                            RpcCompletion completion);

    // ===== Text operations =====
    // Everything but letters, digits and "-._~" percent-encoded as UTF-8.
    static std::string stringWithPercentEscape(std::string_view text);
    // "requestJson=" and the escaped text, as GB18030 bytes.
    static std::string dataWithPercentEscape(std::string_view text);
    // "requestJson=" and the upper-case hex of the text under AES-128 with
    // `key`, as GB18030 bytes; nothing when the cipher fails.
    std::optional<std::string> dataWithPrecentEscape(std::string_view text,
                                                     std::string_view key) const;

    // ===== Account, profile and terminal calls =====
    void JsonSignInV2(const Json& input);
    // The callback gets the notice dictionary and the transport error.
    void JsonSignInV2(const Json& input, Callback callback);
    void JsonSendVerifyCode(const Json& input);
    void JsonSendVerifycodeByMobile(const std::string& mobile, Callback callback);
    void JsonRegisterKerul(const Json& input);
    void JsonForgotPassword(const Json& input);
    // {old password, new password}
    void JsonUpdateUserPassword(const std::vector<std::string>& passwords, Callback callback);
    void JsonQueryBindingOtherAccount(const Json& input);
    void JsonBindingOtherAccount(const Json& input);
    void JsonSetNickName(const Json& input);
    void JsonSetNickName(const Json& input, Callback callback);
    void JsonQueryOwnNickName();
    void JsonQueryOtherNickNameByMobile(const std::string& mobile, Callback callback);
    void JsonQueryOwnLabel();
    void JsonQueryOtherLabelByMobile(const std::string& mobile, Callback callback);
    void JsonQueryBatchLabel(const std::vector<std::string>& mobiles) override;
    void JsonSetPersonalPicture(const Json& input);
    void JsonQueryIsUploadPersonalPicture() override;
    void JsonDownLoadPersonalPicture();
    // `done` runs once the request has ended, however (also when the
    // client goes first).
    void JsonDownloadOthersPicture(const Json& input, std::function<void()> done = {});
    void JsonQueryCustomInfoAndCallBack(Callback callback) override;
    void JsonReportOperation(const Json& input, Callback callback) override;
    void JsonAKeyRegisterForGetMobileAndCallBack(Callback callback);
    void JsonAKeyRegisterForGetInfoAndCallBack(Callback callback);

    // ===== Room and group calls =====
    void JsonCreateGroup(const Json& input);
    void JsonChatRoomMemberAdd(const Json& input, const std::vector<std::string>& members);
    void JsonChatRoomMemberDelete(const Json& input);

    // ===== History downloads, read states and the update check =====
    void JsonSynChatMessageByJID(const std::string& peer, Callback callback);
    void JsonSynRoomMessageByJID(const std::string& room, Callback callback);
    void JsonSynAllMessageAndCallBack(Callback callback);
    void JsonQueryRecentMessageAndCallBack(Callback callback);
    void JsonQueryMessageStatusAndCallBack(Callback callback);
    void JsonCheckUpdateAndCallBack(TextCompletion callback) override;
    // The update-check message (exposed for its tests).
    std::string checkUpdateMessage();

    // ===== Session, registration status and server addresses =====
    void JsonContactBG() override;
    void JsonGetNewSessionID(const std::string& notificationName);
    void JsonContactUpdatePwd(const std::vector<std::string>& passwords);
    void JsonContactIsOnlineASynArray(const std::vector<std::string>& mobiles) override;
    std::optional<std::vector<std::string>> JsonContactIsOnlineSynDic(const Json& request) override;
    void reqContactServerCallBack(Callback callback);
    // Retries with back-off; after the last attempt the callback hears the error.
    void JsonContactServerQueryCallBack(Callback callback) override;
    void JsonDownloadExprfile(const Json& input) override;

    // ===== Directory sync =====
    // 0 started, 1 cannot start (no mobile or no directory address), 2 running.
    int JsonContactInfoIsAllUpdate(bool full, bool isAuto);
    bool syncing() const { return syncing_.load(); }
    void setSyncing(bool on) { syncing_.store(on); }
    // Atomically sets the flag; false when it was already set.
    bool beginSyncing() { return !syncing_.exchange(true); }

    // ===== ServerClient =====
    foundation::Result<Json> callMethodDorvaSync(const std::string& endpoint,
                                                 const std::string& method,
                                                 const Json& body) override;
    void TDJsonSignInandCallBack(Completion completion) override {
        JsonRpcMethodsTDJsonRPC::TDJsonSignInandCallBack(std::move(completion));
    }
    void TDJsonCheckUserisAllowUpdateByMobile(const std::string& mobile,
                                              Completion completion) override {
        JsonRpcMethodsTDJsonRPC::TDJsonCheckUserisAllowUpdateByMobile(mobile,
                                                                      std::move(completion));
    }
    void TDSaveLoginIofo(const std::string& version, const std::optional<std::string>& staffProp,
                         const std::optional<std::string>& staffRole,
                         const std::string& terminalType, const std::string& phoneType,
                         const std::string& phoneOs, Completion completion) override {
        JsonRpcMethodsTDJsonRPC::TDSaveLoginIofo(version, staffProp, staffRole, terminalType,
                                                 phoneType, phoneOs, std::move(completion));
    }
    void TDJsonPersonDetailByPhoneNo(const std::string& userId, Completion completion) override {
        JsonRpcMethodsTDJsonRPC::TDJsonPersonDetailByPhoneNo(userId, std::move(completion));
    }
    void TDJsonGetABIDsInfoByUserId(const std::string& userId, const std::string& localGroup,
                                    Completion completion) override {
        JsonRpcMethodsTDJsonRPC::TDJsonGetABIDsInfoByUserId(userId, localGroup,
                                                            std::move(completion));
    }
    void TDJsonGetProjectsInfoByUserId(const std::string& userId, const std::string& localGroup,
                                       Completion completion) override {
        JsonRpcMethodsTDJsonRPC::TDJsonGetProjectsInfoByUserId(userId, localGroup,
                                                               std::move(completion));
    }
    void getCanChooseQuestionType(Json fields, Completion completion) override {
        JsonRpcMethodsTDJsonRPC::getCanChooseQuestionType(fields, std::move(completion));
    }
    void setDownloadWithURL(const std::string& url, const std::string& folder,
                            const std::string& fileName,
                            std::function<void(std::int64_t, std::int64_t)> progress,
                            std::function<void()> success,
                            std::function<void(const Status&)> failure) override;
    void reportInfo(const std::string& type) override;

    // ===== Envelope and reporting (shared by the wrapper sources) =====
    // {version, id, type, action "request"}; `version` empty: "1.0".
    Json envelope(std::string_view type, std::string_view version = {}, bool action = true);
    // The notice style: posts `name` once with the notice dictionary; `extra`
    // adds members from the reply (on status "0" only, or whenever present).
    struct NoticeMember {
        std::string replyKey;
        bool onlyOnSuccess = true;
    };
    RpcCompletion noticeReporter(std::string name, std::vector<NoticeMember> extra = {});
    static Json noticeFor(const Json& result, const Status& error,
                          const std::vector<NoticeMember>& extra);
    static RpcCompletion callbackReporter(Callback callback);
    void post(const std::string& name, Json object);

  private:
    friend class JsonRpcMethodsTDJsonRPC;
    JsonRpcMethods(MySingleton& app, Options options);

    enum class ReplyKind { kJson, kJsonAnyType, kXml };
    // Hands a finished exchange to the completion by the rules of `kind`.
    static void deliver(const std::string& method, ReplyKind kind,
                        foundation::Result<http::Response> reply, const RpcCompletion& completion);
    void sendQueued(const std::string& method, http::Request request, ReplyKind kind,
                    RpcCompletion completion);
    void sendBlocking(const std::string& method, http::Request request, ReplyKind kind,
                      const RpcCompletion& completion);
    http::Headers jsonHeaders(std::string_view contentType) const;
    std::optional<std::string> encryptedForm(Json& params) const;
    void postEncryptedForm(const std::string& endpoint, const std::string& method, Json& params,
                           RpcCompletion completion, std::string_view contentType, bool blocking);

    void queryServerList(Callback callback, int failures, int waitsForMobile);
    void storeSignIn(const Json& input, const Json& reply);
    void signIn(const Json& input, std::string_view type, std::string_view version,
                const std::string& endpoint, std::function<void(Json notice, Status)> done);
    void storeOthersPicture(const std::string& number, const Json& reply);

    MySingleton& app_;
    Options options_;
    std::shared_ptr<http::CookieJar> cookies_;
    std::unique_ptr<http::HttpClient> client_;
    std::unique_ptr<net::DirectorySync> directorySync_;
    std::atomic<bool> syncing_{false};
    std::mutex mutex_;
    std::shared_ptr<net::AFNetworkManager> downloads_;  // guarded by mutex_
};
