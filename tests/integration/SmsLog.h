#pragma once
// The stack's SMS gateway keeps every text the devserver "sent"; tests read
// verification codes and recovered passwords back from it.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <string>

#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {

// The first group of `pattern` in the newest text sent to `number`, waiting
// for it on the main loop; empty when none came.
inline std::string smsText(const std::string& number, const char* pattern) {
    httplib::Client client = controlClient();
    std::string found;
    waitUntil([&] {
        auto res = client.Get("/_control/sms?mobile=" + number);
        if (!res || res->status != 200)
            return false;
        auto texts = nlohmann::json::parse(res->body, nullptr, false);
        if (!texts.is_object() || !texts.contains("messages") || texts["messages"].empty())
            return false;
        std::smatch match;
        const std::string text = texts["messages"].back().value("text", "");
        if (!std::regex_search(text, match, std::regex(pattern)))
            return false;
        found = match[1];
        return true;
    });
    return found;
}

}  // namespace integration
