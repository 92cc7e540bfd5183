#include "messaging/reception/ReceiveMsgCGDObj.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace messaging {
namespace {

using foundation::Json;
using std::chrono::milliseconds;

struct Request {
    int at;     // ms from the start
    char kind;  // 'L' list, 'I' chat screen
    Json object;
};

struct Post {
    int at;
    std::string name;
    Json object;
    Json userInfo = nullptr;
    bool operator==(const Post&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Post& p) {
    return out << p.at << "ms " << p.name << " " << p.object.dump() << " " << p.userInfo.dump();
}

// The userInfo of a list post that announces `rooms`.
Json rooms(std::vector<Json> rooms) {
    return Json{{"rooms", Json(std::move(rooms))}};
}

Json info(int count, const std::string& jid) {
    return Json{{"RefreshMsgCount", std::to_string(count)}, {"RefreshMsgJID", jid}};
}

struct Case {
    const char* name;
    std::set<std::string> open;
    std::vector<Request> requests;
    std::vector<Post> posts;
};

std::vector<Post> run(const Case& c) {
    foundation::ScopedVirtualClock clock;
    const auto start = clock->now();
    std::mutex mutex;
    std::vector<Post> posts;
    auto batching = ReceiveMsgCGDObj::create(
        [&](const std::string& name, Json object, Json userInfo) {
            const auto at = std::chrono::duration_cast<milliseconds>(clock->now() - start);
            std::lock_guard lock(mutex);
            posts.push_back(
                {static_cast<int>(at.count()), name, std::move(object), std::move(userInfo)});
        },
        [&](const std::string& key) { return c.open.count(key) > 0; });
    for (const auto& r : c.requests) {
        clock->advanceTo(start + milliseconds(r.at));
        if (r.kind == 'L') {
            batching->postNotificationListNewMessageByObject(r.object);
        } else {
            batching->postNotificationIMInfoNewMessageByObject(r.object.get<std::string>());
        }
        clock->runDue();
    }
    clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(batching->pendingIMInfoCount(), 0u) << c.name;
    batching->shutdown();
    return posts;
}

TEST(ReceiveMsgCGDObjTest, ThrottlesTheListAndTheChatScreenPerConversation) {
    const Json listA = Json::array({"chat", "A"});
    const Json listB = Json::array({"room", "B"});
    const Json listC = Json::array({"room", "C"});
    std::vector<Request> tenList;
    for (int i = 0; i < 10; ++i)
        tenList.push_back({i * 100, 'L', i == 0 ? listA : listB});
    std::vector<Request> sixOpen;
    for (int i = 0; i < 6; ++i)
        sixOpen.push_back({i * 100, 'I', "A"});
    std::vector<Request> sixQuestion;
    for (int i = 0; i < 6; ++i)
        sixQuestion.push_back({i * 100, 'I', "Q|||77"});

    const Case cases[] = {
        // The gathered post names no conversation but lists each it gathered, once.
        {"ten list requests 0.1 s apart",
         {},
         tenList,
         {{0, "ListNewMessage", listA, rooms({listA})},
          {1100, "ListNewMessage", nullptr, rooms({listB})}}},
        {"a burst over three conversations",
         {},
         {{0, 'L', listA}, {50, 'L', listB}, {100, 'L', listC}, {150, 'L', listB}, {200, 'L', nullptr}},
         {{0, "ListNewMessage", listA, rooms({listA})},
          {400, "ListNewMessage", nullptr, rooms({listB, listC})}}},
        {"two list requests 0.3 s apart",
         {},
         {{0, 'L', listA}, {300, 'L', listB}},
         {{0, "ListNewMessage", listA, rooms({listA})},
          {300, "ListNewMessage", listB, rooms({listB})}}},
        {"a request that names nothing",
         {},
         {{0, 'L', nullptr}},
         {{0, "ListNewMessage", nullptr}}},
        {"three messages of an open chat within 0.5 s",
         {"A"},
         {{0, 'I', "A"}, {100, 'I', "A"}, {200, 'I', "A"}},
         {{0, "IMInfoNewMessage", info(1, "A")}, {700, "IMInfoNewMessage", info(2, "A")}}},
        {"six messages 0.1 s apart flush at the fifth pending",
         {"A"},
         sixOpen,
         {{0, "IMInfoNewMessage", info(1, "A")}, {500, "IMInfoNewMessage", info(5, "A")}}},
        {"a question conversation flushes too, under its JID",
         {"Q77"},
         sixQuestion,
         {{0, "IMInfoNewMessage", info(1, "Q")}, {500, "IMInfoNewMessage", info(5, "Q")}}},
        // Another conversation neither cancels nor empties the open one's post.
        {"two conversations keep their own pending posts",
         {"A", "B"},
         {{0, 'I', "A"}, {100, 'I', "A"}, {200, 'I', "B"}, {300, 'I', "B"}},
         {{0, "IMInfoNewMessage", info(1, "A")},
          {200, "IMInfoNewMessage", info(1, "B")},
          {600, "IMInfoNewMessage", info(1, "A")},
          {800, "IMInfoNewMessage", info(1, "B")}}},
        // The timer's post goes out whatever is open; the screen compares the JID.
        {"a closed conversation gets only its deferred post",
         {},
         {{0, 'I', "C"}, {100, 'I', "C"}},
         {{600, "IMInfoNewMessage", info(1, "C")}}},
        {"an object naming no conversation is dropped",
         {"ab"},
         {{0, 'I', "a|||b|||c"}, {100, 'I', "a|||b|||c"}, {200, 'I', ""}},
         {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c), c.posts) << c.name;
}

TEST(ReceiveMsgCGDObjTest, NothingIsPostedAfterShutdown) {
    foundation::ScopedVirtualClock clock;
    int posts = 0;
    auto batching = ReceiveMsgCGDObj::create([&](const std::string&, Json, Json) { ++posts; },
                                             [](const std::string&) { return true; });
    batching->postNotificationIMInfoNewMessageByObject("A");
    batching->postNotificationIMInfoNewMessageByObject("A");
    batching->postNotificationListNewMessageByObject(nullptr);
    batching->postNotificationListNewMessageByObject(nullptr);
    clock->runDue();
    EXPECT_EQ(posts, 2);
    batching->shutdown();
    clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(posts, 2);
}

}  // namespace
}  // namespace messaging
