#pragma once
// Documents in a chat. A tap on a file row opens its document through the
// open-in port, fetching it first (by its file id only, under the waiting
// view "下载中...") when this phone does not have it; a failed fetch says
// "下载失败", a fetch that ends after the user left the chat is kept and
// not opened. A document the user
// picked is copied into the document folder, stored as an own file row
// (style "11") whose body waits for its file id, uploaded and then sent.

#include <functional>
#include <memory>
#include <string>

#include "chat/screen/core/ChatConversation.h"
#include "platform/ui/Alive.h"
#include "store/messages/MessageInfo.h"

class IMDBAction;
class MySingleton;

namespace chatcore {

class ChatEngine;
class ChatFileService;
class ChatUploads;

class ChatDocuments {
  public:
    struct Parts {
        const ChatConversation* conversation = nullptr;
        std::function<std::shared_ptr<IMDBAction>()> store;
        std::shared_ptr<ChatEngine> engine;
        std::shared_ptr<ChatFileService> files;
        ChatUploads* uploads = nullptr;
        MySingleton* app = nullptr;
        // "下载失败" and other hints.
        std::function<void(const std::string& title, const std::string& message)> alert;
        // The waiting view while a document is fetched (true: show). It
        // must outlive the chat: a fetch may end after the chat is gone.
        std::function<void(bool)> waiting;
        // The user is still in the chat: a fetched document opens only then
        // (one that ends later is kept, for the next tap).
        std::function<bool()> inChat;
        // A row was stored: the screen shows it.
        std::function<void(const std::string& messageId)> stored;
    };

    explicit ChatDocuments(Parts parts);
    ~ChatDocuments();

    // The tap on a file row.
    void clickDownFile(const std::string& messageId);
    // Sends the document at `path` (picked by the user); false when it
    // cannot be read or stored.
    bool sendDocument(const std::string& path);

  private:
    MessageInfo readRow(const std::string& messageId) const;

    Parts parts_;
    ui::Lifetime lifetime_;  // last: it ends first
};

}  // namespace chatcore
