#pragma once
// Chat files for tests that answer each transfer themselves, in any order:
// uploads and downloads are recorded with their blocks.

#include <string>
#include <vector>

#include "chat/screen/core/ChatFileTransfer.h"
#include "messaging/reception/XMPPDelegateReceive.h"

namespace chatcore::testing {

class RecordingFileTransfer : public ChatFileTransfer {
  public:
    struct Upload {
        std::string folder, fileName;
        Uploaded done;
    };
    struct Download {
        std::string url, folder, fileName;
        std::function<void()> success;
        std::function<void(const foundation::Status&)> failure;
    };

    std::vector<Upload> uploads;
    std::vector<Download> downloads;
    std::string base = "http://files.test/";

    // The two uploads of the `n`th picture (big, then small) answered.
    void answerPicture(std::size_t n, const std::optional<std::string>& big,
                       const std::optional<std::string>& small) {
        uploads.at(2 * n).done(big);
        uploads.at(2 * n + 1).done(small);
    }

    void upload(const std::string& folder, const std::string& fileName, Uploaded done) override {
        uploads.push_back({folder, fileName, std::move(done)});
    }
    void download(const std::string& url, const std::string& folder, const std::string& fileName,
                  std::function<void()> success,
                  std::function<void(const foundation::Status&)> failure) override {
        downloads.push_back({url, folder, fileName, std::move(success), std::move(failure)});
    }
    std::optional<std::string> downloadURL(const std::string& fileId) const override {
        return messaging::XMPPDelegateReceive::downloadURLForFileId(base, fileId);
    }
};

}  // namespace chatcore::testing
