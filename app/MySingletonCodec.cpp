#include "app/MySingletonCodec.h"

#include "platform/foundation/Codecs.h"
#include "platform/foundation/Text.h"

namespace {

bool isXmlUnit(char16_t u) {
    return u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u <= 0xD7FF) ||
           (u >= 0xE000 && u <= 0xFFFD);
}

bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

std::string MySingletonCodec::treatUtfCharOf4Bytes(std::string_view text) const {
    const std::u16string units = foundation::toUtf16(text);
    std::u16string cleaned;
    cleaned.reserve(units.size());
    bool beyond16Bits = false;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char16_t u = units[i];
        if (isHighSurrogate(u) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            cleaned += u;
            cleaned += units[++i];
            beyond16Bits = true;
        } else if (isXmlUnit(u)) {
            cleaned += u;
        }
    }
    std::string utf8 = foundation::toUtf8(cleaned);
    return beyond16Bits ? foundation::nonLossyAsciiEncode(utf8) : utf8;
}

std::string MySingletonCodec::decodingUtfCharOf4Bytes(std::string_view text) const {
    auto decoded = foundation::nonLossyAsciiDecode(text);
    return decoded.isOk() ? *decoded : std::string(text);
}

bool MySingletonCodec::isContainSysExpByStr(std::string_view text) const {
    for (char16_t u : foundation::toUtf16(text)) {
        if (isHighSurrogate(u))
            return true;
    }
    return false;
}

std::string MySingletonCodec::string2UTF8(std::string_view text) const {
    return foundation::percentEncode(text, foundation::PercentEncodingSet::Unreserved);
}

std::string MySingletonCodec::handleHTMLByString(std::string_view text) const {
    std::string decoded = decodingUtfCharOf4Bytes(text);
    MarkupProcessor processor;
    {
        std::lock_guard lock(markupMutex_);
        processor = markupProcessor_;
    }
    return processor ? processor(decoded) : decoded;
}

void MySingletonCodec::setMarkupProcessor(MarkupProcessor processor) {
    std::lock_guard lock(markupMutex_);
    markupProcessor_ = std::move(processor);
}
