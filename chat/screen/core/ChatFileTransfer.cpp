#include "chat/screen/core/ChatFileTransfer.h"

#include "messaging/reception/XMPPDelegateReceive.h"

namespace chatcore {

std::optional<std::string> ChatFileTransfer::downloadURL(std::string_view fileId) const {
    return messaging::XMPPDelegateReceive::downloadURLForFileId(fileServerBase(), fileId);
}

namespace {

// Over the given managers; null ones are the shared managers of the app.
class ManagerFileTransfer final : public ChatFileTransfer {
  public:
    explicit ManagerFileTransfer(std::shared_ptr<net::AFNetworkManager> manager)
        : manager_(std::move(manager)) {}

    void uploadObjs(const foundation::Json& objects,
                    net::AFNetworkManager::UploadCallbacks callbacks) override {
        (manager_ ? *manager_ : net::AFNetworkManager::sharedUploadManager())
            .setUploadObjs(objects, std::move(callbacks));
    }
    void download(const std::string& url, const std::string& folder, const std::string& fileName,
                  net::AFNetworkManager::DownloadCallbacks callbacks) override {
        downloads().setDownloadWithURL(url, folder, fileName, std::move(callbacks));
    }
    std::string fileServerBase() const override { return downloads().addresses().businessBase; }

  private:
    net::AFNetworkManager& downloads() const {
        return manager_ ? *manager_ : net::AFNetworkManager::sharedDownloadManager();
    }
    std::shared_ptr<net::AFNetworkManager> manager_;
};

}  // namespace

std::shared_ptr<ChatFileTransfer> appFileTransfer() {
    static const auto shared = std::make_shared<ManagerFileTransfer>(nullptr);
    return shared;
}

std::shared_ptr<ChatFileTransfer> fileTransferOver(std::shared_ptr<net::AFNetworkManager> manager) {
    return std::make_shared<ManagerFileTransfer>(std::move(manager));
}

}  // namespace chatcore
