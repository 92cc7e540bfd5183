#pragma once
// libstrophe reads the socket and feeds expat itself, with no hook of its
// own between the two. The stream puts its guard there instead: on the
// stream's I/O thread, every expat parser libstrophe sets up reads through a
// StreamGuard, and the text of an element reaches libstrophe in one piece
// (libstrophe appends each piece expat reports to what it holds with
// strncat, which costs the whole text again for every piece). The expat
// functions libstrophe calls are defined here and hand on to the library's
// own, so parsers of other threads (fontconfig's) are left as they are.

#include <string>
#include <string_view>

#include "platform/xmpp/StreamGuard.h"

namespace xmpp::detail {

class ReadObserver {
  public:
    virtual ~ReadObserver() = default;
    // A stanza beyond the bounds was skipped; the stream goes on.
    virtual void stanzaDropped(std::string_view name, std::string_view why) = 0;
    // The bound of the IQ result or error with this id (StreamGuard::Sink).
    virtual std::size_t resultBound(std::string_view id) {
        (void)id;
        return 0;
    }
    // A result with a bound of its own was skipped all the same.
    virtual void resultDropped(std::string_view id, std::string_view why) {
        (void)id;
        (void)why;
    }
    // The stream broke XMPP's rules; the parser reads nothing more of it.
    virtual void streamRefused(const std::string& why) = 0;
};

// From now on, parsers set up on the calling thread read through a guard
// with `limits` and report to `observer`; nullptr ends that.
void guardParsersOnThisThread(ReadObserver* observer, StreamLimits limits = {});

}  // namespace xmpp::detail
