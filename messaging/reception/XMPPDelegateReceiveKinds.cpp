// The per-kind receivers: one store row per message, the fetch the row
// needs while its conversation is not on screen, and the new-message alert
// when the message counted as unread.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/MySingletonPath.h"
#include "messaging/body/MessageBody.h"
#include "messaging/body/MessageKinds.h"
#include "messaging/reception/AudioDuration.h"
#include "messaging/reception/XMPPDelegateReceive.h"

#include "app/MySingletonPath.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/SafeName.h"
#include "platform/xmpp/Jid.h"
#include "store/messages/IMDBAction.h"

namespace messaging {

namespace {

// Held as std::string so that storeRow's const std::string& parameters bind to them directly,
// without building a new string for each row.
const std::string kPlaceholder(kinds::kPlaceholder);
const std::string kMissingFileUrl(kinds::kMissingFileUrl);

// Copies the view that fieldOf returns, because storeRow takes its columns as std::string and the
// download calls need owned text.
std::string field(const std::string& body, std::string_view key) {
    return std::string(body::fieldOf(body, key));
}

// Spelled out as ASCII ranges so that neither the locale nor a negative char changes the answer.
// Characters such as '%', '?', '#' and ':' are refused, so an id can't bring an escape, a query or
// a fragment into the download address.
bool isFileIdCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-' || c == '~' || c == '=' || c == '+';
}

}  // namespace

// Cuts by length, not by content: "group1/M00/00/01/a.jpg" becomes "/00/01/a.jpg", and an id from
// another group of the same length loses its group as well. Apply it once only: a second call
// would cut ten more characters from a path that is still longer than that.
std::string XMPPDelegateReceive::storedPathOfFileId(std::string_view fileId) {
    return std::string(fileId.size() > kinds::kFileGroupPrefix.size()
                           ? fileId.substr(kinds::kFileGroupPrefix.size())
                           : fileId);
}

// Takes a full id as well as a path already cut by storedPathOfFileId, since it removes the group
// only where it really stands in front. Both "group1/M00/00/01/a.jpg" and "/00/01/a.jpg" end as
// the base address plus "dfs/download/M00/00/01/a.jpg".
std::optional<std::string> XMPPDelegateReceive::downloadURLForFileId(std::string_view base,
                                                                     std::string_view fileId) {
    std::string_view path = fileId;
    if (path.starts_with(kinds::kFileGroupPrefix))
        path.remove_prefix(kinds::kFileGroupPrefix.size());
    // Only one leading slash is dropped. A path that still starts with a slash after this is
    // refused below, as is one with "//" or ".." anywhere in it.
    if (path.starts_with('/'))
        path.remove_prefix(1);
    // Ids are the file server's own; anything else must not shape the address.
    if (path.empty() || base.empty() || path.starts_with('/') ||
        path.find("..") != std::string_view::npos || path.find("//") != std::string_view::npos)
        return std::nullopt;
    // One foreign character refuses the whole id. Dropping or escaping it instead would ask the
    // server for a different file.
    for (char c : path) {
        if (!isFileIdCharacter(c))
            return std::nullopt;
    }
    std::string url(base);
    // The configured base may come with or without its final slash; either way exactly one ends up
    // before "dfs".
    if (!url.ends_with('/'))
        url += '/';
    url += "dfs/download/M00/";
    url.append(path);
    return url;
}

// "/00/01/a.jpg" gives "a.jpg", and a path without a slash is checked whole. A path ending in a
// slash hands an empty name to the check. Callers skip the download when nothing comes back, but
// the row stays stored.
std::optional<std::string> XMPPDelegateReceive::localNameOf(std::string_view path) {
    const auto slash = path.rfind('/');
    auto name =
        foundation::safeFileName(slash == std::string_view::npos ? path : path.substr(slash + 1));
    return name.isOk() ? std::optional(*name) : std::nullopt;
}

std::string XMPPDelegateReceive::measuredRowHeight(const std::string& text,
                                                   const std::string& messageId,
                                                   const std::string& style,
                                                   const std::string& device,
                                                   const std::string& mode) {
    // The height depends on the status line as well as on the text, so the line is built first,
    // from the device and the mode. It is always the line of a peer's message, even when the row
    // is the user's own from another terminal.
    auto& engine = self();
    const double height = engine.services().getAndCacheIMCellHeightForMessage(
        text, messageId, style,
        engine.getDescStringByIMStatus(device, mode, std::string(kinds::kFromPeer)));
    char heightText[64];
    // "%f" writes six decimals, so a height of 44 is stored as "44.000000". Code that reads the
    // column has to parse a decimal number, not an integer.
    std::snprintf(heightText, sizeof heightText, "%f", height);
    return heightText;
}

// The work is handed to the download service, and `done` runs from its success callback. `done`
// may be null, and it is not called when the id is refused or the download fails, so nothing the
// row depends on may rest on it alone.
void XMPPDelegateReceive::fetchFile(const std::string& fileId, const std::string& folder,
                                    const std::string& fileName,
                                    std::function<void(const std::string&)> done) {
    auto& engine = self();
    const auto url =
        downloadURLForFileId(engine.services().connectionSettings().fileServerBase, fileId);
    if (!url)
        return;
    // The path is worked out here because the success callback must hand it to `done`. Give
    // fileName as a relative name: std::filesystem's operator/ drops the folder when the right
    // side is an absolute path.
    const std::string path = (std::filesystem::path(folder) / fileName).string();
    engine.services().download(
        *url, folder, fileName,
        [done = std::move(done), path] {
            if (done)
                done(path);
        },
        [](const foundation::Status&) {
            // The chat screen fetches again when it draws the message.
        });
}

// ---- The skeleton ----

XMPPDelegateReceive::Incoming XMPPDelegateReceive::beginReceiving(
    const Stanza& message, const std::string& mode, const std::string& roomJid,
    const std::string& phoneJid, const std::string& messageId, Rules rules) {
    // The steps build on each other: the direction decides the peer, the peer decides the key, and
    // the key decides which conversation the unread count goes to. Call this once per message and
    // only after the checks that may drop it, since the look value is obtained together with the
    // badge update.
    auto& engine = self();
    Incoming in;
    in.date = engine.parsingXmppStampElement(message);
    in.device = XMPPDelegateMethod::parsingXmppMachineType(message);
    in.active = XMPPDelegateMethod::parsingXmppIsActiveMessage(message);
    // Tested on the sender as passed in, before in.phoneJid may be replaced by the addressee.
    in.direction =
        std::string(engine.isFromMeMobile(phoneJid) ? kinds::kFromSelf : kinds::kFromPeer);
    in.phoneJid = phoneJid;
    // Written on another terminal: the row belongs to the peer's conversation.
    if (mode == kinds::kModeChat && in.direction == kinds::kFromSelf && rules == Rules::kOrdinary)
        in.phoneJid = std::string(xmpp::nodeOf(message.attr("to")));
    // Example: the user's number A writes to B from another terminal. The stanza comes from A, the
    // direction is self, and both phoneJid and key become B, so the row joins the chat with B. In
    // a room phoneJid stays the sender and the key is the room's JID.
    in.key = mode == kinds::kModeChat ? in.phoneJid : roomJid;
    // The read mark counts for ordinary kinds only. A message of a newer kind ignores it, and goes
    // on to the room test and the badge count.
    if (rules == Rules::kOrdinary && checkMessageIsArrived(message)) {
        in.look = "0";
    } else if (mode == kinds::kModeRoom && isQuestionsRoom(roomJid)) {
        // Kept, but a question's room counts its question's messages only.
        in.look = "0";
    } else {
        // The only branch that touches the badges; the two above set "0" and leave them alone. The
        // value is kept as text because it goes into the row as it is, and alertIfUnread later
        // reads it as a number.
        in.look = engine.setBadgeNumAndGetLookValue(in.key, in.date, messageId, in.direction, mode);
    }
    return in;
}

bool XMPPDelegateReceive::isQuestionsRoom(const std::string& roomJid) {
    // Project and business rooms keep their item's id in the row too: only
    // a question room's own messages are told by the question.
    if (!roomJid.starts_with(kQueRoomIDPreStr))
        return false;
    // The prefix test above spares other rooms this query. Without a store, or without a question
    // id for the room, the answer is false and the message is counted like any other room message.
    const auto store = self().store();
    return store && !store->GetOneQueIdInfoByJID(roomJid).value_or("").empty();
}

// The last four columns mean different things per kind: text keeps the device and the row height
// in the two URL columns, a location its coordinates, a voice clip a "YES"/"NO" flag. Change a
// receiver's arguments together with the code that reads rows of that style.
bool XMPPDelegateReceive::storeRow(const Incoming& in, const std::string& mode,
                                   const std::string& roomJid, const std::string& messageId,
                                   const std::string& body, const std::string& status,
                                   std::string_view style, const std::string& bigUrl,
                                   const std::string& smallUrl, const std::string& bigName,
                                   const std::string& smallName) {
    // Held as a local for the whole call, so the store checked for null here is the same one that
    // is written to and asked for its failures.
    const auto store = self().store();
    if (!store) {
        // Gone meanwhile (a sign-out): the server keeps the message.
        self().messageNotStored();
        return false;
    }
    // A row that is not written must not be acknowledged: the server keeps
    // the message and hands it over again once the store writes.
    const std::uint64_t before = XMPPDelegate::storeFailuresOf(*store);
    // The write is an argument, so it has finished before rowKept starts. The failure count was
    // taken in the statement before it; moving that into this call would leave its order against
    // the write open.
    return self().rowKept(
        *store,
        store->receivedIMToDBandMode(mode, roomJid, in.phoneJid, messageId, body, status, in.date,
                                     std::string(style), in.direction, in.look, kPlaceholder,
                                     bigUrl, smallUrl, bigName, smallName),
        before);
}

// Call this only after storeRow has succeeded, so that no alert announces a message without a row.
// The action is localized here, but the text must arrive ready to show, because for a text message
// it is the sender's own words.
void XMPPDelegateReceive::alertIfUnread(const Incoming& in, const std::string& mode,
                                        const char* action, const std::string& text) {
    int look = 0;
    // from_chars leaves look at 0 when the text is empty or does not start with a number, so such
    // a row raises no alert. "0" is silent too, while "1" alerts.
    std::from_chars(in.look.data(), in.look.data() + in.look.size(), look);
    if (look <= 0)
        return;
    auto& engine = self();
    engine.newMessageAlertAction(engine.services().localizedString(action), text, mode, in.key,
                                 in.active, in.date);
}

// ---- The kinds ----

void XMPPDelegateReceive::receiveTextMessage(const Stanza& message, const std::string& mode,
                                             const std::string& roomJid,
                                             const std::string& phoneJid,
                                             const std::string& messageId,
                                             const std::string& body) {
    auto& engine = self();
    // The basic order of a receiver: gather the facts and count, store the row, then alert. The
    // height has to come after the first step because it needs in.device.
    const Incoming in = beginReceiving(message, mode, roomJid, phoneJid, messageId);
    const std::string height =
        measuredRowHeight(body, messageId, std::string(kinds::kText), in.device, mode);
    // The status column gets the placeholder here, since the device goes into the big URL column;
    // the media kinds below put the device into the status column instead.
    if (!storeRow(in, mode, roomJid, messageId, body, kPlaceholder, kinds::kText, in.device, height,
                  kPlaceholder, kPlaceholder))
        return;
    // Only the alert gets the decoded text; the row keeps the body as it was received.
    alertIfUnread(in, mode, "回复", engine.services().decodingUtfCharOf4Bytes(body));
}

void XMPPDelegateReceive::receiveShakeMessage(const Stanza& message, const std::string& mode,
                                              const std::string& roomJid,
                                              const std::string& phoneJid,
                                              const std::string& messageId,
                                              const std::string& body) {
    auto& engine = self();
    const Incoming in = beginReceiving(message, mode, roomJid, phoneJid, messageId);
    if (!storeRow(in, mode, roomJid, messageId, body, kPlaceholder, kinds::kShake, in.device, "",
                  kPlaceholder, kPlaceholder))
        return;
    // Comes after the row is stored, so a message the server has to deliver again does not shake
    // twice. It depends neither on the direction nor on the look value, unlike the alert below.
    engine.shakeDeviceForShakeMsg();
    alertIfUnread(in, mode, "回复", engine.services().localizedString("给你发了一个抖动"));
}

void XMPPDelegateReceive::receivePicMessage(const Stanza& message, const std::string& mode,
                                            const std::string& roomJid, const std::string& phoneJid,
                                            const std::string& messageId, const std::string& body) {
    auto& engine = self();
    const std::string fileId = field(body, "fileid=");
    const std::string smallFileId = field(body, "smallfileid=");
    // Checked before anything is counted: a picture that is not stored must
    // not raise the badges either.
    if (fileId.size() <= 9 || smallFileId.size() <= 9)
        return;
    const Incoming in = beginReceiving(message, mode, roomJid, phoneJid, messageId);
    const std::string smallPath = storedPathOfFileId(smallFileId);
    if (!storeRow(in, mode, roomJid, messageId, body, in.device, kinds::kPicture,
                  storedPathOfFileId(fileId), smallPath, kPlaceholder, kPlaceholder))
        return;
    // in.key is the peer even for the user's own message, so this tests the chat the row really
    // belongs to. An open chat draws the row itself and fetches the picture then.
    if (!engine.isActiveJIDByKey(in.key)) {
        // Only the small picture is fetched ahead. Its local name is the last part of the stored
        // path, so it can be worked out again from the row.
        if (auto name = localNameOf(smallPath))
            fetchFile(smallPath, engine.services().getImageInfoPath(), *name, nullptr);
    }
    alertIfUnread(in, mode, "查看", engine.services().localizedString("[图片消息]"));
}

void XMPPDelegateReceive::receiveVideoMessage(const Stanza& message, const std::string& mode,
                                              const std::string& roomJid,
                                              const std::string& phoneJid,
                                              const std::string& messageId,
                                              const std::string& body) {
    auto& engine = self();
    const std::string fileSize = field(body, "filesize=");
    const std::string fileId = field(body, "fileid=");
    const std::string smallFileId = field(body, "smallfileid=");
    const Incoming in = beginReceiving(message, mode, roomJid, phoneJid, messageId);
    // An absent id is stored as the missing-file marker, never cut. The fetch below therefore
    // tests smallFileId and not smallPath, which is not empty in that case.
    const std::string smallPath =
        smallFileId.empty() ? kMissingFileUrl : storedPathOfFileId(smallFileId);
    // The preview is linked once it has arrived.
    if (!storeRow(in, mode, roomJid, messageId, body, in.device, kinds::kVideo,
                  fileId.empty() ? kMissingFileUrl : storedPathOfFileId(fileId), smallPath,
                  fileSize, ""))
        return;
    if (!smallFileId.empty()) {
        // A name of our own: the time, and the id's digest against two
        // videos of the same second.
        const std::string previewName =
            "previewImage_" + foundation::formatDate(foundation::Date::now(), "yyyyMMddHHmmss") +
            "_" + foundation::md5Hex(messageId).substr(0, 8) + ".jpg";
        // Fetched even while the chat is open, unlike pictures and voice clips: the file name
        // contains the current time, so it can't be derived from the row. Until the callback links
        // it, the row's small name stays empty.
        fetchFile(smallPath, engine.services().getImageInfoPath(), previewName,
                  [weak = engine.weak_from_this(), messageId, previewName](const std::string&) {
                      // The download may outlast the engine or its store, so the callback holds
                      // the engine weakly and checks both before it writes.
                      if (auto e = weak.lock()) {
                          if (auto store = e->store())
                              store->changeSmallPicName(previewName, messageId);
                      }
                  });
    }
    alertIfUnread(in, mode, "收听", engine.services().localizedString("[视频消息]"));
}

void XMPPDelegateReceive::receiveCellMessage(const Stanza& message, const std::string& mode,
                                             const std::string& roomJid,
                                             const std::string& phoneJid,
                                             const std::string& messageId,
                                             const std::string& body) {
    auto& engine = self();
    const std::string fileId = field(body, "fileid=");
    const Incoming in = beginReceiving(message, mode, roomJid, phoneJid, messageId);
    const std::string path = fileId.empty() ? kMissingFileUrl : storedPathOfFileId(fileId);
    // Played at once when it is the user's own clip.
    if (!storeRow(in, mode, roomJid, messageId, body, in.device, kinds::kVoice, path,
                  in.direction == kinds::kFromSelf ? "YES" : "NO", kPlaceholder, kPlaceholder))
        return;
    if (!fileId.empty() && !engine.isActiveJIDByKey(in.key)) {
        if (auto name = localNameOf(path)) {
            // The clip is fetched early to learn its length, which is written into the row's small
            // name in place of the placeholder.
            fetchFile(path, engine.services().getAvInfoPath(), *name,
                      [weak = engine.weak_from_this(), messageId](const std::string& local) {
                          // The file is measured before the engine is locked, so the engine isn't
                          // kept alive during the reading. If no length can be told, the row keeps
                          // its placeholder.
                          const auto length = voiceLengthTextOfFile(local);
                          auto e = weak.lock();
                          if (!length || !e)
                              return;
                          if (auto store = e->store())
                              store->changeSmallPicName(*length, messageId);
                      });
        }
    }
    alertIfUnread(in, mode, "收听", engine.services().localizedString("[语音消息]"));
}

void XMPPDelegateReceive::receiveLocationMessage(const Stanza& message, const std::string& mode,
                                                 const std::string& roomJid,
                                                 const std::string& phoneJid,
                                                 const std::string& messageId,
                                                 const std::string& body) {
    auto& engine = self();
    const Incoming in = beginReceiving(message, mode, roomJid, phoneJid, messageId);
    // A location needs no download: the four fields fill the URL and name columns in the order
    // coor, long, lat, loc, and readers must take them in that order.
    if (!storeRow(in, mode, roomJid, messageId, body, in.device, kinds::kLocation,
                  field(body, "coor="), field(body, "long="), field(body, "lat="),
                  field(body, "loc=")))
        return;
    alertIfUnread(in, mode, "查看", engine.services().localizedString("[我的位置]"));
}

void XMPPDelegateReceive::receiveExpressionMessage(const Stanza& message, const std::string& mode,
                                                   const std::string& roomJid,
                                                   const std::string& phoneJid,
                                                   const std::string& messageId,
                                                   const std::string& body) {
    auto& engine = self();
    const std::string name = field(body, "name=");
    const Incoming in = beginReceiving(message, mode, roomJid, phoneJid, messageId);
    if (!storeRow(in, mode, roomJid, messageId, body, in.device, kinds::kExpression, name, "YES",
                  field(body, "desc="), kPlaceholder))
        return;
    // The checks run from left to right. The name comes from the message, so it must pass the
    // safe-name check before it is used to look for a file or to fetch one. When it fails, the row
    // and the alert remain and only the fetch is skipped.
    if (!engine.isActiveJIDByKey(in.key) && foundation::safeFileName(name).isOk() &&
        !engine.services().isHasInResourceOrSandbox(name))
        engine.services().updateExprfilePassive(messageId, name);
    alertIfUnread(in, mode, "查看", engine.services().localizedString("[动态表情]"));
}

void XMPPDelegateReceive::receiveFileMessage(const Stanza& message, const std::string& mode,
                                             const std::string& roomJid,
                                             const std::string& phoneJid,
                                             const std::string& messageId,
                                             const std::string& body) {
    auto& engine = self();
    const std::string url = field(body, "url=");
    const std::string name = field(body, "name=");
    const Incoming in = beginReceiving(message, mode, roomJid, phoneJid, messageId);
    // The "url=" field holds a file id and is cut like the others; downloadURLForFileId adds the
    // server's address later.
    const std::string path = url.empty() ? kMissingFileUrl : storedPathOfFileId(url);
    if (!storeRow(in, mode, roomJid, messageId, body, in.device, kinds::kFile, path, kPlaceholder,
                  field(body, "size="), kPlaceholder))
        return;
    // One folder and one name per file id (two senders' "report.pdf" never
    // meet); the chat's file row finds it under the same name.
    const auto local = MySingletonPath::documentFileName(path, name);
    // url is tested as well as local, because path holds the missing-file marker when the message
    // named no file.
    if (!url.empty() && local && !engine.isActiveJIDByKey(in.key))
        fetchFile(path, engine.services().getFileInfoPath(), *local, nullptr);
    alertIfUnread(in, mode, "附件", engine.services().localizedString("[附件消息]"));
}

void XMPPDelegateReceive::receiveHighVersionMessage(const Stanza& message, const std::string& mode,
                                                    const std::string& roomJid,
                                                    const std::string& phoneJid,
                                                    const std::string& messageId,
                                                    const std::string& body, const std::string&) {
    auto& engine = self();
    // With this rule the row keeps the sender as its peer even when the user wrote the message on
    // another terminal, so in a chat the key is the sender's number too.
    const Incoming in =
        beginReceiving(message, mode, roomJid, phoneJid, messageId, Rules::kNewerKind);
    if (!storeRow(in, mode, roomJid, messageId, body, in.device, kinds::kNewerKind, kPlaceholder,
                  kPlaceholder, kPlaceholder, kPlaceholder))
        return;
    alertIfUnread(in, mode, "浏览",
                  engine.services().localizedString("您当前使用的客户端版本过低，无法显示此信息."));
}

}  // namespace messaging
