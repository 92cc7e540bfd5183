#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace foundation {
namespace {

using namespace std::chrono_literals;

TEST(NotificationCenterTest, DeliversToObserversOfTheNameInOrderAddedOnThePostingThread) {
    NotificationCenter center;
    std::vector<std::string> calls;
    int owner = 0;
    center.addObserver(&owner, "a", [&](const Notification& n) {
        calls.push_back("first " + n.userInfo["k"].get<std::string>());
        EXPECT_EQ(n.object["id"], 7);
    });
    center.addObserver(&owner, "b", [&](const Notification&) { calls.push_back("other name"); });
    center.addObserver(&owner, "a", [&](const Notification&) { calls.push_back("second"); });
    center.post("a", Json{{"id", 7}}, Json{{"k", "v"}});
    EXPECT_EQ(calls, (std::vector<std::string>{"first v", "second"}));
    EXPECT_EQ(center.observerCount("a"), 2u);
    center.post("nobody listens", nullptr);
}

TEST(NotificationCenterTest, SenderFilter) {
    int senderA = 0;
    int senderB = 0;
    struct Case {
        const char* name;
        const void* filter;
        const void* postedBy;
        bool delivered;
    };
    const std::vector<Case> cases{
        {"no filter, anonymous post", nullptr, nullptr, true},
        {"no filter, post by A", nullptr, &senderA, true},
        {"filter A, post by A", &senderA, &senderA, true},
        {"filter A, post by B", &senderA, &senderB, false},
        {"filter A, anonymous post", &senderA, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationCenter center;
        bool called = false;
        center.addObserver(
            nullptr, "n", [&](const Notification&) { called = true; }, c.filter);
        center.post("n", nullptr, nullptr, c.postedBy);
        EXPECT_EQ(called, c.delivered);
    }
}

TEST(NotificationCenterTest, ObserverRemovedDuringDeliveryIsNotCalledAfterwards) {
    struct Case {
        const char* name;
        int removedBy;  // index of the observer that removes
        int removed;    // index of the observer removed
        std::vector<int> expected;
    };
    const std::vector<Case> cases{
        {"itself", 0, 0, {0, 1, 2, 1, 2}},
        {"a later one", 0, 2, {0, 1, 0, 1}},
        {"an earlier one", 1, 0, {0, 1, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationCenter center;
        std::vector<int> calls;
        std::vector<NotificationCenter::Token> tokens(3);
        bool removedOnce = false;
        for (int i = 0; i < 3; ++i) {
            tokens[i] = center.addObserver(nullptr, "n", [&, i](const Notification&) {
                calls.push_back(i);
                if (i == c.removedBy && !removedOnce) {
                    removedOnce = true;
                    center.removeObserver(tokens[c.removed]);
                }
            });
        }
        center.post("n");
        center.post("n");
        EXPECT_EQ(calls, c.expected);
    }
}

TEST(NotificationCenterTest, RemovalFromAnotherThreadWaitsForTheCallUnderWay) {
    NotificationCenter center;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> callDone{false};
    const auto token = center.addObserver(nullptr, "n", [&](const Notification&) {
        entered.set_value();
        released.wait();
        callDone = true;
    });
    std::thread poster([&] { center.post("n"); });
    entered.get_future().wait();

    auto removal = std::async(std::launch::async, [&] {
        center.removeObserver(token);
        return callDone.load();
    });
    EXPECT_EQ(removal.wait_for(50ms), std::future_status::timeout);
    release.set_value();
    EXPECT_TRUE(removal.get());  // returned only once the call had ended
    poster.join();
    center.post("n");  // not called again: `entered` would be set twice
}

TEST(NotificationCenterTest, RemovalByOwnerAndByOwnerAndName) {
    NotificationCenter center;
    int screen = 0;
    int other = 0;
    std::vector<std::string> calls;
    auto add = [&](const void* owner, const char* name, const char* label) {
        center.addObserver(owner, name,
                           [&calls, label](const Notification&) { calls.push_back(label); });
    };
    add(&screen, "a", "screen a");
    add(&screen, "b", "screen b");
    add(&other, "a", "other a");

    center.removeObserver(&screen, "a");
    center.post("a");
    center.post("b");
    EXPECT_EQ(calls, (std::vector<std::string>{"other a", "screen b"}));

    calls.clear();
    center.removeObserver(&screen);
    center.post("a");
    center.post("b");
    EXPECT_EQ(calls, (std::vector<std::string>{"other a"}));
    EXPECT_EQ(center.observerCount("b"), 0u);
}

TEST(NotificationCenterTest, RemovalTakesOnlyWhatItNames) {
    // Screens come and go while others keep observing: each removal takes
    // its own observers and nobody else's, and an owner may observe again.
    NotificationCenter center;
    int screen = 0;
    int other = 0;
    std::vector<std::string> calls;
    auto add = [&](const void* owner, const char* label) {
        return center.addObserver(owner, "a", [&calls, label](const Notification&) {
            calls.push_back(label);
        });
    };
    const auto first = add(&screen, "screen 1");
    add(&screen, "screen 2");
    add(nullptr, "nobody");
    add(&other, "other");

    center.removeObserver(first);
    center.removeObserver(first);
    center.post("a");
    EXPECT_EQ(calls, (std::vector<std::string>{"screen 2", "nobody", "other"}));

    calls.clear();
    center.removeObserver(&screen);
    center.removeObserver(&screen);
    add(&screen, "screen again");
    center.post("a");
    EXPECT_EQ(calls, (std::vector<std::string>{"nobody", "other", "screen again"}));

    calls.clear();
    center.removeObserver(&screen);
    center.removeObserver(&other, "b");
    center.removeObserver(static_cast<const void*>(nullptr));
    center.post("a");
    EXPECT_EQ(calls, (std::vector<std::string>{"other"}));
    EXPECT_EQ(center.observerCount("a"), 1u);
}

TEST(NotificationCenterTest, ObserverWithAQueueIsCalledThereLater) {
    NotificationCenter center;
    auto queue = DispatchQueue::serial("observer");
    std::promise<std::pair<bool, int>> got;
    center.addObserver(
        nullptr, "n",
        [&](const Notification& n) {
            got.set_value({queue->isCurrent(), n.object.get<int>()});
        },
        nullptr, queue);
    center.post("n", 42);
    auto f = got.get_future();
    ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(f.get(), std::make_pair(true, 42));
}

TEST(NotificationCenterTest, PostOnMainIsDeliveredWhenTheMainLoopRuns) {
    NotificationCenter center;
    std::vector<std::string> calls;
    center.addObserver(nullptr, "n", [&](const Notification& n) {
        EXPECT_TRUE(RunLoop::main().isMainThread());
        calls.push_back(n.userInfo.get<std::string>());
    });
    std::thread([&] {
        Notification n;
        n.name = "n";
        n.userInfo = "from a worker";
        center.postOnMain(n);
    }).join();
    EXPECT_TRUE(calls.empty());
    EXPECT_GE(RunLoop::main().runUntilIdle(), 1u);
    EXPECT_EQ(calls, (std::vector<std::string>{"from a worker"}));
}

TEST(NotificationCenterTest, DefaultCenterIsOneInstance) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

// Static objects that post and stop observing at exit run after the main
// thread's thread-local objects are gone.
TEST(NotificationCenterDeathTest, StaticObjectsMayPostAndStopObservingAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct Listener {
                NotificationCenter center;
                int heard = 0;
                Listener() {
                    center.addObserver(this, "closing", [this](const Notification&) { ++heard; });
                }
                ~Listener() {
                    center.post("closing");
                    center.removeObserver(this);
                    if (heard != 2)
                        std::abort();
                }
            };
            static Listener listener;
            listener.center.post("closing");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace foundation
