#include "platform/xmpp/ExpatGuard.h"

#include <dlfcn.h>
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <utility>

namespace xmpp::detail {

namespace {

using ParseFn = enum XML_Status (*)(XML_Parser, const char*, int, int);
using SetElementFn = void (*)(XML_Parser, XML_StartElementHandler, XML_EndElementHandler);
using SetCharactersFn = void (*)(XML_Parser, XML_CharacterDataHandler);
using FreeFn = void (*)(XML_Parser);

// Text of one element handed on once it reaches this much, so what sits
// between stanzas (where libstrophe keeps nothing) is never held for long.
constexpr std::size_t kTextHeldAtMost = 1 << 20;

void* library(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        std::fprintf(stderr, "vesko: expat's %s not found\n", name);
        std::abort();
    }
    return f;
}

ParseFn realParse() {
    static const auto f = reinterpret_cast<ParseFn>(library("XML_Parse"));
    return f;
}
SetElementFn realSetElement() {
    static const auto f = reinterpret_cast<SetElementFn>(library("XML_SetElementHandler"));
    return f;
}
SetCharactersFn realSetCharacters() {
    static const auto f = reinterpret_cast<SetCharactersFn>(library("XML_SetCharacterDataHandler"));
    return f;
}
FreeFn realFree() {
    static const auto f = reinterpret_cast<FreeFn>(library("XML_ParserFree"));
    return f;
}

struct Guarded {
    explicit Guarded(StreamLimits limits) : guard(limits) {}
    StreamGuard guard;
    XML_StartElementHandler start = nullptr;
    XML_EndElementHandler end = nullptr;
    XML_CharacterDataHandler characters = nullptr;
    std::string text;
    bool refusedTold = false;
};

thread_local ReadObserver* tlsObserver = nullptr;
thread_local StreamLimits tlsLimits;
thread_local std::unordered_map<XML_Parser, std::unique_ptr<Guarded>> tlsParsers;
// The parser whose bytes expat is reading right now, for its handlers.
thread_local Guarded* tlsCurrent = nullptr;

Guarded* guardedFor(XML_Parser p) {
    if (!tlsObserver)
        return nullptr;
    auto it = tlsParsers.find(p);
    return it == tlsParsers.end() ? nullptr : it->second.get();
}

void handOnText(void* userData) {
    Guarded* g = tlsCurrent;
    if (!g || g->text.empty())
        return;
    if (g->characters)
        g->characters(userData, g->text.data(), static_cast<int>(g->text.size()));
    g->text.clear();
}

void XMLCALL onStart(void* userData, const XML_Char* name, const XML_Char** attrs) {
    handOnText(userData);
    if (tlsCurrent && tlsCurrent->start)
        tlsCurrent->start(userData, name, attrs);
}

void XMLCALL onEnd(void* userData, const XML_Char* name) {
    handOnText(userData);
    if (tlsCurrent && tlsCurrent->end)
        tlsCurrent->end(userData, name);
}

void XMLCALL onCharacters(void* userData, const XML_Char* s, int len) {
    Guarded* g = tlsCurrent;
    if (!g)
        return;
    g->text.append(s, static_cast<std::size_t>(len));
    if (g->text.size() >= kTextHeldAtMost)
        handOnText(userData);
}

class ParserSink : public StreamGuard::Sink {
  public:
    ParserSink(XML_Parser p, Guarded& g) : parser_(p), guarded_(g) {}

    bool forward(std::string_view bytes) override {
        Guarded* outer = std::exchange(tlsCurrent, &guarded_);
        const auto status = realParse()(parser_, bytes.data(), static_cast<int>(bytes.size()), 0);
        tlsCurrent = outer;
        if (status == XML_STATUS_ERROR)
            error = XML_ErrorString(XML_GetErrorCode(parser_));
        return status != XML_STATUS_ERROR;
    }

    void dropped(std::string_view name, std::string_view why) override {
        if (tlsObserver)
            tlsObserver->stanzaDropped(name, why);
    }

    std::size_t resultBound(std::string_view id) override {
        return tlsObserver ? tlsObserver->resultBound(id) : 0;
    }

    void droppedResult(std::string_view id, std::string_view why) override {
        if (tlsObserver)
            tlsObserver->resultDropped(id, why);
    }

    std::string error;

  private:
    XML_Parser parser_;
    Guarded& guarded_;
};

}  // namespace

void guardParsersOnThisThread(ReadObserver* observer, StreamLimits limits) {
    tlsObserver = observer;
    tlsLimits = limits;
    if (!observer)
        tlsParsers.clear();
}

}  // namespace xmpp::detail

using xmpp::detail::Guarded;

// ---- The expat functions libstrophe calls ----------------------------------------------

extern "C" {

enum XML_Status XMLCALL XML_Parse(XML_Parser parser, const char* s, int len, int isFinal) {
    using namespace xmpp::detail;
    Guarded* g = guardedFor(parser);
    if (!g || len < 0)
        return realParse()(parser, s, len, isFinal);
    ParserSink sink(parser, *g);
    if (g->guard.feed(std::string_view(s ? s : "", s ? static_cast<std::size_t>(len) : 0), sink))
        return XML_STATUS_OK;
    if (!std::exchange(g->refusedTold, true) && tlsObserver) {
        std::string why = g->guard.refusal();
        if (!sink.error.empty())
            why = "not well-formed XML (" + sink.error + ")";
        tlsObserver->streamRefused(why);
    }
    return XML_STATUS_ERROR;
}

void XMLCALL XML_SetElementHandler(XML_Parser parser, XML_StartElementHandler start,
                                   XML_EndElementHandler end) {
    using namespace xmpp::detail;
    if (!tlsObserver) {
        realSetElement()(parser, start, end);
        return;
    }
    // libstrophe sets its handlers on every new stream of the connection,
    // right after resetting the parser: the guard starts over with it.
    auto& g = tlsParsers[parser];
    g = std::make_unique<Guarded>(tlsLimits);
    g->start = start;
    g->end = end;
    realSetElement()(parser, start ? &onStart : nullptr, end ? &onEnd : nullptr);
}

void XMLCALL XML_SetCharacterDataHandler(XML_Parser parser, XML_CharacterDataHandler handler) {
    using namespace xmpp::detail;
    Guarded* g = guardedFor(parser);
    if (!g) {
        realSetCharacters()(parser, handler);
        return;
    }
    g->characters = handler;
    realSetCharacters()(parser, handler ? &onCharacters : nullptr);
}

void XMLCALL XML_ParserFree(XML_Parser parser) {
    using namespace xmpp::detail;
    if (tlsObserver)
        tlsParsers.erase(parser);
    realFree()(parser);
}

}  // extern "C"
