#pragma once
// The flat reader of the short XML replies of the file proxy and the
// conference service: every element's text under the element's name, nesting
// flattened, attributes ignored, the last non-empty text of a name winning.
//
// The replies come from the network: the parse is bounded in size, reads no
// DTD, resolves no entity beyond the five predefined ones and never touches
// the network or the disk. A parse that stops at an error keeps what it read.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace net {

class HttpXmlParseClass {
  public:
    // Longer replies are not parsed at all.
    static constexpr std::size_t kMaxReplyBytes = 1u << 20;

    using Dictionary = std::map<std::string, std::string, std::less<>>;

    // A new parser for every reply.
    static Dictionary XmlParserFromResponseData(std::string_view data);
    // True when the bytes are one well-formed document within the limits.
    static bool isWellFormed(std::string_view data);

    // The "result" entry when it holds at least 4 characters: the stored
    // file's path in a file-proxy reply.
    static std::optional<std::string> storedPath(std::string_view data);

    const Dictionary& XmlParserDict() const { return XmlParserDict_; }
    const std::string& currentProperty() const { return currentProperty_; }

  private:
    bool parse(std::string_view data);
    void startElement(std::string_view name);
    void characters(std::string_view text);
    void flushText();

    static void onStartElement(void* self, const unsigned char* name, const unsigned char** attrs);
    static void onEndElement(void* self, const unsigned char* name);
    static void onCharacters(void* self, const unsigned char* text, int length);

    Dictionary XmlParserDict_;
    std::string currentProperty_;
    std::string pendingText_;
};

// The text with the five XML special characters written as entities, for
// values put into documents this app sends.
std::string xmlEscape(std::string_view text);

}  // namespace net
