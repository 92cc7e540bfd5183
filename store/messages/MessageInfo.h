#pragma once
// MessageInfo: the one record that carries a message or a conversation
// through the app: a conversation-list row, a message row, a favourite or a
// project-chat message row. The store makes a new record for every row it
// hands out; the engine, the lists and the chat screens read and change a few
// fields and copy it.
//
// Every text field may be unset (std::nullopt); a new record has every text
// unset but mStyle "0", the mark readers use for "no row filled this".

#include <optional>
#include <string>

#include "platform/foundation/Json.h"

class MessageInfo {
  public:
    using Text = std::optional<std::string>;

    Text mMode;
    Text mRoomJID;
    Text mPhoneJID;
    Text mMessageID;
    Text mMessage;
    Text mMessageStatus;
    Text mDate;
    Text mStyle = std::string("0");
    Text mFrom;
    Text mLook;
    Text mNum;
    Text mBigImageOrRecordURL;
    Text mSmallImageURL;
    Text mBigImaggOrRecordName;
    Text mSmallImageNameOrRecordTime;
    Text mQueId;
    Text mQueSubtype;
    Text mQueState;
    Text mQueQno;
    Text mQueSid;
    Text mQueQcname;
    Text mQueSname;
    Text mQueStype;
    bool isShowMsgDate = true;
    Text mTDDate;
    Text mICTOperator;
    Text mICTOptime;
    Text mICTDeadline;
    Text mICTProcessor;
    // mMessage holds only the beginning of a longer stored text: a chat's
    // pages read no more than their rows show, and what needs the whole text
    // (copy, forward, resend, "全文") reads the row again by its id.
    bool mMessageCut = false;

    // The record as the chat screens copy it: every field from mMode to
    // mTDDate; the four project-chat fields stay unset in the copy. (A plain
    // C++ copy keeps everything.)
    MessageInfo copy() const;

    // Conversation-list row, arguments in the order of the columns Mode, JID,
    // Title, Subtitle, Date, Look, Style, Num. Which id field JID and Title go
    // to depends on the mode; an unknown mode sets neither and drops Title.
    void dataBase1Mode(std::string mode, std::string jid, std::string title, std::string subtitle,
                       std::string date, std::string look, std::string style, std::string num);
    // The same plus the question fields from "queId", "queSubtype", "queNo"
    // and "queState" (an absent key leaves its field as it was).
    void TDDataBase1Mode(std::string mode, std::string jid, std::string title, std::string subtitle,
                         std::string date, std::string look, std::string style, std::string num,
                         const foundation::Json& tdInfo);

    // Message row: the fourteen columns Mode to SmallImageNameOrRecordTime.
    void dataBase2Mode(std::string mode, std::string roomJid, std::string phoneJid,
                       std::string messageId, std::string message, std::string messageStatus,
                       std::string date, std::string style, std::string from, std::string num,
                       std::string bigImageOrRecordURL, std::string smallImageURL,
                       std::string bigImageOrRecordName, std::string smallImageNameOrRecordTime);
    // The same plus the question fields of the "td_" dictionary.
    void dataBase2Mode(std::string mode, std::string roomJid, std::string phoneJid,
                       std::string messageId, std::string message, std::string messageStatus,
                       std::string date, std::string style, std::string from, std::string num,
                       std::string bigImageOrRecordURL, std::string smallImageURL,
                       std::string bigImageOrRecordName, std::string smallImageNameOrRecordTime,
                       const foundation::Json& messageDict);
    // Project-chat row: the question fields plus "td_operator", "td_optime",
    // "td_deadline" and "td_processor".
    void dataBaseTCIMeeeageMode(std::string mode, std::string roomJid, std::string phoneJid,
                                std::string messageId, std::string message,
                                std::string messageStatus, std::string date, std::string style,
                                std::string from, std::string num, std::string bigImageOrRecordURL,
                                std::string smallImageURL, std::string bigImageOrRecordName,
                                std::string smallImageNameOrRecordTime,
                                const foundation::Json& messageDict);
    // Favourite: mode, room, status and number stay unset.
    void dataBase6PhoneJID(std::string phoneJid, std::string messageId, std::string message,
                           std::string date, std::string from, std::string style,
                           std::string bigImageOrRecordURL, std::string smallImageURL,
                           std::string bigImageOrRecordName,
                           std::string smallImageNameOrRecordTime);

    bool operator==(const MessageInfo&) const = default;
};
