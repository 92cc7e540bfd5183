// The reply walk over every operation of the server client (see ReplyWalk.h).
// One program runs one shard, named by REPLY_WALK_SHARD, with its own stack
// and its own signed-in user; the table test needs no shard.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "app/MySingleton.h"
#include "net/RpcOperations.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "shell/AppDelegate.h"
#include "shell/VeskoMain.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/replies/ReplyWalk.h"

namespace integration::walk {
namespace {

TEST(ReplyWalkTable, EveryOperationOfTheServerClientHasAWalkEntry) {
    const std::vector<std::string_view> labels = net::allOperationLabels();
    // A label listed twice collapses in the set, and the two sizes then differ.
    const std::set<std::string_view> listed(labels.begin(), labels.end());
    EXPECT_EQ(listed.size(), labels.size()) << "two operations share a label";
    // These views outlive the scenes they come from, as the list scenes() returns is gone after
    // the loop; a scene's labels must therefore view text that lives on, as string literals do.
    std::set<std::string_view> walked;
    for (const Scene& scene : scenes()) {
        EXPECT_TRUE(std::any_of(shards().begin(), shards().end(),
                                [&](const Shard& s) { return s.number == scene.shard; }))
            << scene.name << ": no such shard";
        for (std::string_view label : scene.operations) {
            EXPECT_TRUE(listed.count(label)) << scene.name << " walks " << label
                                             << ", which the client's tables do not list";
            walked.insert(label);
        }
    }
    // An entry here must go once a scene walks its operation; being in both places is a failure.
    for (const auto& [label, reason] : unwalked()) {
        EXPECT_TRUE(listed.count(label)) << label << " is not an operation";
        EXPECT_FALSE(walked.count(label)) << label << " is walked and said not to be";
    }
    for (std::string_view label : labels)
        EXPECT_TRUE(walked.count(label) || unwalked().count(label))
            << label << " has no walk entry: name it in the scene whose screens call it";
}

const char* shardUser(int number) {
    for (const Shard& s : shards())
        if (s.number == number)
            return s.user;
    return nullptr;
}

// What the alerts and labels said under a bend, each text checked.
void checkShown(const std::vector<std::string>& alerts, const std::vector<std::string>& labels,
                const Bend& bend) {
    for (const std::string& message : alerts) {
        SCOPED_TRACE("alert \"" + message.substr(0, 120) + "\"");
        EXPECT_FALSE(message.empty()) << "an alert that says nothing";
        EXPECT_NE(message, "成功") << "a failure called a success";
        // True for an empty message as well, which therefore fails twice. "404" fails, "404 not
        // found" passes.
        EXPECT_FALSE(std::all_of(message.begin(), message.end(),
                                 [](char c) { return c >= '0' && c <= '9'; }))
            << "a number for words";
        const std::string fault = faultOfShownText(message, bend.refused);
        EXPECT_TRUE(fault.empty()) << fault;
    }
    for (const std::string& text : labels) {
        // Labels are held to less than alerts: one may be a bare number, and network failure text
        // passes even when the bend refuses every reply.
        const std::string fault = faultOfShownText(text, false);
        EXPECT_TRUE(fault.empty()) << "label \"" << text.substr(0, 120) << "\": " << fault;
    }
}

// With REPLY_WALK_TIMES set, each bent run's seconds on standard output:
// what a shard's seeds cost, for keeping its time in bounds.
class RunTimer {
  public:
    RunTimer(const Scene& scene, const Bend& bend)
        : scene_(scene), bend_(bend), start_(std::chrono::steady_clock::now()) {}
    // Printing from the destructor makes the time cover the whole scope of the timer, however that
    // scope is left.
    ~RunTimer() {
        if (!std::getenv("REPLY_WALK_TIMES"))
            return;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start_;
        std::printf("[walk time] %s | %s %d | %.1f s\n", scene_.name, bend_.how, bend_.seed,
                    took.count());
        std::fflush(stdout);
    }
    RunTimer(const RunTimer&) = delete;
    RunTimer& operator=(const RunTimer&) = delete;

  private:
    // Held by reference, so the scene and the bend must outlive the timer.
    const Scene& scene_;
    const Bend& bend_;
    std::chrono::steady_clock::time_point start_;
};

TEST(ReplyWalk, TheScreensOfTheShardStandEveryBentReply) {
    const char* shardText = std::getenv("REPLY_WALK_SHARD");
    if (!shardText)
        GTEST_SKIP() << "REPLY_WALK_SHARD names no shard";
    // Text that is no number gives 0, and no shard has that number, so it ends at the same
    // assertion as an unknown shard.
    const int shard = std::atoi(shardText);
    const char* user = shardUser(shard);
    ASSERT_NE(user, nullptr) << "no shard " << shardText;
    // A shard walked in parts ("k/n", each its own ctest entry): every part
    // runs each scene on sound replies, and part k every n-th of the
    // shard's bent runs from the k-th, so that no entry takes too long on a
    // busy machine.
    int part = 0, parts = 1;
    if (const char* partText = std::getenv("REPLY_WALK_PART")) {
        ASSERT_EQ(std::sscanf(partText, "%d/%d", &part, &parts), 2) << partText;
        // Parts count from 0: 0/3, 1/3 and 2/3 cover a shard, and 3/3 is refused.
        ASSERT_TRUE(parts >= 1 && part >= 0 && part < parts) << partText;
    }
    int bentRun = 0;
    ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";

    // Declared before the delegate and so destroyed after it: the directory is still there while
    // the local delegate is let go.
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), user);
    ASSERT_TRUE(delegate);
    MySingleton& services = MySingleton::instance();
    Control control;
    Walk walk(*delegate, services);
    walk.settle();

    for (const Scene& scene : scenes()) {
        if (scene.shard != shard)
            continue;
        SCOPED_TRACE(scene.name);
        // Sound replies: the scene's screens call what it says they call.
        walk.setBend(nullptr, nullptr);
        if (scene.prepare)
            scene.prepare(walk);
        // The requests of `prepare` must be finished before the counts are taken, or they would be
        // credited to the scene.
        walk.settle();
        const auto before = net::OperationLog::sent();
        scene.run(walk);
        walk.settle();
        const auto after = net::OperationLog::sent();
        for (std::string_view label : scene.operations) {
            const std::string key(label);
            // Counts grow over the whole program, so only the difference tells: 4 before and 4
            // after means this scene did not send it, though an earlier one did. An absent label
            // counts as 0.
            const int was = before.count(key) ? before.at(key) : 0;
            const int is = after.count(key) ? after.at(key) : 0;
            EXPECT_GT(is, was) << scene.name << " did not call " << label;
        }
        walk.reset();
        walk.alerts().clear();

        for (const Bend& bend : bends()) {
            if (!runsUnder(scene, bend))
                continue;
            // The count runs from 0 across all scenes of the shard, skipped runs included: part
            // 1/3 takes runs 1, 4, 7 and so on. With no part named it is 0 of 1, which takes them
            // all.
            if (bentRun++ % parts != part)
                continue;
            SCOPED_TRACE(std::string(bend.how) + " " + std::to_string(bend.seed));
            const RunTimer timer(scene, bend);
            if (scene.prepare)
                scene.prepare(walk);
            // The kept state is read only once the replies to `prepare` are in, or they would look
            // like a change made by the bent run.
            walk.settle();
            const std::string kept = scene.stored ? scene.stored(walk) : std::string();
            walk.setBend(&bend, &control);
            if (!scene.bendsLate)
                walk.bendFromHere();
            scene.run(walk);
            walk.settle();
            // Asked before endBend(), which makes bend() null again. It catches a `bendsLate`
            // scene that never reached its bendFromHere().
            EXPECT_TRUE(walk.bend()) << scene.name << " never bent its replies";
            // Labels come first, because takeAlerts() removes the overlays whose labels count too.
            const std::vector<std::string> labels = walk.shownTexts();
            walk.takeAlerts();
            // Replies must be sound again before `recover` runs and before the next scene
            // prepares.
            walk.endBend();
            checkShown(walk.alerts(), labels, bend);
            walk.alerts().clear();
            if (scene.recover)
                scene.recover(walk);
            walk.reset();
            walk.settle();
            // Alerts raised during recovery and reset belong to no bend and are dropped unchecked.
            walk.alerts().clear();
            // Other bends may leave replies that can be read, and storing those is no fault, so
            // only refused ones are compared.
            if (bend.refused && scene.stored)
                EXPECT_EQ(scene.stored(walk), kept) << "a refused reply was kept";
        }
    }
    EXPECT_EQ(net::OperationLog::unlisted(), std::vector<std::string>())
        << "the client called operations its tables do not list";
    // The walk's delegate, not the local one: a scene may have started the app again through
    // relaunched().
    shell::quitApp(walk.delegate(), services);
}

}  // namespace
}  // namespace integration::walk
