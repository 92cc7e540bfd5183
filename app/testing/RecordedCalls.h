#pragma once
// A fake server's memory of the calls made to it: each call's method and
// parameters, and its completion until the test answers it (or at once with
// the canned reply of its method, when the test gave one).

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

class RecordedCalls {
  public:
    using Reply = std::function<void(const foundation::Json& reply, const foundation::Status& error)>;
    struct Call {
        std::string method;
        foundation::Json params;
        Reply reply;
    };

    // Answers the oldest unanswered call of `method`; false when there is none.
    bool answer(const std::string& method, const foundation::Json& reply,
                const foundation::Status& error = foundation::Status::ok()) {
        for (auto& call : calls) {
            if (call.method == method && call.reply) {
                auto block = std::move(call.reply);
                call.reply = nullptr;
                block(reply, error);
                return true;
            }
        }
        return false;
    }
    std::vector<foundation::Json> paramsOf(const std::string& method) const {
        std::vector<foundation::Json> out;
        for (const auto& call : calls)
            if (call.method == method)
                out.push_back(call.params);
        return out;
    }

    std::map<std::string, foundation::Json> canned;
    std::deque<Call> calls;

  protected:
    void record(const std::string& method, foundation::Json params, Reply reply) {
        calls.push_back({method, std::move(params), nullptr});
        if (auto it = canned.find(method); it != canned.end()) {
            if (reply)
                reply(it->second, foundation::Status::ok());
        } else {
            calls.back().reply = std::move(reply);
        }
    }
};
