#include "messaging/questions/QuestionMessages.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "messaging/body/Authority.h"
#include "messaging/body/MessageBody.h"
#include "messaging/body/MessageKinds.h"
#include "messaging/reception/AudioDuration.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/SafeName.h"
#include "platform/xmpp/Jid.h"
#include "store/messages/IMDBAction.h"
#include "store/messages/QuestionNotices.h"

namespace messaging::questions {

namespace {

const std::string kPlaceholder(kinds::kPlaceholder);
const std::string kMissingFileUrl(kinds::kMissingFileUrl);
const std::string kQuestionStyle(kinds::kQuestion);
constexpr std::string_view kNoticeSubtype = "51";

std::string field(std::string_view body, std::string_view key) {
    return std::string(body::fieldOf(body, key));
}

std::string dictText(const foundation::Json& dict, const char* key) {
    if (!dict.is_object())
        return {};
    const auto it = dict.find(key);
    return it != dict.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Hidden states: nothing of such a message is kept.
bool isHiddenState(std::string_view state) {
    return state == "0" || state == "91" || state == "92" || state == "93";
}

}  // namespace

struct QuestionMessages::Incoming {
    std::string date;
    std::string device;
    std::string active;
    std::string fromSide;
    std::string peer;
    std::string bizid;
    // The question's conversation: the room, or the peer of a chat.
    std::string conversation;
    std::string look = "0";

    std::string openKey() const { return conversation + bizid; }
};

// ---- The dictionary and the ids ----

foundation::Json QuestionMessages::questionDictionary(std::string_view body,
                                                      const std::string& qcname,
                                                      const std::string& state) {
    Json dict = Json::object();
    dict["type"] = std::string(kinds::kQuestion);
    for (const char* key :
         {"subtype", "bizid", "qno", "sid", "sname", "stype", "operator", "optime"})
        dict[key] = field(body, std::string(key) + "=");
    dict["qcname"] = qcname;
    dict["state"] = state;
    dict["TDmessageBG"] = field(body, "chiefexpert=");
    dict["TDscene"] = field(body, "message=");
    dict["TDloction"] = std::string(kLocationFiller);
    dict["TDtest1"] = std::string(kQuestionFiller);
    dict["TDtest2"] = std::string(kQuestionFiller);
    return dict;
}

std::string QuestionMessages::storedFileId(std::string_view fileId) {
    if (fileId.empty() || fileId == kinds::kPlaceholder)
        return kMissingFileUrl;
    return XMPPDelegateReceive::storedPathOfFileId(fileId);
}

// ---- The 1001 receiver ----

void QuestionMessages::receiveTDExpand1001Message(const Stanza& message, const std::string& mode,
                                                  const std::string& roomJid,
                                                  const std::string& phoneJid,
                                                  const std::string& messageId,
                                                  const std::string& body) {
    auto engine = engine_.lock();
    if (!engine)
        return;
    // Replays hand bodies over without the live routing: only question
    // bodies, each naming its question, get this far.
    if (body::formOf(body) != body::BodyForm::kExtension ||
        body::fieldOf(body, "type=") != kinds::kQuestion)
        return;
    const std::string subtype = field(body, "subtype=");
    const std::string bizid = field(body, "bizid=");
    std::string state = field(body, "state=");
    if (bizid.empty())
        return;
    // A question's number, state, handler and the rest of its conversation
    // row are the operator's to say, by its system account's nick in the
    // question's room (which no member may take). Anyone else's message is
    // a message of the question and nothing more, whatever fields it carries.
    if (!authority::maySetQuestion(mode, phoneJid)) {
        receiveSpokenMessage(*engine, message, mode, roomJid, phoneJid, messageId, body);
        return;
    }
    if (subtype == kNoticeSubtype && body::fieldOf(body, "message=").empty())
        return;
    const std::string qcname = state == "1" ? std::string(kQuestionFiller) : field(body, "qcname=");
    // The conversation of a chat question is the peer's; "XMPP_MODE_IS_CHAT"
    // names no conversation row.
    const std::string conversation = mode == kinds::kModeChat ? phoneJid : roomJid;
    if (isHiddenState(state) && !isReopenNotice(*engine, message, mode, roomJid, phoneJid, body))
        return;
    if (subtype == kNoticeSubtype) {
        if (const auto store = engine->store())
            store->TDUpdateHandleStatusForQuestions(bizid, state, conversation);
        // A closing notice updates the conversation only.
        if (state == "100")
            state.clear();
    }
    const Json dict = questionDictionary(body, qcname, state);
    dispatch(message, mode, roomJid, phoneJid, messageId, body, dict);
}

void QuestionMessages::receiveSpokenMessage(XMPPDelegate& engine, const Stanza& message,
                                            const std::string& mode, const std::string& roomJid,
                                            const std::string& phoneJid,
                                            const std::string& messageId,
                                            const std::string& body) {
    // Only the operator gives notice; a hidden message stays hidden whoever
    // says it (it changes nothing either way).
    if (body::fieldOf(body, "subtype=") == kNoticeSubtype ||
        isHiddenState(body::fieldOf(body, "state=")))
        return;
    // The question's conversation: the room, or the chat's peer (the person
    // the user wrote to, for the user's own words from another terminal).
    std::string jid = roomJid;
    if (mode == kinds::kModeChat) {
        jid = phoneJid;
        const std::string to(xmpp::nodeOf(message.attr("to")));
        if (engine.isFromMeMobile(phoneJid) && !to.empty())
            jid = to;
    }
    const auto db = engine.store();
    const auto said = db ? ::store::TDQuestionConversationFields(*db, jid, field(body, "bizid="))
                         : std::nullopt;
    // A question the room does not hold is nobody's to start: a member's
    // message would make a question conversation of its own. It may only be
    // early (said while the operator was adding this user, before the
    // question's notice): set aside, not seen, so the room's history brings
    // it again once the question is known.
    if (!said && mode == kinds::kModeRoom) {
        engine.messageSetAside();
        return;
    }
    // The question's fields stay what the operator said last.
    Json dict = questionDictionary(body, "", "");
    for (const char* key : {"qno", "qcname", "state", "sid", "sname", "stype", "operator",
                            "optime", "TDmessageBG", "TDscene"})
        dict[key] = said ? dictText(*said, key) : std::string();
    dispatch(message, mode, roomJid, phoneJid, messageId, body, dict);
}

void QuestionMessages::dispatch(const Stanza& message, const std::string& mode,
                                const std::string& roomJid, const std::string& phoneJid,
                                const std::string& messageId, const std::string& body,
                                const Json& dict) {
    const std::string subtype = dictText(dict, "subtype");
    if (subtype == "1") {
        TDReceiveTextMessage(message, mode, roomJid, phoneJid, messageId, body, dict);
    } else if (subtype == "2") {
        TDReceiveEmojiMessage(message, mode, roomJid, phoneJid, messageId, body, dict);
    } else if (subtype == "3") {
        TDReceivePictureMessage(message, mode, roomJid, phoneJid, messageId, body, dict);
    } else if (subtype == "4") {
        TDReceiveVoiceMessage(message, mode, roomJid, phoneJid, messageId, body, dict);
    } else if (subtype == "5") {
        TDReceiveVideoMessage(message, mode, roomJid, phoneJid, messageId, body, dict);
    } else if (subtype == "6") {
        TDReceiveLocationMessage(message, mode, roomJid, phoneJid, messageId, body, dict);
    } else if (subtype == "7") {
        TDReceiveShakeMessage(message, mode, roomJid, phoneJid, messageId, body, dict);
    } else if (subtype == "8") {
        TDReceiveFileMessage(message, mode, roomJid, phoneJid, messageId, body, dict);
    } else if (subtype == kNoticeSubtype) {
        TDReceiveTextMessage(message, mode, roomJid, authority::questionSpeaker(mode, phoneJid, body),
                             messageId, body, dict);
    }
}

bool QuestionMessages::isReopenNotice(XMPPDelegate& engine, const Stanza& message,
                                      const std::string& mode, const std::string& roomJid,
                                      const std::string& phoneJid, std::string_view body) {
    // The server opens a question again with the state of a new question. The
    // submission's notice is the question's first one and stays hidden; a
    // later notice in that state is the opening again, which the chat and the
    // lists must show.
    if (body::fieldOf(body, "subtype=") != kNoticeSubtype || body::fieldOf(body, "state=") != "0")
        return false;
    const auto db = engine.store();
    if (!db)
        return false;
    std::string jid = roomJid;
    if (mode == kinds::kModeChat)
        jid = authority::questionSpeaker(mode, phoneJid, body);
    const auto newest = ::store::TDNewestQuestionNotice(*db, jid, mode, field(body, "bizid="));
    // Only a question that moved on opens again: after the submission's own
    // notice (the app's first one, or the server's) it is the submission.
    if (!newest || newest->state == "0" || newest->state == kSubmittedNoticeState)
        return false;
    // A room's history and the offline store hand the submission's notice
    // over again, stamped with its first sending, after the question has moved
    // on: only a stamped notice newer than every stored one opens it again.
    // A notice without a stamp is live, so it is the newest.
    if (!engine.isDelayedMessage(message))
        return true;
    return engine.parsingXmppStampElement(message) > newest->date;
}

// ---- The steps every kind shares ----

QuestionMessages::Incoming QuestionMessages::begin(XMPPDelegate& engine, const Stanza& message,
                                                   const std::string& mode,
                                                   const std::string& roomJid,
                                                   const std::string& phoneJid,
                                                   const Json& messageDict, Kind kind) {
    Incoming in;
    in.date = engine.parsingXmppStampElement(message);
    in.device = XMPPDelegateMethod::parsingXmppMachineType(message);
    in.active = XMPPDelegateMethod::parsingXmppIsActiveMessage(message);
    in.bizid = dictText(messageDict, "bizid");
    in.peer = phoneJid;
    if (kind == Kind::kNotice) {
        in.fromSide = std::string(kinds::kFromBusinessNotice);
    } else {
        in.fromSide =
            std::string(engine.isFromMeMobile(phoneJid) ? kinds::kFromSelf : kinds::kFromPeer);
        // Written on another terminal: the row belongs to the person it went to.
        const std::string to(xmpp::nodeOf(message.attr("to")));
        if (in.fromSide == kinds::kFromSelf && !to.empty() &&
            (mode == kinds::kModeChat || kind == Kind::kText))
            in.peer = to;
    }
    in.conversation = mode == kinds::kModeChat ? in.peer : roomJid;
    return in;
}

void QuestionMessages::countUnread(XMPPDelegate& engine, const Stanza& message, Incoming& in) {
    in.look =
        XMPPDelegateReceive::checkMessageIsArrived(message)
            ? "0"
            : engine.setTDBadgeNumAndGetLookValue(in.conversation, in.date, in.bizid, in.fromSide);
}

void QuestionMessages::store(XMPPDelegate& engine, const Incoming& in, const std::string& mode,
                             const std::string& roomJid, const std::string& messageId,
                             const std::string& text, const std::string& status,
                             const std::string& bigUrl, const std::string& smallUrl,
                             const std::string& bigName, const std::string& smallName,
                             const Json& messageDict) {
    // A row that is not written is held back from every acknowledgement
    // (the caller sees the engine's failure count move).
    if (const auto store = engine.store()) {
        const std::uint64_t before = XMPPDelegate::storeFailuresOf(*store);
        engine.rowKept(
            *store,
            store->TDReceivedIMToDBandMode(mode, roomJid, in.peer, messageId, text, status, in.date,
                                           kQuestionStyle, in.fromSide, in.look, kPlaceholder,
                                           bigUrl, smallUrl, bigName, smallName, messageDict),
            before);
    }
}

void QuestionMessages::alert(XMPPDelegate& engine, const Incoming& in, const std::string& mode,
                             const std::string& action, const std::string& text) {
    int look = 0;
    std::from_chars(in.look.data(), in.look.data() + in.look.size(), look);
    if (look <= 0)
        return;
    // Keyed by the conversation, so its own tone and notification settings apply.
    engine.newMessageAlertAction(engine.services().localizedString(action), text, mode,
                                 in.conversation, in.active, in.date);
}

std::string QuestionMessages::rowHeight(XMPPDelegate& engine, const Incoming& in,
                                        const std::string& mode, const std::string& text,
                                        const std::string& messageId) {
    return engine.measuredRowHeight(text, messageId, kQuestionStyle, in.device, mode);
}

// ---- The kinds ----

void QuestionMessages::TDReceiveTextMessage(const Stanza& message, const std::string& mode,
                                            const std::string& roomJid, const std::string& phoneJid,
                                            const std::string& messageId, const std::string& body,
                                            const Json& messageDict) {
    auto engine = engine_.lock();
    if (!engine)
        return;
    const std::string subtype = dictText(messageDict, "subtype");
    const std::string state = dictText(messageDict, "state");
    const bool notice = subtype == kNoticeSubtype;
    Incoming in = begin(*engine, message, mode, roomJid, phoneJid, messageDict,
                        notice ? Kind::kNotice : Kind::kText);
    const auto db = engine->store();

    const std::string chiefExpert = field(body, "chiefexpert=");
    if (notice && !chiefExpert.empty() && db)
        db->TDSetFirstExpertByRoomJID(in.conversation, chiefExpert);
    if (state == "3" || state == "5") {
        // The question is answered or closed: nothing of it stays unread.
        engine->clearTDBadgeNumAndUnLookValue(in.conversation, in.bizid,
                                              std::string(kinds::kModeRoom));
        in.look = "0";
    } else {
        countUnread(*engine, message, in);
    }

    const std::string text = notice ? field(body, "message=") : field(body, "text=");
    store(*engine, in, mode, roomJid, messageId, text, kPlaceholder, in.device,
          rowHeight(*engine, in, mode, text, messageId), kPlaceholder, kPlaceholder, messageDict);
    if (notice && !state.empty() && state != "4" && db)
        db->TDUpdateHandleStatusForQuestions(in.bizid, state, in.peer);
    alert(*engine, in, mode, "查看", text);
}

void QuestionMessages::TDReceiveEmojiMessage(const Stanza& message, const std::string& mode,
                                             const std::string& roomJid,
                                             const std::string& phoneJid,
                                             const std::string& messageId, const std::string& body,
                                             const Json& messageDict) {
    auto engine = engine_.lock();
    if (!engine)
        return;
    Incoming in = begin(*engine, message, mode, roomJid, phoneJid, messageDict, Kind::kOrdinary);
    countUnread(*engine, message, in);
    const std::string name = field(body, "name=");
    store(*engine, in, mode, roomJid, messageId, body, in.device, name, "YES", field(body, "desc="),
          kPlaceholder, messageDict);
    if (!engine->isActiveJIDByKey(in.openKey()) && foundation::safeFileName(name).isOk() &&
        !engine->services().isHasInResourceOrSandbox(name))
        engine->services().updateExprfilePassive(messageId, name);
    alert(*engine, in, mode, "查看", engine->services().localizedString("[动态表情]"));
}

void QuestionMessages::TDReceivePictureMessage(const Stanza& message, const std::string& mode,
                                               const std::string& roomJid,
                                               const std::string& phoneJid,
                                               const std::string& messageId,
                                               const std::string& body, const Json& messageDict) {
    auto engine = engine_.lock();
    if (!engine)
        return;
    const std::string fileId = field(body, "fileid=");
    const std::string smallFileId = field(body, "smallfileid=");
    // Checked before anything is counted: a picture that is not stored must
    // not raise the badges either.
    if (fileId.size() <= 9 || smallFileId.size() <= 9)
        return;
    Incoming in = begin(*engine, message, mode, roomJid, phoneJid, messageDict, Kind::kOrdinary);
    countUnread(*engine, message, in);
    const std::string smallPath = XMPPDelegateReceive::storedPathOfFileId(smallFileId);
    store(*engine, in, mode, roomJid, messageId, body, in.device,
          XMPPDelegateReceive::storedPathOfFileId(fileId), smallPath, kPlaceholder, kPlaceholder,
          messageDict);
    if (!engine->isActiveJIDByKey(in.openKey())) {
        if (auto name = XMPPDelegateReceive::localNameOf(smallPath))
            engine->fetchFile(smallPath, engine->services().getImageInfoPath(), *name, nullptr);
    }
    alert(*engine, in, mode, "查看", engine->services().localizedString("[图片消息]"));
}

void QuestionMessages::TDReceiveVoiceMessage(const Stanza& message, const std::string& mode,
                                             const std::string& roomJid,
                                             const std::string& phoneJid,
                                             const std::string& messageId, const std::string& body,
                                             const Json& messageDict) {
    auto engine = engine_.lock();
    if (!engine)
        return;
    Incoming in = begin(*engine, message, mode, roomJid, phoneJid, messageDict, Kind::kOrdinary);
    countUnread(*engine, message, in);
    const std::string path = storedFileId(field(body, "fileid="));
    store(*engine, in, mode, roomJid, messageId, body, in.device, path,
          in.fromSide == kinds::kFromSelf ? "YES" : "NO", kPlaceholder, kPlaceholder, messageDict);
    if (path != kMissingFileUrl && !engine->isActiveJIDByKey(in.openKey())) {
        if (auto name = XMPPDelegateReceive::localNameOf(path)) {
            engine->fetchFile(path, engine->services().getAvInfoPath(), *name,
                              [weak = engine->weak_from_this(), messageId,
                               bizid = in.bizid](const std::string& local) {
                                  const auto length = voiceLengthTextOfFile(local);
                                  auto e = weak.lock();
                                  if (!length || !e)
                                      return;
                                  if (auto store = e->store())
                                      store->TDChangeSmallPicName(*length, messageId, bizid);
                              });
        }
    }
    alert(*engine, in, mode, "收听", engine->services().localizedString("[语音消息]"));
}

void QuestionMessages::TDReceiveVideoMessage(const Stanza& message, const std::string& mode,
                                             const std::string& roomJid,
                                             const std::string& phoneJid,
                                             const std::string& messageId, const std::string& body,
                                             const Json& messageDict) {
    auto engine = engine_.lock();
    if (!engine)
        return;
    Incoming in = begin(*engine, message, mode, roomJid, phoneJid, messageDict, Kind::kOrdinary);
    countUnread(*engine, message, in);
    const std::string smallFileId = field(body, "smallfileid=");
    const std::string smallPath = storedFileId(smallFileId);
    // The preview is linked once it has arrived.
    store(*engine, in, mode, roomJid, messageId, body, in.device,
          storedFileId(field(body, "fileid=")), smallPath, field(body, "filesize="), "",
          messageDict);
    if (smallPath != kMissingFileUrl) {
        // A name of our own: the time, and the id's digest against two
        // videos of the same second.
        const std::string previewName =
            "previewImage_" + foundation::formatDate(foundation::Date::now(), "yyyyMMddHHmmss") +
            "_" + foundation::md5Hex(messageId).substr(0, 8) + ".jpg";
        engine->fetchFile(smallPath, engine->services().getImageInfoPath(), previewName,
                          [weak = engine->weak_from_this(), messageId, previewName,
                           bizid = in.bizid](const std::string&) {
                              if (auto e = weak.lock()) {
                                  if (auto store = e->store())
                                      store->TDChangeSmallPicName(previewName, messageId, bizid);
                              }
                          });
    }
    alert(*engine, in, mode, "播放", engine->services().localizedString("[视频消息]"));
}

void QuestionMessages::TDReceiveLocationMessage(const Stanza& message, const std::string& mode,
                                                const std::string& roomJid,
                                                const std::string& phoneJid,
                                                const std::string& messageId,
                                                const std::string& body, const Json& messageDict) {
    auto engine = engine_.lock();
    if (!engine)
        return;
    Incoming in = begin(*engine, message, mode, roomJid, phoneJid, messageDict, Kind::kOrdinary);
    countUnread(*engine, message, in);
    store(*engine, in, mode, roomJid, messageId, body, in.device, field(body, "coor="),
          field(body, "long="), field(body, "lat="), field(body, "loc="), messageDict);
    alert(*engine, in, mode, "查看", engine->services().localizedString("[我的位置]"));
}

void QuestionMessages::TDReceiveShakeMessage(const Stanza& message, const std::string& mode,
                                             const std::string& roomJid,
                                             const std::string& phoneJid,
                                             const std::string& messageId, const std::string&,
                                             const Json& messageDict) {
    auto engine = engine_.lock();
    if (!engine)
        return;
    Incoming in = begin(*engine, message, mode, roomJid, phoneJid, messageDict, Kind::kOrdinary);
    countUnread(*engine, message, in);
    const std::string text = "窗口抖动";
    store(*engine, in, mode, roomJid, messageId, text, kPlaceholder, in.device,
          rowHeight(*engine, in, mode, text, messageId), kPlaceholder, kPlaceholder, messageDict);
    alert(*engine, in, mode, "回复", "给你发了一个抖动");
}

void QuestionMessages::TDReceiveFileMessage(const Stanza& message, const std::string& mode,
                                            const std::string& roomJid, const std::string& phoneJid,
                                            const std::string& messageId, const std::string& body,
                                            const Json& messageDict) {
    auto engine = engine_.lock();
    if (!engine)
        return;
    Incoming in = begin(*engine, message, mode, roomJid, phoneJid, messageDict, Kind::kOrdinary);
    countUnread(*engine, message, in);
    const std::string path = storedFileId(field(body, "url="));
    const std::string name = field(body, "name=");
    store(*engine, in, mode, roomJid, messageId, body, in.device, path, kPlaceholder,
          field(body, "size="), kPlaceholder, messageDict);
    // The document keeps the name the body gives, once it is a plain file name.
    if (path != kMissingFileUrl && !engine->isActiveJIDByKey(in.openKey()) &&
        foundation::safeFileName(name).isOk())
        engine->fetchFile(path, engine->services().getFileInfoPath(), name, nullptr);
    alert(*engine, in, mode, "附件", engine->services().localizedString("[附件消息]"));
}

}  // namespace messaging::questions
