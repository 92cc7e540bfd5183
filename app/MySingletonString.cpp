#include "app/MySingletonString.h"

#include <vector>

#include "app/DebugTrace.h"
#include "app/MySingleton.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/Text.h"

namespace {

constexpr std::string_view kFieldSeparator = "|||";

// "%@" of a dictionary value: a text as it is, a number as its digits, a
// missing value as the empty text.
std::string fieldText(const foundation::Json& dic, const char* key) {
    if (!dic.is_object())
        return {};
    auto it = dic.find(key);
    if (it == dic.end() || it->is_null())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    return it->dump();
}

void appendLocationFields(std::string& body, const foundation::Json& dic) {
    body += "|||coor=" + fieldText(dic, "coor");
    body += "|||long=" + fieldText(dic, "long");
    body += "|||lat=" + fieldText(dic, "lat");
    body += "|||loc=" + fieldText(dic, "loc");
    if (dic.is_object() && dic.contains("subtype"))
        body += "|||subtype=" + fieldText(dic, "subtype");
}

}  // namespace

FileNameAndType MySingletonString::getFileNameAndType(std::string_view name) const {
    if (name.empty())
        return {std::string(kUnknownText), std::string(kUnknownText)};
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {std::string(name), std::string(kUnknownText)};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

std::string MySingletonString::getImageFileName(std::string_view owner, std::string_view sendTime,
                                                std::string_view style) {
    const auto random = 10000000 + self().nextRandom() % 90000000;
    std::string name;
    name.append(owner).append("-").append(sendTime).append("-");
    name.append(std::to_string(random)).append("-").append(style);
    name.append(style == "recorder" ? ".caf" : ".jpg");
    return name;
}

std::string MySingletonString::getImageTimeStampForMobile(const std::string& mobile) {
    auto file = self().getSaveImageFile(mobile);
    if (!file)
        return {};
    std::vector<std::string_view> parts;
    std::string_view rest = *file;
    for (;;) {
        auto cut = rest.find('_');
        parts.push_back(rest.substr(0, cut));
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
    }
    if (parts.size() <= 2) {
        debugTrace("mobile: %s 图片存储有问题   异常...", mobile.c_str());
        return {};
    }
    return std::string(parts[parts.size() - 2]);
}

std::string MySingletonString::getStringFromBody(std::string_view body,
                                                 std::string_view key) const {
    if (body.empty() || key.empty())
        return {};
    auto at = body.find(key);
    if (at == std::string_view::npos)
        return {};
    std::string_view value = body.substr(at + key.size());
    return std::string(value.substr(0, value.find(kFieldSeparator)));
}

std::map<std::string, std::string> MySingletonString::parseExtenedMessage(
    std::string_view body) const {
    std::map<std::string, std::string> fields;
    for (;;) {
        auto cut = body.find(kFieldSeparator);
        std::string_view piece = body.substr(0, cut);
        auto eq = piece.find('=');
        if (eq == std::string_view::npos) {
            fields[std::string(piece)] = "";
        } else {
            fields[std::string(piece.substr(0, eq))] = std::string(piece.substr(eq + 1));
        }
        if (cut == std::string_view::npos)
            break;
        body.remove_prefix(cut + kFieldSeparator.size());
    }
    return fields;
}

std::string MySingletonString::parsingFullJid(std::string_view jid) const {
    return std::string(jid.substr(0, jid.find('@')));
}

std::string MySingletonString::parsingMemberJID(std::string_view jid) const {
    auto slash = jid.find('/');
    if (slash == std::string_view::npos)
        return {};
    std::string_view member = jid.substr(slash + 1);
    auto underscore = member.find('_');
    if (underscore == std::string_view::npos)
        return std::string(member);
    std::string out(member.substr(0, underscore));
    debugTrace("===0921 解析成员JID in:<%.*s> out:<%s>", int(jid.size()), jid.data(), out.c_str());
    return out;
}

std::string MySingletonString::parsingRoomJID(std::string_view jid) const {
    auto slash = jid.find('/');
    if (slash == std::string_view::npos)
        return {};
    return std::string(jid.substr(0, slash));
}

std::optional<std::string> MySingletonString::locationMsgStrFromDic(
    const foundation::Json& dic) const {
    if (dic.is_null())
        return std::nullopt;
    std::string body(kExtendMsgMarker);
    body += "|||type=2";
    appendLocationFields(body, dic);
    return body;
}

std::optional<std::string> MySingletonString::TDLocationMsgStrFromDic(
    const foundation::Json& dic, std::optional<std::string_view> queId) const {
    if (dic.is_null() || !queId)
        return std::nullopt;
    std::string body(kExtendMsgMarker);
    body += "|||type=1001|||type=1001|||subtype=6|||bizid=";
    body.append(*queId);
    appendLocationFields(body, dic);
    return body;
}

std::string MySingletonString::HandlePrivacyByMobile(std::string_view mobile) const {
    std::string text;
    if (mobile.substr(0, 2) == "00") {
        text.reserve(mobile.size() - 1);
        text.append("+").append(mobile.substr(2));
    } else {
        text.assign(mobile);
    }
    // Lengths count UTF-16 units, as the phone counts them.
    const std::size_t units = foundation::utf16Length(text);
    if (units < 5)
        return text;
    return foundation::substringTo(text, units - 4) + "****";
}

bool MySingletonString::isChineseForStr(std::string_view text) const {
    for (unsigned char c : text) {
        if (c >= 0x80)
            return true;
    }
    return false;
}

std::string MySingletonString::chineseDealWithForStr(std::string_view text) const {
    std::string out(text);
    if (isChineseForStr(text))
        std::erase(out, ' ');
    return out;
}

std::string MySingletonString::getStringWithBase64Decoded(std::string_view base64,
                                                          std::string_view fallback) const {
    auto bytes =
        foundation::base64Decode(base64, foundation::Base64Decoding::IgnoreUnknownCharacters);
    if (!bytes.isOk() || !foundation::isValidUtf8(*bytes))
        return std::string(fallback);
    return *bytes;
}
