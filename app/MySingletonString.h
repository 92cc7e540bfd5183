#pragma once
// Small text helpers: media file names, reading and building message bodies,
// JID parsing, mobile masking, Chinese-text and Base64 helpers. Missing input
// gives the empty text unless a helper says otherwise.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/MySingletonCategory.h"
#include "platform/foundation/Json.h"

// Marks an extension message body; its fields follow as "|||key=value".
inline constexpr std::string_view kExtendMsgMarker = "m1_extend_msg@@@kovara-vesko@@@v1.0";
// Stands for the part of a file name that cannot be told.
inline constexpr std::string_view kUnknownText = "未知";

struct FileNameAndType {
    std::string fileName;  // "file_name"
    std::string fileType;  // "file_type"
};

class MySingletonString : public MySingletonCategory<MySingletonString> {
  public:
    // Split at the last "."; "未知" stands for what is missing.
    FileNameAndType getFileNameAndType(std::string_view name) const;
    // "<owner>-<time>-<8 random digits>-<style>" with ".caf" for the style
    // "recorder" and ".jpg" for every other.
    std::string getImageFileName(std::string_view owner, std::string_view sendTime,
                                 std::string_view style);
    // The timestamp part of the mobile's avatar file name "image<m>_<t>_.<ext>".
    std::string getImageTimeStampForMobile(const std::string& mobile);

    // The value after the first occurrence of `key` (passed with its "="),
    // up to the next "|||" or the end of the body.
    std::string getStringFromBody(std::string_view body, std::string_view key) const;
    // Every "|||"-separated field as key (up to its first "=") and value; a
    // later field with the same key wins.
    std::map<std::string, std::string> parseExtenedMessage(std::string_view body) const;

    // The user part of a JID ("13800000000@host/res" gives "13800000000").
    std::string parsingFullJid(std::string_view jid) const;
    // The occupant nick after "/", cut at its first "_"; empty without "/".
    std::string parsingMemberJID(std::string_view jid) const;
    // The room JID before "/"; empty without "/".
    std::string parsingRoomJID(std::string_view jid) const;

    // Location bodies from a dictionary with "coor", "long", "lat", "loc" and
    // an optional "subtype"; nothing for a null dictionary.
    std::optional<std::string> locationMsgStrFromDic(const foundation::Json& dic) const;
    // The same inside a question conversation; nothing without a question id.
    std::optional<std::string> TDLocationMsgStrFromDic(const foundation::Json& dic,
                                                       std::optional<std::string_view> queId) const;

    // "13812345678" gives "1381234****"; a leading "00" becomes "+".
    std::string HandlePrivacyByMobile(std::string_view mobile) const;
    // True when the text holds any character outside 7-bit ASCII.
    bool isChineseForStr(std::string_view text) const;
    // Drops the spaces of a text for which isChineseForStr holds.
    std::string chineseDealWithForStr(std::string_view text) const;
    // The Base64 text decoded as UTF-8, or `fallback` when it is no such text.
    std::string getStringWithBase64Decoded(std::string_view base64,
                                           std::string_view fallback) const;
};
