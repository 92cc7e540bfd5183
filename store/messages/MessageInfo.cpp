#include "store/messages/MessageInfo.h"

#include <utility>

namespace {

// Sets `field` from a text value of `dict` under `key`; anything else leaves it.
void takeFrom(const foundation::Json& dict, const char* key, MessageInfo::Text& field) {
    if (!dict.is_object())
        return;
    const auto it = dict.find(key);
    if (it != dict.end() && it->is_string())
        field = it->get<std::string>();
}

}  // namespace

MessageInfo MessageInfo::copy() const {
    MessageInfo result = *this;
    result.mICTOperator.reset();
    result.mICTOptime.reset();
    result.mICTDeadline.reset();
    result.mICTProcessor.reset();
    return result;
}

void MessageInfo::dataBase1Mode(std::string mode, std::string jid, std::string title,
                                std::string subtitle, std::string date, std::string look,
                                std::string style, std::string num) {
    if (mode == "chat") {
        mPhoneJID = std::move(jid);
    } else if (mode == "room") {
        mRoomJID = std::move(jid);
        mPhoneJID = std::move(title);
    } else if (mode == "gs") {
        mPhoneJID = std::move(jid);
        mRoomJID = std::move(title);
    }
    mMode = std::move(mode);
    mMessage = std::move(subtitle);
    mDate = std::move(date);
    mLook = std::move(look);
    mStyle = std::move(style);
    mNum = std::move(num);
}

void MessageInfo::TDDataBase1Mode(std::string mode, std::string jid, std::string title,
                                  std::string subtitle, std::string date, std::string look,
                                  std::string style, std::string num,
                                  const foundation::Json& tdInfo) {
    dataBase1Mode(std::move(mode), std::move(jid), std::move(title), std::move(subtitle),
                  std::move(date), std::move(look), std::move(style), std::move(num));
    takeFrom(tdInfo, "queId", mQueId);
    takeFrom(tdInfo, "queSubtype", mQueSubtype);
    takeFrom(tdInfo, "queNo", mQueQno);
    takeFrom(tdInfo, "queState", mQueState);
}

void MessageInfo::dataBase2Mode(std::string mode, std::string roomJid, std::string phoneJid,
                                std::string messageId, std::string message,
                                std::string messageStatus, std::string date, std::string style,
                                std::string from, std::string num, std::string bigImageOrRecordURL,
                                std::string smallImageURL, std::string bigImageOrRecordName,
                                std::string smallImageNameOrRecordTime) {
    mMode = std::move(mode);
    mRoomJID = std::move(roomJid);
    mPhoneJID = std::move(phoneJid);
    mMessageID = std::move(messageId);
    mMessage = std::move(message);
    mMessageStatus = std::move(messageStatus);
    mDate = std::move(date);
    mStyle = std::move(style);
    mFrom = std::move(from);
    mNum = std::move(num);
    mBigImageOrRecordURL = std::move(bigImageOrRecordURL);
    mSmallImageURL = std::move(smallImageURL);
    mBigImaggOrRecordName = std::move(bigImageOrRecordName);
    mSmallImageNameOrRecordTime = std::move(smallImageNameOrRecordTime);
}

void MessageInfo::dataBase2Mode(std::string mode, std::string roomJid, std::string phoneJid,
                                std::string messageId, std::string message,
                                std::string messageStatus, std::string date, std::string style,
                                std::string from, std::string num, std::string bigImageOrRecordURL,
                                std::string smallImageURL, std::string bigImageOrRecordName,
                                std::string smallImageNameOrRecordTime,
                                const foundation::Json& messageDict) {
    dataBase2Mode(std::move(mode), std::move(roomJid), std::move(phoneJid), std::move(messageId),
                  std::move(message), std::move(messageStatus), std::move(date), std::move(style),
                  std::move(from), std::move(num), std::move(bigImageOrRecordURL),
                  std::move(smallImageURL), std::move(bigImageOrRecordName),
                  std::move(smallImageNameOrRecordTime));
    takeFrom(messageDict, "td_id", mQueId);
    takeFrom(messageDict, "td_state", mQueState);
    takeFrom(messageDict, "td_qno", mQueQno);
    takeFrom(messageDict, "td_sid", mQueSid);
    takeFrom(messageDict, "td_qcname", mQueQcname);
    takeFrom(messageDict, "td_sname", mQueSname);
    takeFrom(messageDict, "td_stype", mQueStype);
    takeFrom(messageDict, "td_subtype", mQueSubtype);
}

void MessageInfo::dataBaseTCIMeeeageMode(
    std::string mode, std::string roomJid, std::string phoneJid, std::string messageId,
    std::string message, std::string messageStatus, std::string date, std::string style,
    std::string from, std::string num, std::string bigImageOrRecordURL, std::string smallImageURL,
    std::string bigImageOrRecordName, std::string smallImageNameOrRecordTime,
    const foundation::Json& messageDict) {
    dataBase2Mode(std::move(mode), std::move(roomJid), std::move(phoneJid), std::move(messageId),
                  std::move(message), std::move(messageStatus), std::move(date), std::move(style),
                  std::move(from), std::move(num), std::move(bigImageOrRecordURL),
                  std::move(smallImageURL), std::move(bigImageOrRecordName),
                  std::move(smallImageNameOrRecordTime), messageDict);
    takeFrom(messageDict, "td_operator", mICTOperator);
    takeFrom(messageDict, "td_optime", mICTOptime);
    takeFrom(messageDict, "td_deadline", mICTDeadline);
    takeFrom(messageDict, "td_processor", mICTProcessor);
}

void MessageInfo::dataBase6PhoneJID(std::string phoneJid, std::string messageId,
                                    std::string message, std::string date, std::string from,
                                    std::string style, std::string bigImageOrRecordURL,
                                    std::string smallImageURL, std::string bigImageOrRecordName,
                                    std::string smallImageNameOrRecordTime) {
    mPhoneJID = std::move(phoneJid);
    mMessageID = std::move(messageId);
    mMessage = std::move(message);
    mDate = std::move(date);
    mFrom = std::move(from);
    mStyle = std::move(style);
    mBigImageOrRecordURL = std::move(bigImageOrRecordURL);
    mSmallImageURL = std::move(smallImageURL);
    mBigImaggOrRecordName = std::move(bigImageOrRecordName);
    mSmallImageNameOrRecordTime = std::move(smallImageNameOrRecordTime);
}
