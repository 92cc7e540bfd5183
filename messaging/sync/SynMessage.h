#pragma once
// History sync: fetches an archive of past messages from the server and
// imports it, so a conversation shows what was said before this phone took
// part. Three entry points (one room, one chat, the whole history) share one
// chain: the request, the download into a working folder, unpacking, and the
// import of each text file, with the business kinds replayed through the
// engine's receivers.
//
// Threads: requests and downloads answer on the main queue; unpacking and
// the import run on the engine's queue, where live reception runs, so an
// archived business message meets its receiver exactly as a live one does
// and the import never interleaves with a stanza being stored. Alerts and
// the waiting view are shown on the main queue.
//
// Every sync has a folder of its own under "Temp-SynMessagePath": two syncs
// at once never empty or read each other's files. Folders of syncs that
// ended are cleared by the next start (folders of running syncs are known
// process-wide, so another sync object never clears them either).

#include <filesystem>
#include <memory>
#include <string>

#include "messaging/sync/HistoryArchive.h"
#include "platform/foundation/Json.h"

namespace messaging {
class XMPPDelegate;
}

namespace messaging::sync {

class SyncServices;
struct BusinessLine;

// Posted with the sync's JID when an import stored its rows (the room
// screen then marks the room's history as loaded).
inline constexpr const char* kIMSynMessageReloadData = "IMSynMessageReloadData";
inline constexpr const char* kIMListTableViewReloadDataNotice = "IMListTableViewReloadDataNotice";

class SynMessage : public std::enable_shared_from_this<SynMessage> {
  public:
    static std::shared_ptr<SynMessage> create(std::shared_ptr<SyncServices> services,
                                              std::weak_ptr<XMPPDelegate> engine);

    void synRoomMessageByJID(const std::string& room);
    void synChatMessageByJID(const std::string& peer);
    void synAllMessage();

    // Stages 2 to 4 for an archive address.
    void downLoadMessageZipByUrl(const std::string& url, const std::string& jid,
                                 const std::string& synType);

    void setArchiveLimits(const ArchiveLimits& limits) { limits_ = limits; }

  private:
    SynMessage(std::shared_ptr<SyncServices> services, std::weak_ptr<XMPPDelegate> engine)
        : services_(std::move(services)), engine_(std::move(engine)) {}

    void onReply(const std::string& jid, const std::string& synType, const foundation::Json& reply,
                 const foundation::Status& error);
    void importArchive(const std::filesystem::path& folder, const std::string& fileName,
                       const std::string& jid, const std::string& synType);
    void replay(XMPPDelegate& engine, const BusinessLine& line);
    // Removes the waiting view and shows the alert, on the main queue.
    void showAlertViewWithMessage(const std::string& message);

    std::filesystem::path beginFolder();
    void endFolder(const std::filesystem::path& folder, bool remove);

    std::shared_ptr<SyncServices> services_;
    std::weak_ptr<XMPPDelegate> engine_;
    ArchiveLimits limits_;
};

}  // namespace messaging::sync
