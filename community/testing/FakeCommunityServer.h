/*
 * Queues each request with its reply block and runs the block, inside the test's own call, when
 * the test answers. Answered calls leave the queue, so the count and the first and last calls
 * describe only what is still waiting.
 */
#pragma once
// A forum that keeps every call until the test answers it.

#include <deque>
#include <string>
#include <utility>

#include "community/CommunityServer.h"

namespace community::testing {

class FakeCommunityServer : public CommunityServer {
  public:
    struct Call {
        net::RestOp op;
        foundation::Json fields;
        Reply reply;
    };

    void call(net::RestOp op, const foundation::Json& fields, Reply reply) override {
        calls.push_back({op, fields, std::move(reply)});
    }

    // Answers the oldest waiting call.
    void answer(const foundation::Json& reply, foundation::Status error = {}) {
        // Taken out of the queue before its block runs, because the block may send another call
        // and change the queue. At least one call must be waiting.
        Call call = std::move(calls.front());
        calls.pop_front();
        call.reply(reply, error);
    }
    void answerOk(foundation::Json extra = foundation::Json::object()) {
        // Overrides any status the test put in `extra`.
        extra["status"] = "0";
        answer(extra);
    }
    void answerLost() { answer(foundation::Json(), foundation::Status::error("timed out")); }

    // Answers the oldest waiting call of `op`; false when there is none.
    bool answerOp(net::RestOp op, const foundation::Json& reply, foundation::Status error = {}) {
        for (auto it = calls.begin(); it != calls.end(); ++it) {
            if (it->op != op)
                continue;
            Call call = std::move(*it);
            // Erased before the block runs; a call sent from the block would invalidate the
            // iterator.
            calls.erase(it);
            call.reply(reply, error);
            return true;
        }
        return false;
    }
    std::size_t count(net::RestOp op) const {
        std::size_t n = 0;
        for (const Call& c : calls)
            n += c.op == op ? 1 : 0;
        return n;
    }

    // Needs a waiting call, as does first().
    const Call& last() const { return calls.back(); }
    const Call& first() const { return calls.front(); }

    std::deque<Call> calls;
};

}  // namespace community::testing
