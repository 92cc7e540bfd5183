#include "net/IMUpLoadOperation.h"

#include "net/HttpXmlParseClass.h"
#include "net/JsonRpcMethods.h"
#include "net/NetError.h"
#include "net/UploadObject.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/SafeName.h"
#include "platform/http/HttpClient.h"

namespace net {

using foundation::Json;
using foundation::Status;

IMUpLoadOperation::IMUpLoadOperation(Json requestObj, Progress progress, Success success,
                                     Failure failure, http::HttpClient& client,
                                     ServiceAddresses addresses)
    : requestObj_(std::move(requestObj)),
      progressBlcok_(std::move(progress)),
      success_(std::move(success)),
      failure_(std::move(failure)),
      client_(client),
      addresses_(std::move(addresses)),
      events_(foundation::DispatchQueue::serial("IMUpLoadOperation")) {}

std::optional<std::filesystem::path> IMUpLoadOperation::filePath(const Json& object) {
    const std::string folder = foundation::jsonMemberTextOr(object, kUploadFileDocumentKey);
    auto path = foundation::safeJoin(folder, foundation::jsonMemberTextOr(object, kUploadFileNameKey));
    if (!path)
        return std::nullopt;
    return *path;
}

std::string IMUpLoadOperation::uploadAddress(const Json& object,
                                             const ServiceAddresses& addresses) {
    const std::string own = foundation::jsonMemberTextOr(object, kUploadUrlStringKey);
    if (!own.empty())
        return own;
    return addresses.fileProxyUpload() +
           JsonRpcMethods::stringWithPercentEscape(foundation::jsonMemberTextOr(object, kUploadFileNameKey));
}

std::string IMUpLoadOperation::contentType(const Json& object) {
    return foundation::jsonMemberText(object, kUploadContentKindKey) == "KRLog" ? "application/octet-stream"
                                                                : "image/jpeg";
}

std::optional<std::string> IMUpLoadOperation::replyText(const Json& object,
                                                        const std::string& body) {
    if (object.is_object() && object.contains(kUploadContentKindKey))
        return body;
    return HttpXmlParseClass::storedPath(body);
}

void IMUpLoadOperation::main() {
    if (isCancelled()) {
        finish();
        return;
    }
    auto path = filePath(requestObj_);
    if (!path || !foundation::files::exists(*path) || foundation::files::isDirectory(*path)) {
        if (failure_) {
            failure_(requestObj_, "",
                     clientError("===0217 上传文件不存在: " +
                                 foundation::jsonMemberTextOr(requestObj_, kUploadFileNameKey)));
        }
        finish();
        return;
    }
    expected_ = static_cast<std::int64_t>(foundation::files::sizeOf(*path).valueOr(0));

    http::Request request;
    request.method = http::Method::Post;
    request.url = uploadAddress(requestObj_, addresses_);
    request.headers.set("Content-Type", contentType(requestObj_));
    request.body = http::Body::file(*path);
    request.idleTimeout = kIdleTimeout;
    request.maxBodyBytes = HttpXmlParseClass::kMaxReplyBytes;

    auto self = std::static_pointer_cast<IMUpLoadOperation>(shared_from_this());
    client_.send(
        std::move(request),
        [self](foundation::Result<http::Response> reply) { self->onReply(std::move(reply)); },
        events_, [self](const http::Progress& p) { self->onProgress(p.uploaded, p.uploadTotal); });
}

void IMUpLoadOperation::onProgress(std::uint64_t uploaded, std::uint64_t total) {
    const auto done = static_cast<std::int64_t>(uploaded);
    const std::int64_t step = done - written_;
    if (step <= 0)
        return;
    written_ = done;
    if (total > 0)
        expected_ = static_cast<std::int64_t>(total);
    if (progressBlcok_)
        progressBlcok_(requestObj_, step, written_, expected_);
}

void IMUpLoadOperation::onReply(foundation::Result<http::Response> reply) {
    if (!reply) {
        if (failure_)
            failure_(requestObj_, "", reply.status());
    } else if (reply->statusCode == 200) {
        if (success_)
            success_(requestObj_, replyText(requestObj_, reply->body));
    } else if (failure_) {
        failure_(requestObj_, replyText(requestObj_, reply->body).value_or(""),
                 Status(reply->statusCode, reasonPhrase(reply->statusCode)));
    }
    finish();
}

std::string reasonPhrase(int statusCode) {
    switch (statusCode) {
        case 201:
            return "created";
        case 202:
            return "accepted";
        case 204:
            return "no content";
        case 301:
            return "moved permanently";
        case 302:
            return "found";
        case 304:
            return "not modified";
        case 400:
            return "bad request";
        case 401:
            return "unauthorized";
        case 403:
            return "forbidden";
        case 404:
            return "not found";
        case 405:
            return "method not allowed";
        case 408:
            return "request timed out";
        case 413:
            return "request too large";
        case 416:
            return "requested range not satisfiable";
        case 500:
            return "internal server error";
        case 502:
            return "bad gateway";
        case 503:
            return "service unavailable";
        case 504:
            return "gateway timed out";
        default:
            return "HTTP " + std::to_string(statusCode);
    }
}

}  // namespace net
