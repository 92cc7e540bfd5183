/*
 * Stands in for the home server by recording calls instead of sending them. A HomeTest sets kAdmin
 * as the user's mobile, context() points the code under test at the fixture's own objects, and
 * each accepted query then waits in requests, in call order, until the test passes its index to
 * answer(). Directory syncs carry no callback, so they are only logged in syncs.
 */
#pragma once
// What the home tests share: a private services object and notification
// centre, the toolkit's test environment on a virtual clock, a scripted
// server whose requests the test answers, and the hints shown.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/testing/AppTestEnvironment.h"
#include "home/HomeContext.h"
#include "home/HomeServer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace home::testing {

inline constexpr const char* kAdmin = "13800000001";

class ScriptedHomeServer : public HomeServer {
  public:
    // One shape serves all three queries: noticeList keeps its read status in offsetDay, and only
    // observerUnits fills options; the others leave it null.
    struct Request {
        std::string what;  // method, or the kind's method
        std::string phone;
        std::string offsetDay;
        foundation::Json options;
        Callback answer;
    };
    std::vector<Request> requests;
    std::vector<std::pair<bool, bool>> syncs;

    void noticeList(const std::string& phone, const std::string& readStatus,
                    Callback callback) override {
        requests.push_back({"shownoticeandrole", phone, readStatus, nullptr, std::move(callback)});
    }
    void observerTotal(const std::string& phone, const std::string& offsetDay,
                       Callback callback) override {
        requests.push_back({"watcherfq", phone, offsetDay, nullptr, std::move(callback)});
    }
    bool observerUnits(int kind, const std::string& phone, const std::string& offsetDay,
                       const foundation::Json& options, Callback callback) override {
        // Indexed by kind. Kinds 0 and 4 share a method name, so a test cannot tell them apart by
        // what alone.
        static const char* methods[] = {"watcherqsol", "watcherqsat", "watcherqres",
                                        "watcheresol", "watcherqsol"};
        // A kind outside 0 to 4 is refused before anything is recorded, so its callback never
        // runs.
        if (kind < 0 || kind > 4)
            return false;
        requests.push_back({methods[kind], phone, offsetDay, options, std::move(callback)});
        return true;
    }
    void syncDirectory(bool full, bool isAuto) override { syncs.emplace_back(full, isAuto); }

    // Answers request `index` with a reply (or an error).
    void answer(std::size_t index, const foundation::Json& reply,
                const foundation::Status& error = foundation::Status::ok()) {
        // at() throws for an index not yet recorded. Answered requests stay in the list, so later
        // indexes do not shift.
        requests.at(index).answer(reply, error);
    }
};

class HomeTest : public ::testing::Test {
  protected:
    HomeTest() { env.app().setUserMobile(kAdmin); }

    HomeContext context() {
        HomeContext c;
        c.app = &env.app();
        c.server = server;
        c.center = &center;
        // The hint captures the fixture, and app and center are raw pointers into it, so a context
        // must not be used after its test ends.
        c.hint = [this](const std::string& message) { hints.push_back(message); };
        return c;
    }

    AppTestEnvironment env;
    ui::testing::UiTestEnvironment ui;
    foundation::NotificationCenter center;
    std::shared_ptr<ScriptedHomeServer> server = std::make_shared<ScriptedHomeServer>();
    std::vector<std::string> hints;
};

}  // namespace home::testing
