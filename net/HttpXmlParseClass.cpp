#include "net/HttpXmlParseClass.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

namespace net {

namespace {
// libxml2 builds its global tables on the first parse without a lock; two
// first parses on two threads at once lose one of them. Every file that
// parses sets it up while the program starts, before any thread runs.
[[maybe_unused]] const bool kLibxmlReady = (xmlInitParser(), true);

std::string_view trimmed(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Errors and warnings are the reply's business, not the console's.
void quiet(void*, const char*, ...) {}

}  // namespace

std::string xmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

HttpXmlParseClass::Dictionary HttpXmlParseClass::XmlParserFromResponseData(std::string_view data) {
    HttpXmlParseClass parser;
    parser.parse(data);
    return std::move(parser.XmlParserDict_);
}

bool HttpXmlParseClass::isWellFormed(std::string_view data) {
    HttpXmlParseClass parser;
    return parser.parse(data);
}

std::optional<std::string> HttpXmlParseClass::storedPath(std::string_view data) {
    auto dict = XmlParserFromResponseData(data);
    auto it = dict.find("result");
    if (it == dict.end() || it->second.size() < 4)
        return std::nullopt;
    return it->second;
}

bool HttpXmlParseClass::parse(std::string_view data) {
    if (data.empty() || data.size() > kMaxReplyBytes)
        return false;
    // Only the callbacks below: no entity declarations are kept, so a
    // reference to one is an error rather than an expansion, and no DTD or
    // external resource is ever read.
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.startElement = &HttpXmlParseClass::onStartElement;
    handler.endElement = &HttpXmlParseClass::onEndElement;
    handler.characters = &HttpXmlParseClass::onCharacters;
    handler.cdataBlock = &HttpXmlParseClass::onCharacters;
    handler.warning = &quiet;
    handler.error = &quiet;

    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&handler, this, nullptr, 0, nullptr);
    if (!ctxt)
        return false;
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const int rc = xmlParseChunk(ctxt, data.data(), static_cast<int>(data.size()), /*terminate=*/1);
    const bool wellFormed = rc == 0 && ctxt->wellFormed;
    // A DOCTYPE makes the parser start a document of its own even for SAX.
    if (ctxt->myDoc) {
        xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    flushText();
    return wellFormed;
}

void HttpXmlParseClass::startElement(std::string_view name) {
    flushText();
    currentProperty_ = std::string(trimmed(name));
}

void HttpXmlParseClass::characters(std::string_view text) {
    // A run of text may come in pieces; it is stored whole.
    if (pendingText_.size() + text.size() <= kMaxReplyBytes)
        pendingText_.append(text);
}

void HttpXmlParseClass::flushText() {
    std::string_view text = trimmed(pendingText_);
    if (!text.empty() && !currentProperty_.empty())
        XmlParserDict_.insert_or_assign(currentProperty_, std::string(text));
    pendingText_.clear();
}

void HttpXmlParseClass::onStartElement(void* self, const unsigned char* name,
                                       const unsigned char**) {
    static_cast<HttpXmlParseClass*>(self)->startElement(reinterpret_cast<const char*>(name));
}

void HttpXmlParseClass::onEndElement(void* self, const unsigned char*) {
    static_cast<HttpXmlParseClass*>(self)->flushText();
}

void HttpXmlParseClass::onCharacters(void* self, const unsigned char* text, int length) {
    static_cast<HttpXmlParseClass*>(self)->characters(
        std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
}

}  // namespace net
