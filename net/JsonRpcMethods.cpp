// The transport of JsonRpcMethods: the shared client, the call operations,
// the text operations, the envelope and the reporting styles.

#include "net/JsonRpcMethods.h"

#include "app/MySingleton.h"
#include "net/AFNetworkManager.h"
#include "net/DirectorySync.h"
#include "net/HttpXmlParseClass.h"
#include "net/NetError.h"
#include "net/ReplyCheck.h"
#include "net/ReplyParsing.h"
#include "net/ReportInfoOperation.h"
#include "net/RpcOperations.h"
#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/CookieJar.h"
#include "platform/http/HttpClient.h"

using foundation::Json;
using foundation::Status;

namespace {

constexpr std::string_view kGbkForm = "application/x-www-form-urlencoded;charset=gbk";

constexpr std::string_view kUserAgent = "DSJSONRPC/1.0";
constexpr std::string_view kFormField = "requestJson=";
// Replies larger than this are refused rather than held in memory.
constexpr std::size_t kMaxReplyBytes = 8u << 20;

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<JsonRpcMethods>& sharedSlot() {
    static std::shared_ptr<JsonRpcMethods> client;
    return client;
}

http::Request postRequest(const std::string& url, std::string body, http::Headers headers,
                          std::chrono::milliseconds timeout) {
    http::Request request;
    request.method = http::Method::Post;
    request.url = url;
    request.headers = std::move(headers);
    request.body = http::Body::bytes(std::move(body));
    request.timeout = timeout;
    request.maxBodyBytes = kMaxReplyBytes;
    return request;
}

// The text of a value the way a format "%@" writes it.
std::string formatted(const Json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return "(null)";
    return value.dump();
}

}  // namespace

std::shared_ptr<JsonRpcMethods> JsonRpcMethods::create(MySingleton& app, Options options) {
    return std::shared_ptr<JsonRpcMethods>(new JsonRpcMethods(app, std::move(options)));
}

JsonRpcMethods::JsonRpcMethods(MySingleton& app, Options options)
    : app_(app), options_(std::move(options)) {
    http::HttpClient::Options http;
    http.name = "JsonRpcMethods";
    http.maxConcurrentTransfers = 4;
    cookies_ = std::make_shared<http::CookieJar>(options_.cookieFile);
    http.cookies = cookies_;
    client_ = std::make_unique<http::HttpClient>(http);
    directorySync_ = std::make_unique<net::DirectorySync>(*this);
    downloads_ = options_.downloads;
}

JsonRpcMethods::~JsonRpcMethods() = default;

JsonRpcMethods& JsonRpcMethods::instance() {
    return *sharedInstance();
}

std::shared_ptr<JsonRpcMethods> JsonRpcMethods::sharedInstance() {
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) {
        MySingleton& app = MySingleton::instance();
        Options options;
        options.addresses = net::ServiceAddresses::current(app.configuration().imServerHost);
        options.cookieFile = std::filesystem::path(app.getUserInfoPath()) / "Cookies.txt";
        // The app's own configuration names the business server when it is elsewhere.
        if (!app.configuration().businessBase.empty())
            options.addresses.businessBase = app.businessServerBase();
        slot = create(app, std::move(options));
    }
    return slot;
}

void JsonRpcMethods::forgetSessionCookies() {
    cookies_->clear();
}

std::size_t JsonRpcMethods::sessionCookieCount() const {
    return cookies_->count();
}

void JsonRpcMethods::setSharedInstance(std::shared_ptr<JsonRpcMethods> client) {
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(client);
}

foundation::NotificationCenter& JsonRpcMethods::notificationCenter() const {
    return options_.notificationCenter ? *options_.notificationCenter
                                       : foundation::NotificationCenter::defaultCenter();
}

net::AFNetworkManager& JsonRpcMethods::downloads() {
    std::lock_guard lock(mutex_);
    if (!downloads_)
        downloads_ = net::AFNetworkManager::sharedDownloadManagerPtr();
    return *downloads_;
}

net::DirectorySync& JsonRpcMethods::directorySync() {
    return *directorySync_;
}

// ===== Delivery =====

void JsonRpcMethods::deliver(const std::string& method, ReplyKind kind,
                             foundation::Result<http::Response> reply,
                             const RpcCompletion& completion) {
    if (!completion)
        return;
    if (!reply) {
        completion(method, 0, nullptr, reply.status());
        return;
    }
    const http::Response& response = reply.value();
    if (!response.isSuccess()) {
        completion(method, 0, nullptr,
                   Status(response.statusCode, "HTTP " + std::to_string(response.statusCode)));
        return;
    }
    if (kind == ReplyKind::kXml) {
        if (!net::isAcceptedXmlType(response.contentType())) {
            completion(method, 0, nullptr,
                       net::clientError("unacceptable content type " + response.contentType()));
        } else if (!net::HttpXmlParseClass::isWellFormed(response.body)) {
            completion(method, 0, nullptr, net::clientError("reply is not XML"));
        } else {
            completion(method, 0, Json(response.body), Status::ok());
        }
        return;
    }
    if (kind == ReplyKind::kJson && !net::isAcceptedJsonType(response.contentType())) {
        completion(method, 0, nullptr,
                   net::clientError("unacceptable content type " + response.contentType()));
        return;
    }
    if (response.body.empty()) {
        completion(method, 0, nullptr, Status::ok());
        return;
    }
    auto parsed = foundation::parseBoundedJson(response.body, {kMaxReplyBytes, 64});
    if (!parsed) {
        completion(method, 0, nullptr, net::clientError(parsed.status().message()));
        return;
    }
    completion(method, 0, parsed.value(), Status::ok());
}

void JsonRpcMethods::sendQueued(const std::string& method, http::Request request, ReplyKind kind,
                                RpcCompletion completion) {
    net::OperationLog::record(method);
    client_->send(std::move(request), [method, kind, completion = std::move(completion)](
                                          foundation::Result<http::Response> reply) {
        deliver(method, kind, std::move(reply), completion);
    });
}

void JsonRpcMethods::sendBlocking(const std::string& method, http::Request request, ReplyKind kind,
                                  const RpcCompletion& completion) {
    net::OperationLog::record(method);
    deliver(method, kind, client_->perform(std::move(request)), completion);
}

http::Headers JsonRpcMethods::jsonHeaders(std::string_view contentType) const {
    return {{"Content-Type", std::string(contentType)}, {"User-Agent", std::string(kUserAgent)}};
}

// ===== Endpoint call operations =====

void JsonRpcMethods::callMethod(const std::string& endpoint, const std::string& method,
                                const Json& params, RpcCompletion completion) {
    std::string body = params.is_null() ? std::string() : MySingleton::JSONString(params);
    callMethodASync(method, std::move(body), endpoint, std::move(completion),
                    jsonHeaders("application/json"));
}

void JsonRpcMethods::callMethodV334(const std::string& endpoint, const std::string& method,
                                    const Json& params, RpcCompletion completion) {
    std::string body = params.is_null() ? std::string() : MySingleton::JSONString(params);
    callMethodASync(method, std::move(body), endpoint, std::move(completion),
                    jsonHeaders("text/plain;charset=UTF-8"));
}

void JsonRpcMethods::callMethodSync(const std::string& endpoint, const std::string& method,
                                    const Json& params, const RpcCompletion& completion) {
    std::string body = params.is_null() ? std::string() : MySingleton::JSONString(params);
    callMethodSync(method, std::move(body), endpoint, completion, jsonHeaders("application/json"));
}

void JsonRpcMethods::callMethodDorvaSync(const std::string& endpoint, const std::string& method,
                                         const Json& params, const RpcCompletion& completion) {
    std::string body = params.is_null() ? std::string() : MySingleton::JSONString(params);
    callMethodSync(method, std::move(body), endpoint, completion, jsonHeaders("text/html"));
}

std::optional<std::string> JsonRpcMethods::encryptedForm(Json& params) const {
    std::string key;
    if (params.is_object()) {
        auto it = params.find("appKeys");
        key = formatted(it != params.end() ? *it : Json());
        params.erase("appKeys");
    }
    return dataWithPrecentEscape(MySingleton::JSONString(params), key);
}

// The encrypted form posts of the second and third kind differ only in
// their content type and in whether the caller waits.
void JsonRpcMethods::postEncryptedForm(const std::string& endpoint, const std::string& method,
                                       Json& params, RpcCompletion completion,
                                       std::string_view contentType, bool blocking) {
    auto body = encryptedForm(params);
    if (!body) {
        if (completion)
            completion(method, 0, nullptr, net::clientError("the request could not be encrypted"));
        return;
    }
    if (blocking) {
        callMethodSync(method, std::move(*body), endpoint, completion, jsonHeaders(contentType));
    } else {
        callMethodASync(method, std::move(*body), endpoint, std::move(completion),
                        jsonHeaders(contentType));
    }
}

void JsonRpcMethods::callMethod2(const std::string& endpoint, const std::string& method,
                                 Json& params, RpcCompletion completion) {
    postEncryptedForm(endpoint, method, params, std::move(completion), kGbkForm, false);
}

void JsonRpcMethods::callMethod2Sync(const std::string& endpoint, const std::string& method,
                                     Json& params, const RpcCompletion& completion) {
    postEncryptedForm(endpoint, method, params, completion, kGbkForm, true);
}

void JsonRpcMethods::callMethod3(const std::string& endpoint, const std::string& method,
                                 Json& params, RpcCompletion completion) {
    postEncryptedForm(endpoint, method, params, std::move(completion), "text/html", false);
}

void JsonRpcMethods::callMethod3Sync(const std::string& endpoint, const std::string& method,
                                     Json& params, const RpcCompletion& completion) {
    postEncryptedForm(endpoint, method, params, completion, "text/html", true);
}

void JsonRpcMethods::callMethodCheckUpdate(const std::string& endpoint, const std::string& method,
                                           const std::string& text, RpcCompletion completion) {
    http::Headers headers{{"Content-Type", "text/plain; charset=utf-8"}};
    sendQueued(method, postRequest(endpoint, text, std::move(headers), options_.requestTimeout),
               ReplyKind::kXml, std::move(completion));
}

void JsonRpcMethods::callMethodASync(const std::string& method, std::string body,
                                     const std::string& url, RpcCompletion completion,
                                     http::Headers headers) {
    sendQueued(method,
               postRequest(url, std::move(body), std::move(headers), options_.requestTimeout),
               ReplyKind::kJson, std::move(completion));
}

void JsonRpcMethods::callMethodSync(const std::string& method, std::string body,
                                    const std::string& url, const RpcCompletion& completion,
                                    http::Headers headers) {
    sendBlocking(method,
                 postRequest(url, std::move(body), std::move(headers), options_.requestTimeout),
                 ReplyKind::kJson, completion);
}

// ===== Class call operations =====

void JsonRpcMethods::callMethodWithHeaders(const std::string& method, http::Headers headers,
                                           std::string data, const std::string& url,
                                           RpcCompletion completion) {
    callMethodASync(method, std::move(data), url, std::move(completion), std::move(headers));
}

void JsonRpcMethods::callMethodSyncWithHeaders(const std::string& method, http::Headers headers,
                                               std::string data, const std::string& url,
                                               const RpcCompletion& completion) {
    callMethodSync(method, std::move(data), url, completion, std::move(headers));
}

void JsonRpcMethods::callHttpGetMethod(const std::string& method, http::Headers headers,
                                       const std::string& url, RpcCompletion completion) {
    http::Request request = http::Request::get(url);
    request.headers = std::move(headers);
    request.timeout = options_.requestTimeout;
    request.maxBodyBytes = kMaxReplyBytes;
    sendQueued(method, std::move(request), ReplyKind::kJson, std::move(completion));
}

void JsonRpcMethods::formPostMethod(const std::string& method, const Json& params,
                                    const std::string& url, RpcCompletion completion) {
    std::string body =
        "info=" + foundation::percentEncode(MySingleton::JSONString(params),
                                            foundation::PercentEncodingSet::Unreserved);
    sendQueued(
        method,
        postRequest(url, std::move(body), {{"Content-Type", "application/x-www-form-urlencoded"}},
                    options_.requestTimeout),
        ReplyKind::kJsonAnyType, std::move(completion));
}

void JsonRpcMethods::formPostMethodSync(const std::string& method, const Json& params,
                                        const std::string& url, const RpcCompletion& completion) {
    std::string body =
        "info=" + foundation::percentEncode(MySingleton::JSONString(params),
                                            foundation::PercentEncodingSet::Unreserved);
    sendBlocking(
        method,
        postRequest(url, std::move(body), {{"Content-Type", "application/x-www-form-urlencoded"}},
                    options_.requestTimeout),
        ReplyKind::kJsonAnyType, completion);
}

void JsonRpcMethods::getFileWithHeaders(http::Headers headers, const std::string& url,
                                        const std::string& path, RpcCompletion completion) {
    http::Request request = http::Request::get(url);
    request.headers = std::move(headers);
    request.outputFile = path;
    // Started at once: the transfer blocks a worker of its own, never a
    // place of the shared queue.
    foundation::DispatchQueue::global()->async([self = shared_from_this(),
                                                request = std::move(request),
                                                completion = std::move(completion)]() mutable {
        auto reply = self->client_->perform(std::move(request));
        Status status = reply.status();
        if (reply && !reply->isSuccess())
            status = Status(reply->statusCode, "HTTP " + std::to_string(reply->statusCode));
        foundation::DispatchQueue::main()->async([completion, status] {
            if (completion)
                completion({}, 0, nullptr, status);
        });
    });
}

// ===== Text operations =====

std::string JsonRpcMethods::stringWithPercentEscape(std::string_view text) {
    return foundation::percentEncode(text, foundation::PercentEncodingSet::Unreserved);
}

std::string JsonRpcMethods::dataWithPercentEscape(std::string_view text) {
    std::string form = std::string(kFormField) + stringWithPercentEscape(text);
    return foundation::utf8ToGb18030(form).valueOr(form);
}

std::optional<std::string> JsonRpcMethods::dataWithPrecentEscape(std::string_view text,
                                                                 std::string_view key) const {
    auto hex = app_.AESEncryptStr(text, key);
    if (!hex)
        return std::nullopt;
    std::string form = std::string(kFormField) + *hex;
    return foundation::utf8ToGb18030(form).valueOr(form);
}

// ===== Envelope and reporting =====

Json JsonRpcMethods::envelope(std::string_view type, std::string_view version, bool action) {
    Json body = Json::object();
    body["version"] = version.empty() ? app_.getCurrJsonVersion() : std::string(version);
    body["id"] = app_.getRandomId();
    body["type"] = std::string(type);
    if (action)
        body["action"] = "request";
    return body;
}

std::string noticeStatusOf(const Json& notice) {
    std::string status = foundation::jsonMemberString(notice, "json_notice_status").value_or("");
    if (status == kJsonRequestError &&
        foundation::jsonMemberString(notice, "json_notice_fault") == std::string(kNoticeMalformedFault))
        return std::string(kJsonReplyError);
    return status;
}

namespace {

constexpr const char* kCertificateRefusal =
    "服务器的证书无法验证,账号和密码未发送,暂时无法登录。请联系管理员。";
constexpr const char* kInsecureRefusal =
    "服务器没有提供加密连接,账号和密码未发送,暂时无法登录。请联系管理员。";

}  // namespace

std::optional<std::string> noticeSecurityRefusal(const Json& notice) {
    if (foundation::jsonMemberString(notice, "json_notice_status") != std::string(kJsonRequestError))
        return std::nullopt;
    const auto fault = foundation::jsonMemberString(notice, "json_notice_fault");
    if (fault == std::string(kNoticeCertificateFault))
        return kCertificateRefusal;
    if (fault == std::string(kNoticeInsecureFault))
        return kInsecureRefusal;
    return std::nullopt;
}

std::optional<std::string> securityRefusalOf(const Status& error) {
    if (http::hasError(error, http::Error::Tls))
        return kCertificateRefusal;
    if (http::hasError(error, http::Error::Insecure))
        return kInsecureRefusal;
    return std::nullopt;
}

Json JsonRpcMethods::noticeFor(const Json& result, const Status& error,
                               const std::vector<NoticeMember>& extra) {
    Json notice = Json::object();
    // The servers send their status as a text: a number there is a bent reply.
    auto status = error.isOk() ? foundation::jsonMemberString(result, "status") : std::nullopt;
    // Nor is a text longer than any code they send a status: it is malformed,
    // as the screens' own reply check calls it.
    if (status && status->size() > net::kMaxStatusBytes)
        status.reset();
    if (!status) {
        notice["json_notice_status"] = std::string(kJsonRequestError);
        // Whether no answer came, or one nobody can read: the screens call
        // only the first a network failure.
        std::string_view fault = net::isNetworkFailure(error) ? kNoticeNetworkFault
                                                              : kNoticeMalformedFault;
        if (http::hasError(error, http::Error::Tls))
            fault = kNoticeCertificateFault;
        else if (http::hasError(error, http::Error::Insecure))
            fault = kNoticeInsecureFault;
        notice["json_notice_fault"] = std::string(fault);
        return notice;
    }
    notice["json_notice_status"] = *status;
    for (const NoticeMember& member : extra) {
        if (member.onlyOnSuccess && *status != "0")
            continue;
        if (foundation::jsonHasMember(result, member.replyKey))
            notice["json_notice_" + member.replyKey] = result[member.replyKey];
    }
    return notice;
}

JsonRpcMethods::RpcCompletion JsonRpcMethods::noticeReporter(std::string name,
                                                             std::vector<NoticeMember> extra) {
    return [self = shared_from_this(), name = std::move(name), extra = std::move(extra)](
               const std::string&, int, const Json& result, const Status& error) {
        self->post(name, noticeFor(result, error, extra));
    };
}

JsonRpcMethods::RpcCompletion JsonRpcMethods::callbackReporter(Callback callback) {
    return [callback = std::move(callback)](const std::string&, int, const Json& result,
                                            const Status& error) {
        if (!callback)
            return;
        if (!error.isOk())
            callback(nullptr, error);
        else
            callback(result, Status::ok());
    };
}

void JsonRpcMethods::post(const std::string& name, Json object) {
    notificationCenter().post(name, std::move(object), nullptr, this);
}

// ===== ServerClient =====

foundation::Result<Json> JsonRpcMethods::callMethodDorvaSync(const std::string& endpoint,
                                                             const std::string& method,
                                                             const Json& body) {
    foundation::Result<Json> outcome = net::clientError("no reply");
    callMethodDorvaSync(
        endpoint, method, body,
        [&outcome](const std::string&, int, const Json& result, const Status& error) {
            if (!error.isOk())
                outcome = error;
            else
                outcome = result;
        });
    return outcome;
}

void JsonRpcMethods::setDownloadWithURL(const std::string& url, const std::string& folder,
                                        const std::string& fileName,
                                        std::function<void(std::int64_t, std::int64_t)> progress,
                                        std::function<void()> success,
                                        std::function<void(const Status&)> failure) {
    net::AFNetworkManager::DownloadCallbacks callbacks;
    callbacks.progress = std::move(progress);
    if (success)
        callbacks.success = [success = std::move(success)](const http::Response&) { success(); };
    callbacks.failure = std::move(failure);
    downloads().setDownloadWithURL(url, folder, fileName, std::move(callbacks));
}

void JsonRpcMethods::reportInfo(const std::string& type) {
    // The push-token report is only worth sending with a token to report.
    if (type == net::ReportInfoOperation::kAPNSToken &&
        app_.userDefaults().string(kDeviceTokenKey).empty()) {
        return;
    }
    auto operation = std::make_shared<net::ReportInfoOperation>(type, app_, addresses(), *client_);
    app_.operationQueue().addOperation(std::move(operation));
}
