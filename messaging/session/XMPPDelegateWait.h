#pragma once
// The ids of sent messages that wait for the server's receipt, and one
// deadline per id: when it passes with the id still waiting, the message
// becomes failed (4). Deadlines run on the clock and block no thread, so a
// burst of any size fails each message at its own deadline.
//
// The screens add an id before sending; the server's receipt, the deadline
// or the group send takes it off. Every operation may be called from any
// thread; a deadline finishes on the main queue.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "messaging/session/XMPPDelegateCategory.h"
#include "platform/foundation/Clock.h"

namespace messaging {

class XMPPDelegateWait : public XMPPDelegateCategory<XMPPDelegateWait> {
  public:
    // The wait the chat screens start for every message they send.
    static constexpr int kSendWaitSeconds = 15;

    ~XMPPDelegateWait();

    // Adds the id unless it already waits.
    void addIDInWaitSendArray(const std::string& messageId);
    // The waiting ids, in the order they were added.
    std::vector<std::string> waitingSendArray() const;
    bool ishaveMessageIDInWaitingSendArray(const std::string& messageId) const;
    // Removes every occurrence of the id.
    void deleteIDInWaitSendArray(const std::string& messageId);

    // Starts (or restarts) the deadline of the id, `seconds` from now.
    void startWaitSendOperation(const std::string& messageId, int seconds);
    std::size_t pendingWaitCount() const;

  private:
    struct Deadline {
        std::weak_ptr<foundation::Clock> clock;
        foundation::Clock::Token token = 0;
    };
    void finishWaitSend(const std::string& messageId);
    static void cancel(const Deadline& deadline);

    mutable std::mutex mutex_;
    std::vector<std::string> waiting_;                     // guarded by mutex_
    std::unordered_map<std::string, Deadline> deadlines_;  // guarded by mutex_
};

}  // namespace messaging
