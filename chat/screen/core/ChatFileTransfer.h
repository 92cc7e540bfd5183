#pragma once
// The file transfers of a chat: uploads of the files a message carries to
// the file proxy, downloads of thumbnails and pictures from the file server,
// and the file server's download address of a stored file id. The app's
// transfers are the file-transfer client's shared managers; tests hand in
// their own. Every callback runs on the main queue.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/AFNetworkManager.h"

namespace chatcore {

class ChatFileTransfer {
  public:
    virtual ~ChatFileTransfer() = default;
    // A list of upload objects, one file after another.
    virtual void uploadObjs(const foundation::Json& objects,
                            net::AFNetworkManager::UploadCallbacks callbacks) = 0;
    // `url` into folder/fileName (a plain file name).
    virtual void download(const std::string& url, const std::string& folder,
                          const std::string& fileName,
                          net::AFNetworkManager::DownloadCallbacks callbacks) = 0;
    // The file server's base address, ending in "/".
    virtual std::string fileServerBase() const = 0;

    // "<base>dfs/download/M00/<id>" for a file id of the file server (with or
    // without its "group1/M00" prefix); nothing for an id that is not one of
    // the server's own (empty, "..", rooted, odd characters), so a peer's
    // text never shapes an address.
    std::optional<std::string> downloadURL(std::string_view fileId) const;
};

// Over AFNetworkManager's shared upload and download managers.
std::shared_ptr<ChatFileTransfer> appFileTransfer();
// Over one manager of its own (another server, a test's stack).
std::shared_ptr<ChatFileTransfer> fileTransferOver(std::shared_ptr<net::AFNetworkManager> manager);

}  // namespace chatcore
