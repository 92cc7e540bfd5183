/*
 * Serves a chat's files from real folders under a root that the test supplies, so code that reads
 * or writes paths works unchanged. A download looks its file id up in remote, writes a small file
 * into the received folder and notes its path in local, where documentPath finds it by message id.
 * With hold set, the arrival waits in held until the test runs it. Opened paths and requested file
 * ids are recorded in call order.
 */
#pragma once
// A chat file service for tests: folders under one temporary root, documents
// "fetched" from a table of file ids, and a record of what was opened.

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "chat/screen/core/ChatFileService.h"

namespace chatcore::testing {

class FakeChatFileService : public ChatFileService {
  public:
    explicit FakeChatFileService(std::filesystem::path root) : root_(std::move(root)) {
        for (const char* folder : {"pictures", "voice", "video", "documents", "received"})
            std::filesystem::create_directories(root_ / folder);
    }

    std::string pictureFolder() override { return (root_ / "pictures").string(); }
    std::string voiceFolder() override { return (root_ / "voice").string(); }
    std::string videoFolder() override { return (root_ / "video").string(); }
    std::string documentFolderFor(const std::string&) override { return (root_ / "documents").string(); }
    std::int64_t fileSize(const std::string& folder, const std::string& name) override {
        std::error_code ec;
        auto size = std::filesystem::file_size(std::filesystem::path(folder) / name, ec);
        // A missing or unreadable file counts as 0 bytes instead of throwing.
        return ec ? 0 : static_cast<std::int64_t>(size);
    }

    std::optional<std::string> documentPath(const MessageInfo& row) override {
        auto it = local.find(row.mMessageID.value_or(""));
        return it == local.end() ? std::nullopt : std::optional(it->second);
    }
    bool downloadDocument(const MessageInfo& row, std::function<void(const std::string&)> done,
                          std::function<void()> failed) override {
        const std::string id = row.mBigImageOrRecordURL.value_or("");
        downloads.push_back(id);
        // False means that no fetch was started, and neither callback runs. The request is still
        // in downloads, as it was recorded first.
        if (id.empty() || id == "kovara")
            return false;
        auto it = remote.find(id);
        if (it == remote.end()) {
            // An id that remote doesn't list fails at once, inside this call and even with hold
            // set; the result is still true, because the request was accepted.
            failed();
            return true;
        }
        const auto path = root_ / "received" / it->second;
        // The captured id is the message id, not the file id of the outer scope, since
        // documentPath searches by message. The closure keeps a bare pointer to this service, so
        // held arrivals must run while it exists.
        auto arrive = [this, path, id = row.mMessageID.value_or(""), done] {
            // The temporary stream closes at the end of this statement, so the file is complete
            // before local and done hand out its path.
            std::ofstream(path) << "document";
            local[id] = path.string();
            done(path.string());
        };
        if (hold)
            held.push_back(arrive);
        else
            arrive();
        return true;
    }
    void openDocument(const std::string& path) override { opened.push_back(path); }
    std::optional<ChatPickedDocument> importDocument(const std::string& path) override {
        std::error_code ec;
        const std::filesystem::path source(path);
        // A folder or a missing path gives no document, and nothing is copied.
        if (!std::filesystem::is_regular_file(source, ec))
            return std::nullopt;
        std::filesystem::copy_file(source, root_ / "documents" / source.filename(),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        return ChatPickedDocument{source.filename().string(),
                                  static_cast<std::int64_t>(std::filesystem::file_size(source, ec))};
    }
    std::map<std::string, std::string> local;   // message id -> path
    std::map<std::string, std::string> remote;  // file id -> name
    std::vector<std::string> downloads;
    std::vector<std::string> opened;
    // Fetches wait here until the test lets them arrive.
    bool hold = false;
    std::vector<std::function<void()>> held;

  private:
    std::filesystem::path root_;
};

}  // namespace chatcore::testing
