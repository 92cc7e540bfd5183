#pragma once
// A seed account's terminal in the operator's work-item rooms on the stack
// (an engine with the app's extensions, signed in as the account), and the
// devserver's HTTP calls the room tests make.

#include <algorithm>
#include <string>

#include "messaging/rooms/RoomOperations.h"
#include "platform/http/HttpClient.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/BusinessToken.h"
#include "tests/integration/EngineOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/questions/AppExtensionsRig.h"

namespace integration {

// POSTs `body` to the devserver; null when the call failed.
inline foundation::Json postJson(const std::string& path, const foundation::Json& body) {
    http::HttpClient client;
    auto reply = client.perform(withControlSecret(http::Request::post(
        stack().httpBase + path, http::Body::bytes(body.dump()), "application/json")));
    if (!reply.isOk())
        return foundation::Json();
    return foundation::Json::parse(reply->body, nullptr, false);
}

// A business REST call ("<service>/<method>") as `phone`, with a fresh token.
inline foundation::Json rest(const std::string& serviceAndMethod, foundation::Json body,
                             const std::string& phone) {
    return businessCall(serviceAndMethod, std::move(body), phone);
}

class WorkRoomMember {
  public:
    explicit WorkRoomMember(std::string user)
        : user_(std::move(user)), terminal_(user_), rig_(terminal_.rig()) {
        signInOnStack(rig_.services(), user_);
        rig_.services().password = stack().account(user_).password;
    }
    ~WorkRoomMember() { rig_.engine().disconnectXMPP(); }

    bool signIn() {
        rig_.engine().xmppInit();
        return waitUntil([&] { return rig_.engine().isXmppStatus() == 3; });
    }
    void enter(const std::string& room) { terminal_.extensions().roomOperations().joinRoom(room); }

  protected:
    messaging::testing::EngineRig& rig() { return rig_; }

  private:
    std::string user_;
    AppExtensionsRig terminal_;
    messaging::testing::EngineRig& rig_;
};

// The messaging server's record of `room` ({jid, members, persistent, ...});
// null when it does not list the room.
inline foundation::Json roomRecord(const std::string& room) {
    const auto rooms = AdminApi(stack()).get("/kovara/rooms");
    if (!rooms.isOk())
        return foundation::Json();
    for (const foundation::Json& r : rooms->json()) {
        if (r.value("jid", "") == stack().roomJidOf(room))
            return r;
    }
    return foundation::Json();
}

// Whether `user` becomes an occupant of `room`.
inline bool occupies(const std::string& room, const std::string& user) {
    return waitUntil([&] {
        const auto occupants = AdminApi(stack()).occupants(stack().roomJidOf(room));
        return occupants && std::find(occupants->begin(), occupants->end(), stack().jidOf(user)) !=
                                occupants->end();
    });
}

}  // namespace integration
