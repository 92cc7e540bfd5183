/*
 * Makes seed data long by adding fixed tails to names and titles and by filling descriptions up to
 * a set length. The string functions do the stretching; accounts() and directoryRecord() choose
 * which fields get which one, through one helper that skips fields it can't stretch. Nothing is
 * random or kept between calls, so the same seed gives the same long text and a test can compute
 * what to expect.
 */
#include "tools/devserver/LongTexts.h"

#include "tools/devserver/TextField.h"

namespace devserver::longtexts {

using foundation::Json;

namespace {

constexpr std::string_view kNameTail = "·欧阳慕容诸葛上官司马端木";
constexpr std::string_view kTitleTail =
    "——关于园区二期互联网专线扩容及全区域无线网络覆盖改造项目的需求评估与方案报价";
// Running text with punctuation and a few Latin letters, as descriptions
// are typed.
constexpr std::string_view kSentence =
    "新建园区需要两条专线，并覆盖WLAN与机房监控；请评估割接方案、工期和报价，"
    "并说明对现网业务的影响。";

// A missing key is not created and a value that isn't text stays as it is, so callers can name
// fields that a record may lack.
void lengthen(Json& object, const char* key, std::string (*how)(std::string_view)) {
    if (!object.is_object())
        return;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return;
    *it = how(it->get<std::string>());
}

}  // namespace

std::size_t characters(std::string_view utf8) {
    std::size_t count = 0;
    for (unsigned char c : utf8) {
        // UTF-8 continuation bytes have the form 10xxxxxx; counting the others counts characters.
        // "刘洋" is 6 bytes and counts as 2.
        if ((c & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

std::string name(std::string_view seedName) {
    return std::string(seedName) + std::string(kNameTail);
}

std::string title(std::string_view seedTitle) {
    return std::string(seedTitle) + std::string(kTitleTail);
}

std::string text(std::string_view seedText) {
    std::string out(seedText);
    std::size_t have = characters(out);
    // Whole characters of the sentence, one at a time, up to the length.
    std::size_t at = 0;
    // "WLAN" has 4 characters, so 996 are added. A seed already at the length skips the loop and
    // is never cut.
    while (have < kLongTextCharacters) {
        std::size_t end = at + 1;
        // Takes the continuation bytes along with their lead byte, so that no character is split.
        while (end < kSentence.size() && (static_cast<unsigned char>(kSentence[end]) & 0xC0) == 0x80)
            ++end;
        out.append(kSentence.substr(at, end - at));
        ++have;
        at = end < kSentence.size() ? end : 0;
    }
    return out;
}

Json accounts(Json list) {
    if (!list.is_array())
        return list;
    for (Json& account : list) {
        // Account 900 is the system account and keeps its short names.
        if (!account.is_object() || textField(account, "username") == "900")
            continue;
        lengthen(account, "nickname", name);
        auto profile = account.find("profile");
        if (profile == account.end() || !profile->is_object())
            continue;
        for (const char* key : {"parentDept", "department", "position"})
            lengthen(*profile, key, title);
        lengthen(*profile, "staff_desc", text);
        if (auto flows = profile->find("shortFlow"); flows != profile->end() && flows->is_array()) {
            for (Json& flow : *flows)
                lengthen(flow, "flowname", title);
        }
    }
    return list;
}

// The type decides which keys hold the names; a record of another type is left unchanged.
void directoryRecord(Json& record) {
    const std::string type = textField(record, "type");
    if (type == "0") {
        lengthen(record, "enter_name", title);
        lengthen(record, "real_name", title);
    } else if (type == "1") {
        lengthen(record, "deptname", title);
    } else if (type == "2") {
        lengthen(record, "name", name);
    } else if (type == "3") {
        lengthen(record, "name", title);
    }
}

}  // namespace devserver::longtexts
