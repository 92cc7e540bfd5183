#include "chat/screen/core/ChatFileTransfer.h"

#include "messaging/reception/XMPPDelegateReceive.h"
#include "net/AFNetworkManager.h"
#include "net/UploadObject.h"

namespace chatcore {

namespace {

class ManagerTransfer final : public ChatFileTransfer {
  public:
    ManagerTransfer(std::shared_ptr<net::AFNetworkManager> uploads, std::shared_ptr<net::AFNetworkManager> downloads)
        : uploads_(std::move(uploads)), downloads_(std::move(downloads)) {}

    void upload(const std::string& folder, const std::string& fileName, Uploaded done) override {
        net::AFNetworkManager::UploadCallbacks callbacks;
        callbacks.objSuccess = [done](const foundation::Json&, const std::optional<std::string>& answer) {
            done(answer);
        };
        callbacks.objFailure = [done](const foundation::Json&, const std::string&, const foundation::Status&) {
            done(std::nullopt);
        };
        uploadManager().setUploadObj(
            {{net::kUploadFileDocumentKey, folder}, {net::kUploadFileNameKey, fileName}}, std::move(callbacks));
    }

    void download(const std::string& url, const std::string& folder, const std::string& fileName,
                  std::function<void()> success, std::function<void(const foundation::Status&)> failure) override {
        net::AFNetworkManager::DownloadCallbacks callbacks;
        callbacks.success = [success](const auto&) {
            if (success)
                success();
        };
        callbacks.failure = [failure](const foundation::Status& error) {
            if (failure)
                failure(error);
        };
        downloadManager().setDownloadWithURL(url, folder, fileName, std::move(callbacks));
    }

    std::optional<std::string> downloadURL(const std::string& fileId) const override {
        return messaging::XMPPDelegateReceive::downloadURLForFileId(
            const_cast<ManagerTransfer*>(this)->downloadManager().addresses().businessBase, fileId);
    }

  private:
    net::AFNetworkManager& uploadManager() {
        return uploads_ ? *uploads_ : net::AFNetworkManager::sharedUploadManager();
    }
    net::AFNetworkManager& downloadManager() {
        return downloads_ ? *downloads_ : net::AFNetworkManager::sharedDownloadManager();
    }

    std::shared_ptr<net::AFNetworkManager> uploads_;
    std::shared_ptr<net::AFNetworkManager> downloads_;
};

}  // namespace

std::shared_ptr<ChatFileTransfer> managerTransfer(std::shared_ptr<net::AFNetworkManager> uploads,
                                                  std::shared_ptr<net::AFNetworkManager> downloads) {
    return std::make_shared<ManagerTransfer>(std::move(uploads), std::move(downloads));
}

}  // namespace chatcore
