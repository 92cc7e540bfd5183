#pragma once
// What the server sends passes here before the XML parser sees it: a small
// tokenizer that reads each byte once and holds the bounds the server holds
// for what it accepts (stanza size, attributes per element, depth), so no
// stream can make the reader's work grow faster than its input.
//
// - A stanza is held back until its end tag and handed on whole; one beyond
//   a bound is dropped (its bytes are skipped as they come, never stored) and
//   the stream goes on. The parser never sees it, so its cost stays linear.
//   An IQ result or error the owner awaits may have a larger bound of its
//   own (the sink names it by the IQ's id): a protocol's largest answer (a
//   whole roster) must fit the bound it is read with.
// - XMPP streams carry no DTD, comment or processing instruction (only the
//   XML declaration before the stream header): one of those refuses the
//   stream, which is where entity declarations would come from.
// - A stream header beyond its own bound refuses the stream as well.
// The guard knows nothing of namespaces or well-formedness beyond what its
// bounds need; what it passes on the parser still checks.

#include <cstddef>
#include <string>
#include <string_view>

namespace xmpp {

struct StreamLimits {
    // Prosody's own limit for a client stanza.
    std::size_t maxStanzaBytes = 256 * 1024;
    // Elements nested in one stanza, the stanza itself counting as one.
    int maxDepth = 32;
    // Attributes of one element (namespace declarations included).
    int maxAttributes = 64;
    // The XML declaration and the stream header together.
    std::size_t maxHeaderBytes = 16 * 1024;
};

class StreamGuard {
  public:
    class Sink {
      public:
        virtual ~Sink() = default;
        // Bytes for the parser; false when the parser refused them.
        virtual bool forward(std::string_view bytes) = 0;
        // A stanza named `name` (its first characters) was skipped.
        virtual void dropped(std::string_view name, std::string_view why) = 0;
        // The bound of the IQ result or error with this id, read once its
        // start tag is in; 0 when nobody awaits it, and one below the
        // stream's keeps the stream's.
        virtual std::size_t resultBound(std::string_view id) {
            (void)id;
            return 0;
        }
        // An awaited IQ result or error (resultBound() named a bound) was
        // skipped all the same (after dropped()), so its asker can tell.
        virtual void droppedResult(std::string_view id, std::string_view why) {
            (void)id;
            (void)why;
        }
    };

    explicit StreamGuard(StreamLimits limits = {})
        : limits_(limits), stanzaBound_(limits.maxStanzaBytes) {}

    // Reads the next received bytes. False once the stream is refused (then
    // for every later call too); refusal() says why.
    bool feed(std::string_view bytes, Sink& sink);
    // A new stream on the same connection (after StartTLS or SASL).
    void reset();

    const std::string& refusal() const { return refusal_; }
    const StreamLimits& limits() const { return limits_; }

  private:
    enum class State {
        Content,
        TagOpen,      // after '<'
        StartName,    // a start tag's name
        InTag,        // a start tag's attributes
        AttrValue,    // inside a quoted value
        TagSlash,     // '/' inside a start tag
        EndTag,       // "</...": up to '>'
        Declaration,  // "<?...?>"
        Bang,         // "<!": which kind
        CData,        // "<![CDATA[ ... ]]>"
    };

    bool refuse(std::string why);
    void overLimit(const char* why);
    bool startTagDone(bool selfClosing, Sink& sink);
    bool endTagDone(Sink& sink);
    bool stanzaDone(Sink& sink);
    bool flush(Sink& sink);
    void readResultBound(Sink& sink);

    StreamLimits limits_;
    std::size_t stanzaBound_;  // the current stanza's size bound
    std::string resultId_;     // its id, when it is a result with a bound of its own
    State state_ = State::Content;
    int depth_ = 0;  // 0 before the stream header, 1 between stanzas
    bool stanzaOpen_ = false;
    bool skipping_ = false;  // the current stanza is beyond a bound
    const char* skipWhy_ = "";
    bool sawHeader_ = false;
    bool sawDeclaration_ = false;
    std::size_t headerBytes_ = 0;
    int attributes_ = 0;
    char quote_ = 0;
    char prev_ = 0, prev2_ = 0;
    std::string marker_;   // "<!" so far, to tell CDATA from the rest
    std::string name_;     // the stanza's name, its first characters
    std::string pending_;  // held bytes: the current stanza, or what comes between
    std::string refusal_;
};

}  // namespace xmpp
