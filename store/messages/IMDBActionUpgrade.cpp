// The upgrade chain: brings a database file written under an earlier layout
// forward step by step, and sets the account defaults later versions expect.
//
// Each file keeps its own mark (the SQLite user_version; new files start at
// the current one), so the file of every user who signs in on this phone is
// upgraded, not only the first. The account defaults belong to the
// installation and keep their mark under "IM_DB_Current_Version". The file
// steps can run again without harm: a file whose real level is unknown (made
// before the per-file mark) is taken from the start.

#include <cstdio>

#include "app/MySingletonPath.h"
#include "app/MySingletonString.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"
#include "store/messages/IMDBAction.h"
#include "store/messages/IMDBActionInternal.h"

using imdb::startsWith;

namespace {

constexpr std::string_view kFileUrlError = "file_url_error_20130620";
constexpr std::string_view kBadMessageText = "消息格式错误,无法正常显示该消息!";
constexpr std::string_view kBadWebPageText = "webhtml_Base64_error";

std::string heightText(double height) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", height);
    return text;
}

std::vector<std::string> withoutRepeats(const std::vector<std::string>& items) {
    std::vector<std::string> unique;
    for (const std::string& item : items) {
        if (std::find(unique.begin(), unique.end(), item) == unique.end())
            unique.push_back(item);
    }
    return unique;
}

// The id (for "chat" and "gs") or room (for "room") a list-row record is keyed by.
std::string listRowJid(const MessageInfo& row) {
    return (row.mMode == "room" ? row.mRoomJID : row.mPhoneJID).value_or("");
}

}  // namespace

int IMDBAction::IMDBUpdate() {
    foundation::UserDefaults& defaults = services_->userDefaults();
    const std::string installed = defaults.string(kIMDBCurrentVersionKey);
    if (installed != std::to_string(kIMDBCurrentVersion)) {
        for (auto i = std::max<std::int64_t>(imdb::intValue(installed), 0); i < kIMDBCurrentVersion;
             ++i) {
            upgradeDefaultsStep(static_cast<int>(i));
            defaults.set(kIMDBCurrentVersionKey, std::to_string(i + 1));
            defaults.synchronize();
        }
    }
    // A file opened at the current mark needs no step, and is not asked
    // again: its check may still be reading it.
    const int from =
        openedVersion_ >= kIMDBCurrentVersion ? openedVersion_ : currentSchemaVersion();
    for (int i = std::max(from, 0); i < kIMDBCurrentVersion; ++i) {
        if (upgradeFileStep(i) != 0)
            break;
        setSchemaVersion(i + 1);
    }
    return 0;
}

void IMDBAction::upgradeDefaultsStep(int step) {
    foundation::UserDefaults& defaults = services_->userDefaults();
    switch (step) {
        case 1:
            if (!services_->getUserCountryCode())
                services_->setUserCountryCode("0086");
            services_->downLoadExprfileFrist();
            break;
        case 3:
            defaults.set("User_Account_Array", Json::array());
            if (!defaults.contains("Is_Server_Password"))
                defaults.set("Is_Server_Password", "NO");
            break;
        case 5:
            defaults.set("User_EC_Info", {{"EC_Name", ""},
                                          {"EC_Email", ""},
                                          {"EC_Sort", ""},
                                          {"EC_Sort2", ""},
                                          {"EC_Area", ""},
                                          {"EC_Pwd", ""},
                                          {"EC_Pwd2", ""}});
            defaults.set("Is_Account_First_Used", "YES");
            break;
        case 9:
            defaults.set("CloudSync_Switch", "CloudSync_Yes");
            break;
        default:
            break;
    }
}

int IMDBAction::upgradeFileStep(int step) {
    switch (step) {
        case 0:
            if (int r = V0UpdateToV1Step1())
                return r;
            return V0UpdateToV1Step2();
        case 1:
            return V1UpdateToV2Step2();
        case 2:
            if (int r = V2UpdateToV3Step1())
                return r;
            return updateListInfoStyle("11");
        case 4:
            return V4UpdateToV5Step1();
        case 6:
            if (int r = V6UpdateToV7Step1())
                return r;
            return updateListInfoStyle("14");
        case 7:
            if (int r = V7UpdateToV8Step1())
                return r;
            return updateListInfoStyle("15");
        case 8:
            if (int r = V8UpdateToV9Step1())
                return r;
            if (int r = V8UpdateToV9Step2())
                return r;
            return updateListInfoStyleAuto();
        default:
            return 0;
    }
}

// Settings rows for the user's rooms and the one-to-one chats, for files made
// before the settings table. Only conversations without a row get one, so
// running it again changes nothing.
int IMDBAction::V0UpdateToV1Step1() {
    const std::string kovara(kPlaceholderText);
    for (const std::string& room : withoutRepeats(getAllRoomJid(services_->userMobile()))) {
        if (isHaveJIDInTable4(room))
            continue;
        if (int r = insertTable4NewMode("room", room, "yes", "yes", "yes", "no", "Update", kovara,
                                        kovara))
            return r;
    }
    for (const std::string& chat : withoutRepeats(getallChatJidForTable1())) {
        if (isHaveJIDInTable4(chat))
            continue;
        if (int r = insertTable4NewMode("chat", chat, "no", "yes", "yes", "no", "Update", kovara,
                                        kovara))
            return r;
    }
    return 0;
}

// The ids of each of the user's rooms' newest messages, for files made before
// the room-id table; ids already recorded are not recorded again.
int IMDBAction::V0UpdateToV1Step2() {
    for (const std::string& room : withoutRepeats(getAllRoomJid(services_->userMobile()))) {
        Json fresh = Json::array();
        for (const Json& record : getAllMessageIDByRoomJid(room)) {
            const auto id = imdb::dictText(record, "kMegID");
            if (!id || !isHaveIDInTable5(*id))
                fresh.push_back(record);
        }
        if (int r = insertAllIDByarray(fresh))
            return r;
    }
    return 0;
}

int IMDBAction::V1UpdateToV2Step2() {
    const std::string kovara(kPlaceholderText);
    for (const std::string& room : withoutRepeats(getAllRoomJid(services_->userMobile()))) {
        const int r = isHaveJIDInTable4(room)
                          ? setAttSaveByJid(room, "yes")
                          : insertTable4NewMode("room", room, "yes", "yes", "yes", "no",
                                                "IMDB_Update", kovara, kovara);
        if (r)
            return r;
    }
    return 0;
}

// Style-10 file messages become style 11 with their file id.
int IMDBAction::V2UpdateToV3Step1() {
    for (const MessageInfo& message : getAllMessageWithStyle10InTable2()) {
        const std::string body = message.mMessage.value_or("");
        if (!startsWith(body, kExtendMsgMarker) ||
            services_->getStringFromBody(body, "type=") != "8")
            continue;
        const std::string url = services_->getStringFromBody(body, "url=");
        // The id follows a 10-character address prefix; a shorter value holds none.
        const std::string fileId = url.size() > 10 && url != kPlaceholderText
                                       ? url.substr(10)
                                       : std::string(kFileUrlError);
        if (int r = updateMessageByID(message.mMessageID, "11", fileId))
            return r;
    }
    return 0;
}

// Circle notices of the system account "901": style-10 notices are stored
// again as style "12" with their text; other old messages of that chat go.
// Style-12 messages are this step's own output and stay when it runs again.
int IMDBAction::V4UpdateToV5Step1() {
    const std::string kovara(kPlaceholderText);
    for (const MessageInfo& message : getAllInfoByMode("chat", "901")) {
        const std::string id = message.mMessageID.value_or("");
        if (message.mStyle == "12")
            continue;
        if (message.mStyle != "10") {
            deleteMessage(id);
            services_->deleteMessageFiles(message);
            continue;
        }
        const std::string body = message.mMessage.value_or("");
        auto field = [&](const char* key) { return services_->getStringFromBody(body, key); };
        const std::string subtype = field("subtype=");
        std::string text;
        std::array<std::string, 4> files = {kovara, kovara, kovara, kovara};
        if (subtype == "1") {
            text = services_->getNameByMobile(field("joiner=")) + " 申请加入圈子.";
            files = {field("joinReason="), field("groupId="), field("joiner="), kovara};
        } else if (subtype == "2") {
            text = services_->getNameByMobile(field("adminId=")) + " 同意了你加入圈子的请求.";
            files = {kovara, field("groupId="), field("adminId="), field("groupName=")};
        } else if (subtype == "3") {
            text = services_->getNameByMobile(field("adminId=")) + " 拒绝了你加入圈子的请求.";
            files = {field("rejectReason="), field("groupId="), field("adminId="),
                     field("groupName=")};
        }
        // A notice that cannot be stored again keeps its old row.
        const int stored = receivedIMToDBandMode(
            "chat", std::string(kRoomJidOfChat), "901", foundation::newUuidString(),
            body + "|||imListSubtitle=" + text, "2", message.mDate, "12", "1", "0", kovara,
            files[0], files[1], files[2], files[3]);
        if (stored == 0)
            deleteMessage(id);
    }
    return 0;
}

// Style-10 HTML pages become style 14 with the page and its row height.
int IMDBAction::V6UpdateToV7Step1() {
    for (const MessageInfo& message : getAllMessageWithStyle10InTable2()) {
        const std::string body = message.mMessage.value_or("");
        if (!startsWith(body, kExtendMsgMarker) ||
            services_->getStringFromBody(body, "type=") != "14")
            continue;
        const std::string id = message.mMessageID.value_or("");
        const std::string page = services_->getStringWithBase64Decoded(
            services_->getStringFromBody(body, "html="), std::string(kBadMessageText));
        const std::string desc = services_->getDescStringByIMStatus(
            message.mMessageStatus.value_or(""), message.mMode.value_or(""), "2");
        const double height = services_->getAndCacheIMCellHeightForMessage(page, id, "14", desc);
        if (int r = updateMessageByID(id, "14", page, heightText(height)))
            return r;
    }
    return 0;
}

// Style-10 HTML pages with a web version become style 15.
int IMDBAction::V7UpdateToV8Step1() {
    for (const MessageInfo& message : getAllMessageWithStyle10InTable2()) {
        const std::string body = message.mMessage.value_or("");
        if (!startsWith(body, kExtendMsgMarker) ||
            services_->getStringFromBody(body, "type=") != "16")
            continue;
        const std::string id = message.mMessageID.value_or("");
        const std::string enterCode = services_->getStringFromBody(body, "entercode=");
        const std::string mobilePage = services_->getStringWithBase64Decoded(
            services_->getStringFromBody(body, "mobilehtml="), std::string(kBadMessageText));
        const std::string webPage = services_->getStringWithBase64Decoded(
            services_->getStringFromBody(body, "webhtml="), std::string(kBadWebPageText));
        const std::string desc = services_->getDescStringByIMStatus(
            message.mMessageStatus.value_or(""), message.mMode.value_or(""), "2");
        const double height =
            services_->getAndCacheIMCellHeightForMessage(mobilePage, id, "14", desc);
        if (int r = updateMessageByID(id, "15", mobilePage, heightText(height), enterCode, webPage))
            return r;
    }
    return 0;
}

// Style-10 public-account cards become style 19.
int IMDBAction::V8UpdateToV9Step1() {
    const std::string kovara(kPlaceholderText);
    for (const MessageInfo& message : getAllMessageWithStyle10InTable2()) {
        const std::string body = message.mMessage.value_or("");
        if (!startsWith(body, kExtendMsgMarker))
            continue;
        auto fields = services_->parseExtenedMessage(body);
        if (fields["type"] != "19")
            continue;
        if (int r = updateMessageByID(message.mMessageID, "19", fields["pubaccount_id"],
                                      fields["pubaccount_name"], kovara, kovara))
            return r;
    }
    return 0;
}

// Style-10 news shares become style 20 with their row height.
int IMDBAction::V8UpdateToV9Step2() {
    const std::string kovara(kPlaceholderText);
    for (const MessageInfo& message : getAllMessageWithStyle10InTable2()) {
        const std::string body = message.mMessage.value_or("");
        if (!startsWith(body, kExtendMsgMarker))
            continue;
        auto fields = services_->parseExtenedMessage(body);
        if (fields["type"] != "20")
            continue;
        const std::string id = message.mMessageID.value_or("");
        const double height =
            services_->getAndCacheIMCellHeightForMessage(fields["title"], id, "20", "");
        if (int r = updateMessageByID(id, "20", heightText(height), kovara, kovara, kovara))
            return r;
    }
    return 0;
}

// Style-10 conversation rows take the subtitle and style of their newest
// message once it has the target style; a row without messages becomes an
// empty text row.
int IMDBAction::updateListInfoStyle(const std::string& targetStyle) {
    for (const MessageInfo& row : getAllMessageWithStyle10InTable1()) {
        if (row.mMode != "chat" && row.mMode != "room" && row.mMode != "gs")
            continue;
        const std::string jid = listRowJid(row);
        const auto newest = getTopMessagePhoneId(jid, *row.mMode);
        int r = 0;
        if (!newest) {
            r = updateMessageListMessage("", "1", jid);
        } else if (newest->mStyle == targetStyle) {
            if (targetStyle == "11")
                r = updateMessageListMessage(std::string(kPlaceholderText), "11", jid);
            else if (targetStyle == "14" || targetStyle == "15")
                r = updateMessageListMessage(newest->mBigImageOrRecordURL, targetStyle, jid);
        }
        if (r)
            return r;
    }
    return 0;
}

int IMDBAction::updateListInfoStyleAuto() {
    for (const MessageInfo& row : getAllMessageWithStyle10InTable1()) {
        if (row.mMode != "chat" && row.mMode != "room" && row.mMode != "gs")
            continue;
        const std::string jid = listRowJid(row);
        const auto newest = getTopMessagePhoneId(jid, *row.mMode);
        int r = 0;
        if (!newest) {
            r = updateMessageListMessage("", "1", jid);
        } else {
            const std::string style = newest->mStyle.value_or("");
            if (style == "11" || style == "19" || style == "20")
                r = updateMessageListMessage(std::string(kPlaceholderText), style, jid);
            else if (style == "14" || style == "15")
                r = updateMessageListMessage(newest->mBigImageOrRecordURL, style, jid);
        }
        if (r)
            return r;
    }
    return 0;
}
