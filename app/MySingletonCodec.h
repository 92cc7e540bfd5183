#pragma once
// The escaping of message texts: characters that XML cannot carry are
// dropped, and a text holding characters beyond 16 bits (emoji) travels in
// the non-lossy ASCII form other clients read and write. Also percent-encoding
// and the plain text of marked-up chat texts.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "app/MySingletonCategory.h"

class MySingletonCodec : public MySingletonCategory<MySingletonCodec> {
  public:
    // Turns a chat text into what its cells show: every markup tag replaced
    // by the text its mapping gives. Installed by the chat text parser.
    using MarkupProcessor = std::function<std::string(std::string_view)>;

    // The text as it is sent: XML-illegal characters removed, then the whole
    // text in non-lossy ASCII when a character beyond 16 bits remains.
    std::string treatUtfCharOf4Bytes(std::string_view text) const;
    // The reverse, on receipt; the input itself when it is not a well-formed
    // non-lossy ASCII text.
    std::string decodingUtfCharOf4Bytes(std::string_view text) const;
    // True when a character beyond 16 bits occurs.
    bool isContainSysExpByStr(std::string_view text) const;
    // UTF-8 percent-encoding that leaves only letters, digits and "-._~".
    std::string string2UTF8(std::string_view text) const;
    // The decoded text with the chat markup applied, as plain text.
    std::string handleHTMLByString(std::string_view text) const;

    void setMarkupProcessor(MarkupProcessor processor);

  private:
    mutable std::mutex markupMutex_;
    MarkupProcessor markupProcessor_;
};
