#pragma once
// How a chat moves its files: one file up to the file server (the answer is
// the file id) and one down into a folder. The app's transfer goes through
// the upload and download managers of the server client; tests hand in
// their own or managers pointed at a private stack. Blocks run on the main
// queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"

namespace net {
class AFNetworkManager;
}
namespace video {
class GrowingFile;
}

namespace chatcore {

class ChatFileTransfer {
  public:
    // The server's answer, or nothing when the upload failed.
    using Uploaded = std::function<void(const std::optional<std::string>& answer)>;

    virtual ~ChatFileTransfer() = default;

    virtual void upload(const std::string& folder, const std::string& fileName, Uploaded done) = 0;
    virtual void download(const std::string& url, const std::string& folder, const std::string& fileName,
                          std::function<void()> success,
                          std::function<void(const foundation::Status&)> failure) = 0;
    // As download(), and the bytes can be read while they arrive. Null when
    // this transfer cannot tell how far it got: wait for success then.
    virtual std::shared_ptr<video::GrowingFile> downloadGrowing(const std::string& url, const std::string& folder,
                                                                const std::string& fileName,
                                                                std::function<void()> success,
                                                                std::function<void(const foundation::Status&)> failure) {
        (void)url, (void)folder, (void)fileName, (void)success, (void)failure;
        return nullptr;
    }
    // The download address of a file id; nothing for an id that is not one.
    virtual std::optional<std::string> downloadURL(const std::string& fileId) const = 0;
};

// Over the given managers (null: the app's shared ones).
std::shared_ptr<ChatFileTransfer> managerTransfer(std::shared_ptr<net::AFNetworkManager> uploads = nullptr,
                                                  std::shared_ptr<net::AFNetworkManager> downloads = nullptr);

}  // namespace chatcore
