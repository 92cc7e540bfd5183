#pragma once
// Chat files without a server: an upload answers the file id it was given
// (or a refusal), a download writes the clip it was given into the folder, or
// fails when told to. Answers come on the main queue, as the app's do.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "chat/screen/core/ChatFileTransfer.h"
#include "platform/av/testing/AudioFixtures.h"
#include "platform/foundation/DispatchQueue.h"

namespace chatcore::testing {

class FakeChatFileTransfer : public ChatFileTransfer {
  public:
    std::optional<std::string> answer = std::string("group1/M00/00/01/rec-3f2a.caf");
    std::vector<std::string> uploaded;
    std::vector<std::string> downloaded;
    std::string clip;
    bool failDownloads = false;

    void upload(const std::string& folder, const std::string& fileName, Uploaded done) override {
        uploaded.push_back((std::filesystem::path(folder) / fileName).string());
        foundation::DispatchQueue::main()->async([done, a = answer] { done(a); });
    }
    void download(const std::string& url, const std::string& folder, const std::string& fileName,
                  std::function<void()> success, std::function<void(const foundation::Status&)> failure) override {
        downloaded.push_back(url);
        const auto file = std::filesystem::path(folder) / fileName;
        foundation::DispatchQueue::main()->async([=, this] {
            if (failDownloads) {
                if (failure)
                    failure(foundation::Status::error("cut"));
                return;
            }
            av::testing::writeBytes(file, clip);
            if (success)
                success();
        });
    }
    std::optional<std::string> downloadURL(const std::string& fileId) const override {
        if (fileId.empty() || fileId == "kovara")
            return std::nullopt;
        std::string path = fileId;
        if (path.starts_with("group1/M00/"))
            path = path.substr(11);
        return "http://files.test/dfs/download/M00/" + path;
    }
};

}  // namespace chatcore::testing
