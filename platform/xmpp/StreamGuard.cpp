/*
 * Splits the received bytes into tags, values and text one byte at a time, and decides for each
 * stanza whether the sink gets it whole or not at all. feed() drives the state machine and calls
 * startTagDone() and endTagDone(), which keep the depth; back at depth 1, stanzaDone() flushes the
 * held bytes or reports the drop. Exceeding a stanza's bound only sets skipping_, and the
 * tokenizer runs on to find the end tag. A refusal, in contrast, is final until reset(). All state
 * lives in the guard between calls, so a read may end anywhere.
 */
#include "platform/xmpp/StreamGuard.h"

#include <algorithm>

namespace xmpp {

namespace {

// The text after "<!", which is what marker_ collects.
constexpr std::string_view kCDataMarker = "[CDATA[";
// Enough of a stanza's name to say what was dropped.
constexpr std::size_t kNameKept = 32;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The raw value of attribute `name` in the start tag `tag` ("<iq ...>"),
// empty when it has none. One pass over the tag.
std::string_view attributeOf(std::string_view tag, std::string_view name) {
    // Starts behind the '<' and steps over the element's name. The tag must therefore begin with
    // its '<', as pending_ does at a stanza's start.
    std::size_t at = 1;
    while (at < tag.size() && !isSpace(tag[at]) && tag[at] != '>' && tag[at] != '/')
        ++at;
    for (;;) {
        while (at < tag.size() && isSpace(tag[at]))
            ++at;
        const std::size_t nameStart = at;
        while (at < tag.size() && tag[at] != '=' && !isSpace(tag[at]) && tag[at] != '>' &&
               tag[at] != '/')
            ++at;
        // The whole name is taken and compared, so looking for "id" does not match "xid". The loop
        // must read the value before it can go on, because a value may itself contain text like "
        // id='r1'".
        const std::string_view found = tag.substr(nameStart, at - nameStart);
        while (at < tag.size() && isSpace(tag[at]))
            ++at;
        // An empty name means the '>' or '/' was reached; a name without '=' is malformed. Both
        // end the search as if the attribute were missing.
        if (found.empty() || at >= tag.size() || tag[at] != '=')
            return {};
        ++at;
        while (at < tag.size() && isSpace(tag[at]))
            ++at;
        if (at >= tag.size() || (tag[at] != '"' && tag[at] != '\''))
            return {};
        const char quote = tag[at++];
        const std::size_t end = tag.find(quote, at);
        if (end == std::string_view::npos)
            return {};
        if (found == name)
            return tag.substr(at, end - at);
        at = end + 1;
    }
}

}  // namespace

// Only the limits survive: held bytes, depth, header count and an earlier refusal all go, so the
// next byte is read as the start of a stream.
void StreamGuard::reset() {
    *this = StreamGuard(limits_);
}

// Keeps the first reason and returns false, so callers can return its result directly. The held
// bytes are dropped and never reach the parser.
bool StreamGuard::refuse(std::string why) {
    if (refusal_.empty())
        refusal_ = std::move(why);
    pending_.clear();
    return false;
}

// The first bound exceeded names the drop. The pointer is stored, not the text, so `why` must
// outlive the stanza; the callers pass literals. The memory is given back here because nothing
// more of this stanza is stored.
void StreamGuard::overLimit(const char* why) {
    if (skipping_)
        return;
    skipping_ = true;
    skipWhy_ = why;
    pending_.clear();
    pending_.shrink_to_fit();
}

bool StreamGuard::flush(Sink& sink) {
    if (pending_.empty())
        return true;
    const bool ok = sink.forward(pending_);
    pending_.clear();
    // The buffer is kept for the next stanza unless an awaited result with a larger bound made it
    // grow past the usual size.
    if (pending_.capacity() > limits_.maxStanzaBytes)
        pending_.shrink_to_fit();
    return ok || refuse("the XML parser refused the stream");
}

bool StreamGuard::stanzaDone(Sink& sink) {
    stanzaOpen_ = false;
    // The larger bound belongs to one result only, so it is taken back before the next stanza,
    // whether this one passed or was dropped.
    stanzaBound_ = limits_.maxStanzaBytes;
    // The id is moved out first, which leaves the member ready for the next stanza while the sink
    // is still told about this one.
    const std::string resultId = std::move(resultId_);
    resultId_.clear();
    if (skipping_) {
        skipping_ = false;
        sink.dropped(name_, skipWhy_);
        if (!resultId.empty())
            sink.droppedResult(resultId, skipWhy_);
        return true;
    }
    return flush(sink);
}

void StreamGuard::readResultBound(Sink& sink) {
    // Only the stanza's start tag is held here (what came before it went on).
    if (skipping_ || name_ != "iq")
        return;
    // A view into pending_, valid as long as nothing is appended; startTagDone() calls this right
    // after the '>', when pending_ ends with the start tag.
    const std::string_view tag = pending_;
    const std::string_view type = attributeOf(tag, "type");
    if (type != "result" && type != "error")
        return;
    const std::string_view id = attributeOf(tag, "id");
    if (id.empty())
        return;
    // Zero: nobody awaits it. A bound below the stream's keeps the stream's.
    const std::size_t bound = sink.resultBound(id);
    if (bound == 0)
        return;
    // With a stream bound of 1000, an asker's 5000 gives 5000 and an asker's 10 gives 1000. The id
    // is remembered only from here on, so droppedResult() is called just for results that were
    // awaited.
    stanzaBound_ = std::max(bound, limits_.maxStanzaBytes);
    resultId_.assign(id);
}

// depth_ is still the level of the element whose tag ended; it rises only at the end, for an
// element that stays open. With maxDepth 4, the fifth nested element arrives with depth_ 5 and is
// over the bound, even when it closes itself.
bool StreamGuard::startTagDone(bool selfClosing, Sink& sink) {
    state_ = State::Content;
    if (depth_ == 0) {
        // The stream header goes on at once: the parser opens the stream with it.
        if (!selfClosing)
            depth_ = 1;
        sawHeader_ = true;
        return flush(sink);
    }
    // The stanza is level 1, its children 2, and so on.
    if (depth_ > limits_.maxDepth)
        overLimit("nested too deeply");
    if (depth_ == 1)
        readResultBound(sink);
    if (selfClosing)
        return depth_ == 1 ? stanzaDone(sink) : true;
    ++depth_;
    return true;
}

// Only levels are counted, names are not compared: a mismatched end tag lowers the depth as well,
// and is left for the parser to reject.
bool StreamGuard::endTagDone(Sink& sink) {
    state_ = State::Content;
    if (depth_ <= 1) {
        // The stream's own end.
        depth_ = 0;
        stanzaOpen_ = false;
        return flush(sink);
    }
    --depth_;
    return depth_ == 1 ? stanzaDone(sink) : true;
}

bool StreamGuard::feed(std::string_view bytes, Sink& sink) {
    if (!refusal_.empty())
        return false;
    for (const char c : bytes) {
        // Flushing before the '<' is stored makes pending_ start exactly at the stanza, which both
        // the size bound and attributeOf() rely on.
        if (state_ == State::Content && c == '<' && depth_ == 1 && !stanzaOpen_) {
            // What came between stanzas goes on; the tag that starts here is held.
            if (!flush(sink))
                return false;
            stanzaOpen_ = true;
        }
        if (!skipping_)
            pending_.push_back(c);
        // The check follows the storing of the byte and compares with '>', so a stanza of exactly
        // stanzaBound_ bytes passes and one more byte drops it. The header cannot be dropped and
        // skipped like a stanza, so exceeding its bound refuses the stream.
        if (depth_ == 0) {
            if (++headerBytes_ > limits_.maxHeaderBytes)
                return refuse("the stream header is too long");
        } else if (stanzaOpen_ && !skipping_ && pending_.size() > stanzaBound_) {
            overLimit("too large");
        }

        switch (state_) {
            case State::Content:
                if (c == '<')
                    state_ = State::TagOpen;
                break;
            case State::TagOpen:
                if (c == '/') {
                    state_ = State::EndTag;
                } else if (c == '?') {
                    // One declaration is allowed, and only before the header.
                    if (depth_ != 0 || sawHeader_ || sawDeclaration_)
                        return refuse("a processing instruction in the stream");
                    sawDeclaration_ = true;
                    state_ = State::Declaration;
                } else if (c == '!') {
                    marker_.clear();
                    state_ = State::Bang;
                } else {
                    state_ = State::StartName;
                    attributes_ = 0;
                    if (depth_ == 1)
                        name_.assign(1, c);
                }
                break;
            case State::StartName:
                if (isSpace(c)) {
                    state_ = State::InTag;
                } else if (c == '/') {
                    state_ = State::TagSlash;
                } else if (c == '>') {
                    if (!startTagDone(false, sink))
                        return false;
                } else if (depth_ == 1 && name_.size() < kNameKept) {
                    name_.push_back(c);
                }
                break;
            case State::InTag:
                if (c == '"' || c == '\'') {
                    quote_ = c;
                    state_ = State::AttrValue;
                } else if (c == '=') {
                    // Attributes are counted by their '=' outside quotes, so an '=' within a value
                    // does not count.
                    if (++attributes_ > limits_.maxAttributes) {
                        if (depth_ == 0)
                            return refuse("the stream header has too many attributes");
                        overLimit("too many attributes");
                    }
                } else if (c == '/') {
                    state_ = State::TagSlash;
                } else if (c == '>') {
                    if (!startTagDone(false, sink))
                        return false;
                }
                break;
            // Only the quote that opened the value ends it, so '>', '/' and the other quote have
            // no effect on the depth.
            case State::AttrValue:
                if (c == quote_)
                    state_ = State::InTag;
                break;
            case State::TagSlash:
                if (c == '>') {
                    if (!startTagDone(true, sink))
                        return false;
                } else {
                    state_ = State::InTag;  // not well-formed; the parser says so
                }
                break;
            case State::EndTag:
                if (c == '>' && !endTagDone(sink))
                    return false;
                break;
            case State::Declaration:
                if (c == '>' && prev_ == '?')
                    state_ = State::Content;
                break;
            case State::Bang:
                marker_.push_back(c);
                // Checked at each character, so "<!D" and "<!-" are refused at once and marker_
                // never grows beyond the marker.
                if (!kCDataMarker.starts_with(marker_))
                    return refuse("a DTD, entity declaration or comment in the stream");
                if (marker_.size() == kCDataMarker.size()) {
                    if (depth_ < 2)
                        return refuse("character data outside a stanza");
                    state_ = State::CData;
                }
                break;
            case State::CData:
                // Looks at the last three bytes, so "]]]>" ends the section too, while tags inside
                // it are not counted.
                if (c == '>' && prev_ == ']' && prev2_ == ']')
                    state_ = State::Content;
                break;
        }
        // Updated even while skipping and kept between calls, so "]]>" or "?>" is recognised when
        // split over two reads.
        prev2_ = prev_;
        prev_ = c;
    }
    // Between stanzas nothing is held back: a ping or a whole stanza that
    // came in this read reaches the parser now.
    if (!stanzaOpen_)
        return flush(sink);
    return true;
}

}  // namespace xmpp
