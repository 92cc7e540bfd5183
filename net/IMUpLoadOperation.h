#pragma once
// IMUpLoadOperation: the upload of one file, described by an upload object,
// to the business server's file proxy (or to the object's own address). The
// file streams from disk; the proxy answers a short XML document whose
// "result" names the stored file.
//
// The operation is asynchronous: it holds its queue's place until the reply
// came, without blocking a thread. It reports exactly one of success or
// failure, on its own serial queue, and nothing when it was cancelled before
// it started.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/ServiceAddresses.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Result.h"
#include "platform/http/Response.h"

namespace http {
class HttpClient;
class Task;
}  // namespace http

namespace net {

class IMUpLoadOperation : public foundation::Operation {
  public:
    using Json = foundation::Json;
    using Status = foundation::Status;
    // (object, bytes of this step, written so far, expected)
    using Progress = std::function<void(const Json& object, std::int64_t step, std::int64_t written,
                                        std::int64_t expected)>;
    // (object, the stored file's path or the reply text; nothing without one)
    using Success =
        std::function<void(const Json& object, const std::optional<std::string>& reply)>;
    using Failure =
        std::function<void(const Json& object, const std::string& reply, const Status& error)>;

    // A transfer that moves no byte for this long has stalled.
    static constexpr std::chrono::seconds kIdleTimeout{30};

    IMUpLoadOperation(Json requestObj, Progress progress, Success success, Failure failure,
                      http::HttpClient& client, ServiceAddresses addresses);

    bool isAsynchronous() const override { return true; }
    const Json& requestObj() const { return requestObj_; }

    // The file the object names, when its name is one plain file name.
    static std::optional<std::filesystem::path> filePath(const Json& object);
    // The object's own address, else the file proxy's with the escaped name.
    static std::string uploadAddress(const Json& object, const ServiceAddresses& addresses);
    // "application/octet-stream" for log files, else "image/jpeg".
    static std::string contentType(const Json& object);
    // The reply text: the body itself when the object names a content kind,
    // else the "result" of the XML reply when it holds 4 characters or more.
    static std::optional<std::string> replyText(const Json& object, const std::string& body);

  protected:
    void main() override;

  private:
    void onProgress(std::uint64_t uploaded, std::uint64_t total);
    void onReply(foundation::Result<http::Response> reply);

    Json requestObj_;
    Progress progressBlcok_;
    Success success_;
    Failure failure_;
    http::HttpClient& client_;
    ServiceAddresses addresses_;
    foundation::QueuePtr events_;
    std::int64_t written_ = 0;  // on events_ only
    std::int64_t expected_ = 0;
};

// The text of an HTTP status, e.g. "not found" for 404.
std::string reasonPhrase(int statusCode);

}  // namespace net
