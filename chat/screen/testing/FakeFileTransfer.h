#pragma once
// File transfers for chat tests: uploads and downloads are recorded with
// their callbacks, and the test answers them as the server would.

#include <string>
#include <vector>

#include "chat/screen/core/ChatFileTransfer.h"

namespace chatcore::testing {

class FakeFileTransfer : public ChatFileTransfer {
  public:
    struct Upload {
        foundation::Json objects;
        net::AFNetworkManager::UploadCallbacks callbacks;

        // The server stored every file under `ids` (in the list's order) and
        // the list is done.
        void answer(const std::vector<std::string>& ids) const {
            for (std::size_t i = 0; i < ids.size() && i < objects.size(); ++i)
                callbacks.objSuccess(objects[i], ids[i]);
            callbacks.queueSuccess();
        }
    };
    struct Download {
        std::string url, folder, fileName;
        net::AFNetworkManager::DownloadCallbacks callbacks;
    };

    std::vector<Upload> uploads;
    std::vector<Download> downloads;
    std::string base = "http://files.test/";

    void uploadObjs(const foundation::Json& objects,
                    net::AFNetworkManager::UploadCallbacks callbacks) override {
        uploads.push_back({objects, std::move(callbacks)});
    }
    void download(const std::string& url, const std::string& folder, const std::string& fileName,
                  net::AFNetworkManager::DownloadCallbacks callbacks) override {
        downloads.push_back({url, folder, fileName, std::move(callbacks)});
    }
    std::string fileServerBase() const override { return base; }
};

}  // namespace chatcore::testing
