#pragma once
// The app's answer to what a chat asks of files: the app's folders, the
// document folder's one name per file id, downloads through the server
// client from the file server's own addresses, and the open-in port of the
// services singleton.

#include <functional>
#include <memory>

#include "chat/screen/core/ChatFileService.h"

class MySingleton;

class AppChatFileService : public chatcore::ChatFileService {
  public:
    // The largest document a user may send from here.
    static constexpr std::int64_t kMaxDocumentBytes = 100ll * 1024 * 1024;

    // `fileServerBase` answers the file server's base address ("http://h:p/").
    AppChatFileService(MySingleton& app, std::function<std::string()> fileServerBase);
    // Over the process's engine (asked when a download needs the file
    // server's address).
    static std::shared_ptr<AppChatFileService> forApp(MySingleton& app);

    std::string pictureFolder() override;
    std::string voiceFolder() override;
    std::string videoFolder() override;
    std::string documentFolderFor(const std::string& name) override;
    std::int64_t fileSize(const std::string& folder, const std::string& name) override;

    std::optional<std::string> documentPath(const MessageInfo& row) override;
    bool downloadDocument(const MessageInfo& row, std::function<void(const std::string&)> done,
                          std::function<void()> failed) override;
    void openDocument(const std::string& path) override;
    std::optional<chatcore::ChatPickedDocument> importDocument(const std::string& path) override;

    // The file id and the name of a document row (own rows keep the id in
    // the body, received ones in the URL column).
    static std::pair<std::string, std::string> documentIdAndName(const MessageInfo& row);

  private:
    MySingleton& app_;
    std::function<std::string()> fileServerBase_;
};
