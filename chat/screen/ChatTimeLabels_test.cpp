// Time labels follow one rule wherever the rows come from: a chat open while
// they arrive (own rows as the composer appends them, the rest as the engine
// announces them), the same chat opened afterwards, and after a restart (a
// new store over the same file, a new screen).

#include <gtest/gtest.h>

#include "chat/screen/testing/IMInfoTest.h"

namespace chatscreen {
namespace {

struct Step {
    // "own", "A" or "B" (members), "notice" (a membership notice, stored
    // under the user's own mobile as reception does), "system" (a server
    // notice stored under the system account).
    const char* who;
    int minute;
    bool label;
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

class ChatTimeLabels : public testing::IMInfoTest {
  protected:
    void put(const std::string& room, const std::string& id, const Step& step) {
        char date[32];
        std::snprintf(date, sizeof date, "2026-01-05 09:%02d:00", step.minute);
        const std::string who = step.who;
        std::string phone = who == "A" ? "13800000002" : who == "B" ? "13800000003" : kMobile;
        std::string style = "1";
        std::string from = who == "own" ? "1" : "2";
        if (who == "notice") {
            style = "4";
            from = "3";
        } else if (who == "system") {
            phone = "900";
            style = "4";
            from = "5001";
        }
        ASSERT_EQ(store->receivedIMToDBandMode(
                      std::string("room"), room, phone, id, "第" + id + "条",
                      std::string("2"), std::string(date), style, from, std::string("0"),
                      std::string("kovara"), std::string("kovara"), std::string("kovara"),
                      std::string("kovara"), std::string("kovara")),
                  0);
    }

    std::vector<bool> labels() {
        std::vector<bool> out;
        for (const auto& row : chat->core().rows().rows())
            out.push_back(row.isShowMsgDate);
        return out;
    }
};

TEST_F(ChatTimeLabels, OneRuleLiveReopenedAndRestarted) {
    const Sequence sequences[] = {
        {"an own row under a notice",
         {{"notice", 0, true}, {"own", 1, true}, {"own", 2, false}, {"A", 3, true},
          {"notice", 4, true}, {"notice", 5, false}, {"own", 6, true}}},
        {"a member's rows minutes apart",
         {{"A", 0, true}, {"A", 3, false}, {"A", 9, true}, {"A", 14, false}, {"own", 15, true},
          {"own", 21, true}, {"B", 22, true}}},
        {"notices of the server and of the room",
         {{"own", 0, true}, {"system", 1, true}, {"system", 2, false}, {"notice", 3, false},
          {"own", 4, true}, {"system", 10, true}, {"B", 11, true}}},
    };
    int n = 0;
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        // Each sequence in a room of its own.
        const std::string room = "labels-room-" + std::to_string(n);
        std::vector<bool> expected;
        for (const Step& step : sequence.steps)
            expected.push_back(step.label);

        // Live: the chat is open while the rows come.
        open("room", room, "标签");
        for (const Step& step : sequence.steps) {
            const std::string id = "label-" + std::to_string(n++);
            put(room, id, step);
            if (std::string(step.who) == "own")
                chat->core().addANewMessage();
            else
                chat->core().IMInfoNewMessage({{"RefreshMsgJID", room}, {"RefreshMsgCount", "1"}});
        }
        EXPECT_EQ(labels(), expected) << "live";
        nav->popViewController(false);
        settle();

        // Reopened.
        open("room", room, "标签");
        EXPECT_EQ(labels(), expected) << "reopened";
        nav->popViewController(false);
        settle();

        // Restarted: the rows as read back from the file by a new store.
        auto previous = store;
        store = MessageStoreTest::open("IM_tester.db");
        open("room", room, "标签");
        EXPECT_EQ(labels(), expected) << "restarted";
        nav->popViewController(false);
        settle();
        store = previous;
    }
}

}  // namespace
}  // namespace chatscreen
