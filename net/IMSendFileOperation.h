#pragma once
// IMSendFileOperation: uploads the stored file of a chat message to the file
// proxy and answers its creator once, on the main queue, with
// [message id, file type, outcome 1 or 0, stored path or "kovara"].
//
// The outcome is 1 only when the proxy answered 200 with a stored path; every
// other end (missing file, transport error, any other status, a reply without
// a usable path) answers 0 with "kovara". A cancelled operation that never
// started answers nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "net/ServiceAddresses.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Result.h"
#include "platform/http/Response.h"

class MySingleton;

namespace http {
class HttpClient;
}

namespace net {

class IMSendFileOperation : public foundation::Operation {
  public:
    // The four-item answer.
    using Answer = std::function<void(const foundation::Json& answer)>;

    IMSendFileOperation(std::string messageID, std::string fileName, std::int32_t fileType,
                        Answer answer, MySingleton& app, http::HttpClient& client,
                        ServiceAddresses addresses);

    bool isAsynchronous() const override { return true; }
    const std::string& messageID() const { return messageID_; }
    const std::string& resultURL() const { return resultURL_; }

    // The file's folder by its type: voice and video (6, 8), the document
    // folder of its kind (11), pictures (any other).
    static std::string folderForType(MySingleton& app, std::int32_t fileType,
                                     const std::string& fileName);

  protected:
    void main() override;

  private:
    void onReply(foundation::Result<http::Response> reply);
    void operationIsOver(int outcome);

    std::string messageID_;
    std::string fileName_;
    std::int32_t fileType_;
    Answer answer_;
    MySingleton& app_;
    http::HttpClient& client_;
    ServiceAddresses addresses_;
    std::string resultURL_;
};

}  // namespace net
