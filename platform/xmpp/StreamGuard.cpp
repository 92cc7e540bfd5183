#include "platform/xmpp/StreamGuard.h"

namespace xmpp {

namespace {

constexpr std::string_view kCDataMarker = "[CDATA[";
// Enough of a stanza's name to say what was dropped.
constexpr std::size_t kNameKept = 32;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

void StreamGuard::reset() {
    *this = StreamGuard(limits_);
}

bool StreamGuard::refuse(std::string why) {
    if (refusal_.empty())
        refusal_ = std::move(why);
    pending_.clear();
    return false;
}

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
    if (pending_.capacity() > limits_.maxStanzaBytes)
        pending_.shrink_to_fit();
    return ok || refuse("the XML parser refused the stream");
}

bool StreamGuard::stanzaDone(Sink& sink) {
    stanzaOpen_ = false;
    if (skipping_) {
        skipping_ = false;
        sink.dropped(name_, skipWhy_);
        return true;
    }
    return flush(sink);
}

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
    if (selfClosing)
        return depth_ == 1 ? stanzaDone(sink) : true;
    ++depth_;
    return true;
}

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
        if (state_ == State::Content && c == '<' && depth_ == 1 && !stanzaOpen_) {
            // What came between stanzas goes on; the tag that starts here is held.
            if (!flush(sink))
                return false;
            stanzaOpen_ = true;
        }
        if (!skipping_)
            pending_.push_back(c);
        if (depth_ == 0) {
            if (++headerBytes_ > limits_.maxHeaderBytes)
                return refuse("the stream header is too long");
        } else if (stanzaOpen_ && !skipping_ && pending_.size() > limits_.maxStanzaBytes) {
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
                if (!kCDataMarker.starts_with(marker_))
                    return refuse("a DTD, entity declaration or comment in the stream");
                if (marker_.size() == kCDataMarker.size()) {
                    if (depth_ < 2)
                        return refuse("character data outside a stanza");
                    state_ = State::CData;
                }
                break;
            case State::CData:
                if (c == '>' && prev_ == ']' && prev2_ == ']')
                    state_ = State::Content;
                break;
        }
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
