// What a server sends once the stream is up, read the way the stream reads
// it: through the guard in front of expat, with the text of each element
// gathered before libstrophe would see it. The first byte picks how the
// input is cut into reads, since a bound must hold wherever a read ends.
// Every element that reaches the parser must lie within the bounds, which
// are the stream's own scaled down (a few KiB rather than 256 KiB), so that
// a small corpus reaches every one of them.

#include <expat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/xmpp/ExpatGuard.h"

namespace {

const std::string kHeader =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='f' from='kovara.test' "
    "version='1.0'>";

xmpp::StreamLimits fuzzLimits() {
    xmpp::StreamLimits limits;
    limits.maxStanzaBytes = 4096;
    limits.maxAttributes = 16;
    limits.maxDepth = 8;
    limits.maxHeaderBytes = 1024;
    return limits;
}

struct Reader : xmpp::detail::ReadObserver {
    xmpp::StreamLimits limits = fuzzLimits();
    int depth = 0;
    std::size_t stanzaText = 0;
    bool refused = false;

    void stanzaDropped(std::string_view, std::string_view) override {}
    void streamRefused(const std::string&) override { refused = true; }

    static void XMLCALL start(void* user, const XML_Char*, const XML_Char** attrs) {
        auto* r = static_cast<Reader*>(user);
        ++r->depth;
        int count = 0;
        for (const XML_Char** a = attrs; a && *a; a += 2)
            ++count;
        // The stream header is the only element at depth 1; stanzas start at 2.
        if (r->depth >= 2 && (count > r->limits.maxAttributes || r->depth - 1 > r->limits.maxDepth))
            std::abort();
        if (r->depth == 2)
            r->stanzaText = 0;
    }
    static void XMLCALL end(void* user, const XML_Char*) { --static_cast<Reader*>(user)->depth; }
    static void XMLCALL text(void* user, const XML_Char*, int len) {
        auto* r = static_cast<Reader*>(user);
        if (r->depth < 2)
            return;
        r->stanzaText += static_cast<std::size_t>(len);
        if (r->stanzaText > r->limits.maxStanzaBytes)
            std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 64 * 97;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    Reader reader;
    xmpp::detail::guardParsersOnThisThread(&reader, reader.limits);
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x1F');
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(parser, &Reader::start, &Reader::end);
    XML_SetCharacterDataHandler(parser, &Reader::text);

    bool ok = XML_Parse(parser, kHeader.data(), static_cast<int>(kHeader.size()), 0) ==
              XML_STATUS_OK;
    for (std::size_t at = 0; ok && at < input.size(); at += piece) {
        const auto part = input.substr(at, piece);
        ok = XML_Parse(parser, part.data(), static_cast<int>(part.size()), 0) == XML_STATUS_OK;
    }
    // A refusal is told once, and the parser takes nothing more.
    if (!ok && !reader.refused)
        std::abort();
    if (!ok && XML_Parse(parser, "<message/>", 10, 0) != XML_STATUS_ERROR)
        std::abort();
    XML_ParserFree(parser);
    xmpp::detail::guardParsersOnThisThread(nullptr);
    return 0;
}
