#include "chat/screen/core/ChatFileTransfer.h"

#include "messaging/reception/XMPPDelegateReceive.h"

namespace chatcore {

std::optional<std::string> ChatFileTransfer::downloadURL(std::string_view fileId) const {
    return messaging::XMPPDelegateReceive::downloadURLForFileId(fileServerBase(), fileId);
}

namespace {

class AppFileTransfer final : public ChatFileTransfer {
  public:
    void uploadObjs(const foundation::Json& objects,
                    net::AFNetworkManager::UploadCallbacks callbacks) override {
        net::AFNetworkManager::sharedUploadManager().setUploadObjs(objects, std::move(callbacks));
    }
    void download(const std::string& url, const std::string& folder, const std::string& fileName,
                  net::AFNetworkManager::DownloadCallbacks callbacks) override {
        net::AFNetworkManager::sharedDownloadManager().setDownloadWithURL(url, folder, fileName,
                                                                          std::move(callbacks));
    }
    std::string fileServerBase() const override {
        return net::AFNetworkManager::sharedDownloadManager().addresses().businessBase;
    }
};

}  // namespace

std::shared_ptr<ChatFileTransfer> appFileTransfer() {
    static const auto shared = std::make_shared<AppFileTransfer>();
    return shared;
}

}  // namespace chatcore
