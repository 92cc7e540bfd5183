#pragma once
// What a chat asks of the file side of the app: where a message's files lie,
// fetching a document by its file id, offering a document to the other apps
// (the open-in port) and bringing a picked document into the document folder.
// The files themselves travel through the chat's ChatFileTransfer. The chat core never touches files or
// sockets itself; the app's answer is AppChatFileService, tests record.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/messages/MessageInfo.h"

namespace chatcore {

// One file of a message to upload: its folder, its name and the row column
// its file id goes to ("bigPic", "smallPic", "camera_video", "recordFile",
// or "" for a message's only file).
struct ChatUploadPart {
    std::string folder;
    std::string name;
    std::string tag;
    friend bool operator==(const ChatUploadPart&, const ChatUploadPart&) = default;
};

// A document brought into the document folder, ready to send.
struct ChatPickedDocument {
    std::string name;  // the name it travels under
    std::int64_t size = 0;
};

class ChatFileService {
  public:
    virtual ~ChatFileService() = default;

    // --- Folders ---
    virtual std::string pictureFolder() = 0;
    virtual std::string voiceFolder() = 0;
    virtual std::string videoFolder() = 0;
    // The folder of a document sent from this phone, by its type.
    virtual std::string documentFolderFor(const std::string& name) = 0;
    // Size of a file, 0 when it is missing.
    virtual std::int64_t fileSize(const std::string& folder, const std::string& name) = 0;

    // --- Documents ---
    // The document a file row shows, when this phone has it.
    virtual std::optional<std::string> documentPath(const MessageInfo& row) = 0;
    // Fetches the row's document by its file id into the document folder
    // under its own name. False, and no call back, when the row has no file
    // id: nothing is fetched from an address a peer made up.
    virtual bool downloadDocument(const MessageInfo& row,
                                  std::function<void(const std::string& path)> done,
                                  std::function<void()> failed) = 0;
    // Offers the document to the other apps (the open-in port).
    virtual void openDocument(const std::string& path) = 0;
    // Copies a document the user picked into the document folder of its
    // type under a safe name; nothing when it cannot be read.
    virtual std::optional<ChatPickedDocument> importDocument(const std::string& path) = 0;
};

}  // namespace chatcore
