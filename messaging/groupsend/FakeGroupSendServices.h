/*
 * Stands in for the app in tests: plain fields script the answers, and alerts and posts are
 * recorded for later checks, with replies delivered through the real main queue.
 */
#pragma once
// Scripted group-send services for tests.

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "messaging/groupsend/GroupSendServices.h"
#include "platform/foundation/DispatchQueue.h"

namespace messaging::groupsend::testing {

class FakeGroupSendServices : public GroupSendServices {
  public:
    std::set<std::string> users;  // numbers of messaging users
    foundation::Json reply;
    foundation::Status error = foundation::Status::ok();

    std::vector<std::string> alerts;
    std::vector<std::pair<std::string, std::string>> posts;  // method, body

    bool isVeskoUserForMobile(const std::string& number) override {
        return users.count(number) > 0;
    }
    // The prefix lets a test tell a display name from a bare number in a title.
    std::string nameFromDBMobile(const std::string& number) override { return "N" + number; }
    std::string getJIDWithCountryCode(const std::string& number) override { return number; }
    // The dots matter: they show where a version is stripped ("321") and where it is kept
    // ("3.2.1").
    std::string getCurrAppVersion() override { return "3.2.1"; }
    void showAlert(const std::string& message) override {
        std::lock_guard lock(mutex);
        alerts.push_back(message);
    }
    void postContacts(const std::string& method, const std::string& body, Reply done) override {
        {
            std::lock_guard lock(mutex);
            posts.emplace_back(method, body);
        }
        // Reply and error are copied when the post is made, so a test sets them before sending and
        // may change them afterwards for the next message. The reply runs only once the main queue
        // is serviced, not inside this call.
        foundation::DispatchQueue::main()->async(
            [done = std::move(done), r = reply, e = error] { done(r, e); });
    }

    std::mutex mutex;
};

}  // namespace messaging::groupsend::testing
