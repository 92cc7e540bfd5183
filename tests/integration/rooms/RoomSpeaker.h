#pragma once
// Rooms of the stack's messaging server for the room tests: made as the room
// service makes them, who is in them, and another member talking in one from
// a bare client.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/integration/AdminApi.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/XmppTestClient.h"

namespace integration {

inline std::string messageId(int i) {
    return "rm-" + std::to_string(i);
}

inline std::string makeUser() {
    const std::string user = newUser("1398100");
    EXPECT_TRUE(AdminApi(stack()).createUser(user, passwordOf(user)).isOk());
    return user;
}

// A room as the room service makes it: persistent, members only, its owner
// and members affiliated.
inline std::string makeRoom(const std::string& owner, const std::vector<std::string>& members) {
    static std::atomic<int> next{0};
    const std::string room = "back_" + std::to_string(::getpid()) + "x" + std::to_string(next++);
    const AdminApi admin(stack());
    EXPECT_TRUE(admin.setAffiliation(stack().roomJidOf(room), stack().jidOf(owner), "owner").isOk());
    for (const auto& member : members) {
        EXPECT_TRUE(
            admin.setAffiliation(stack().roomJidOf(room), stack().jidOf(member), "member").isOk());
    }
    return room;
}

inline bool inRoom(const std::string& room, const std::string& user) {
    const auto found = AdminApi(stack()).occupants(stack().roomJidOf(room));
    return found && std::count(found->begin(), found->end(), stack().jidOf(user)) > 0;
}

// The other member, on a bare client. The room's echo of a message to its
// writer is the proof the room accepted it.
class Speaker {
  public:
    Speaker(std::string user, std::string room) : user_(std::move(user)), room_(std::move(room)) {}

    // Signs in (again) and enters the room, without its history.
    void enter() {
        client_ = std::make_unique<XmppTestClient>(stack());
        ASSERT_TRUE(client_->connect(user_, passwordOf(user_), "raw").isOk());
        const std::string nick = stack().roomJidOf(room_) + "/" + user_ + "_raw";
        client_->send("<presence to='" + nick +
                      "'><x xmlns='http://jabber.org/protocol/muc'><history maxstanzas='0'/>"
                      "</x></presence>");
        ASSERT_TRUE(client_->waitFor(
            [&](const Element& e) { return e.name == "presence" && e.attr("from") == nick; }));
    }

    void say(const std::vector<int>& which) {
        for (int i : which) {
            said_.insert(messageId(i));
            client_->send("<message type='groupchat' to='" + stack().roomJidOf(room_) + "' id='" +
                          messageId(i) + "'><body>第" + std::to_string(i) +
                          "条 room message</body></message>");
        }
    }
    void say(int from, int to) {
        std::vector<int> which;
        for (int i = from; i < to; ++i)
            which.push_back(i);
        say(which);
    }

    // Takes the echoes until every message said has come back, or none came
    // for `quiet`.
    void collect(std::chrono::milliseconds quiet = std::chrono::seconds(15)) {
        while (accepted_.size() < said_.size()) {
            auto echo = client_->waitFor(
                [&](const Element& e) {
                    return e.name == "message" && e.attr("type") == "groupchat" &&
                           said_.count(e.attr("id"));
                },
                quiet);
            if (!echo)
                return;
            accepted_.insert(echo->attr("id"));
        }
    }

    // Of the first `count`, those the room has not echoed.
    std::vector<int> unaccepted(int count) const {
        std::vector<int> left;
        for (int i = 0; i < count; ++i) {
            if (!accepted_.count(messageId(i)))
                left.push_back(i);
        }
        return left;
    }
    const std::set<std::string>& accepted() const { return accepted_; }

  private:
    std::string user_;
    std::string room_;
    std::unique_ptr<XmppTestClient> client_;
    std::set<std::string> said_;
    std::set<std::string> accepted_;
};

}  // namespace integration
