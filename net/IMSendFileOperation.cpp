#include "net/IMSendFileOperation.h"

#include "app/MySingleton.h"
#include "net/HttpXmlParseClass.h"
#include "net/IMUpLoadOperation.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"
#include "platform/http/HttpClient.h"

namespace net {

using foundation::Json;

IMSendFileOperation::IMSendFileOperation(std::string messageID, std::string fileName,
                                         std::int32_t fileType, Answer answer, MySingleton& app,
                                         http::HttpClient& client, ServiceAddresses addresses)
    : messageID_(std::move(messageID)),
      fileName_(std::move(fileName)),
      fileType_(fileType),
      answer_(std::move(answer)),
      app_(app),
      client_(client),
      addresses_(std::move(addresses)),
      resultURL_(kPlaceholderText) {}

std::string IMSendFileOperation::folderForType(MySingleton& app, std::int32_t fileType,
                                               const std::string& fileName) {
    if (fileType == 6 || fileType == 8)
        return app.getAvInfoPath();
    if (fileType == 11)
        return app.getFileDirectoryPath(app.getFileNameAndType(fileName).fileType);
    return app.getImageInfoPath();
}

void IMSendFileOperation::main() {
    if (isCancelled()) {
        finish();
        return;
    }
    auto path = foundation::safeJoin(folderForType(app_, fileType_, fileName_), fileName_);
    // Without a file there is nothing to send; an empty body would only store
    // an empty file on the server.
    if (!path || !foundation::files::exists(*path) || foundation::files::isDirectory(*path)) {
        operationIsOver(0);
        finish();
        return;
    }
    http::Request request;
    request.method = http::Method::Post;
    request.url = addresses_.fileProxyUpload() + JsonRpcMethods::stringWithPercentEscape(fileName_);
    request.headers.set("Content-Type", "image/jpeg");
    request.body = http::Body::file(*path);
    request.idleTimeout = IMUpLoadOperation::kIdleTimeout;
    request.maxBodyBytes = HttpXmlParseClass::kMaxReplyBytes;
    auto self = std::static_pointer_cast<IMSendFileOperation>(shared_from_this());
    client_.send(
        std::move(request),
        [self](foundation::Result<http::Response> reply) { self->onReply(std::move(reply)); },
        foundation::DispatchQueue::serial("IMSendFileOperation"));
}

void IMSendFileOperation::onReply(foundation::Result<http::Response> reply) {
    int outcome = 0;
    if (reply && reply->statusCode == 200) {
        // The whole body is read at once, however the bytes arrived.
        if (auto stored = HttpXmlParseClass::storedPath(reply->body)) {
            resultURL_ = *stored;
            outcome = 1;
        }
    }
    operationIsOver(outcome);
    finish();
}

void IMSendFileOperation::operationIsOver(int outcome) {
    Json answer = Json::array({messageID_, fileType_, outcome, resultURL_});
    foundation::DispatchQueue::main()->async([answer = std::move(answer), deliver = answer_] {
        if (deliver)
            deliver(answer);
    });
}

}  // namespace net
