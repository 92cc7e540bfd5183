#pragma once
// The picture rows of a chat (style "2", question pictures of subtype "3"):
// their cell with its thumbnail and size line, their height, the thumbnail
// fetched from the file server when it is not on the phone, and the tap that
// opens the full-screen viewer. Registered on the core's cell factory.
//
// A thumbnail that does not arrive, or arrives as something that is no
// picture, is fetched again a few times after growing pauses; then the row
// shows that it failed, and a tap on it tries again (ThumbnailFetches). A
// row rebuilt meanwhile starts nothing of its own.

#include <memory>
#include <string>

#include "chat/screen/core/ChatCellFactory.h"
#include "chat/screen/core/ThumbnailFetches.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Image.h"

class IMPicCell;
class MySingleton;

namespace chatcore {

class ChatCore;
class ChatFileTransfer;

class ChatPictureRows {
  public:
    ChatPictureRows(ChatCore& core, MySingleton& app, std::shared_ptr<ChatFileTransfer> files);
    ~ChatPictureRows();

    void registerKinds(ChatCellFactory& factory);

    // The local thumbnail of a row, or null.
    ui::Image localThumbnail(const MessageInfo& row) const;
    // The size line: the body's "filesize=", else the local large picture's
    // size, else "0 KB".
    std::string sizeText(const MessageInfo& row) const;
    // S + P + K + 47, with the date line's and the sender line's rules.
    double height(const MessageInfo& row, const ChatRowMetrics& metrics) const;

  private:
    std::shared_ptr<IMPicCell> build(const MessageInfo& row);
    void tapped(const MessageInfo& row);
    void fetchThumbnail(const MessageInfo& row);
    void showThumbnail(const std::string& messageId, const char* picture);

    ChatCore& core_;
    MySingleton& app_;
    std::shared_ptr<ChatFileTransfer> files_;
    ThumbnailFetches fetches_;  // by message id
    ui::Lifetime lifetime_;  // last: it ends first
};

}  // namespace chatcore
