/*
 * Provides the fake server, the reply builder and the fixture that the list screen tests share. A
 * screen built from context() sends its queries to FakeQuestionListServer, which stores each one
 * with its reply callback; the test then looks at the stored calls and releases a callback through
 * answer(), usually with a page made by questionPage. Nothing is answered by itself, so a test
 * controls the order of replies and can inspect a screen while it is still waiting. Room messages
 * go into the store directly, without the server.
 */
#pragma once
// The list screens over a real message store, in a window inside a
// navigation controller, against a server that records each list call and
// answers when the test says.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chat/parts/testing/IMListTest.h"
#include "questions/lists/QuestionListServer.h"
#include "questions/lists/TDQueAndShortContentView.h"

namespace questions::testing {

// Every request becomes a Call labelled with a method name, and that name is what pending() and
// answer() select by.
class FakeQuestionListServer : public QuestionListServer {
  public:
    // A Call whose reply is empty has been answered. The params are filled only for handlequestion
    // and are null for the queries.
    struct Call {
        std::string method;
        std::string page;  // or the question id
        std::string tag;
        foundation::Json params;
        Reply reply;
    };

    void queryMyQuestions(const std::string& page, const std::string& spTag, Reply reply) override {
        calls.push_back({"qryquestionlistwithtag", page, spTag, nullptr, std::move(reply)});
    }
    void queryExpertGroups(const std::string& page, const std::string& tag, Reply reply) override {
        calls.push_back({"findExpertGroup", page, tag, nullptr, std::move(reply)});
    }
    void queryMyShortProcesses(const std::string& page, const std::string& spTag,
                               Reply reply) override {
        calls.push_back({"queryMySpInfoList", page, spTag, nullptr, std::move(reply)});
    }
    void questionDetail(const std::string& questionId, Reply reply) override {
        // The question id takes the page slot, so a test reads it from Call::page.
        calls.push_back({"qryquestion", questionId, "", nullptr, std::move(reply)});
    }
    void handleQuestion(const foundation::Json& params, Reply reply) override {
        calls.push_back({"handlequestion", "", "", params, std::move(reply)});
    }

    // The calls of `method` (and `tag` when given) not yet answered.
    std::vector<Call*> pending(const std::string& method, const std::string& tag = "") {
        // The pointers lead into the calls vector, so they hold only until the next request is
        // recorded, which may move its elements.
        std::vector<Call*> out;
        for (auto& call : calls)
            if (call.reply && call.method == method && (tag.empty() || call.tag == tag))
                out.push_back(&call);
        return out;
    }
    // Answers the oldest pending call of `method` (and `tag`).
    bool answer(const std::string& method, const foundation::Json& reply,
                const std::string& tag = "",
                const foundation::Status& error = foundation::Status::ok()) {
        auto open = pending(method, tag);
        if (open.empty())
            return false;
        // The callback is taken out and the slot emptied before it runs. It may send a further
        // request, for instance for the next page, which appends to calls and can invalidate the
        // pointer; and with the slot already empty the same call cannot be answered twice.
        auto block = std::move(open.front()->reply);
        open.front()->reply = nullptr;
        block(reply, error);
        return true;
    }

    // Answered calls stay here too, in order of arrival, so a test can count all requests made and
    // not only the open ones.
    std::vector<Call> calls;
};

// A list reply of `count` questions numbered from `first`.
inline foundation::Json questionPage(int first, int count, bool last,
                                     const std::string& status = "1") {
    // With first 3 and count 2 the rows are Q3 and Q4, each number also ending the serial number
    // and placed in the room id. Status 0 leaves the handler and the phone empty, as for a
    // question nobody has taken; a count of 0 gives an empty list.
    foundation::Json rows = foundation::Json::array();
    for (int i = first; i < first + count; ++i) {
        const std::string n = std::to_string(i);
        rows.push_back({{"question_id", "Q" + n},
                        {"question_status", status},
                        {"group_id", "dorva_1_13800000003_0_" + n + "_1"},
                        {"serial_no", "TD20260101" + n},
                        {"asker", "王芳"},
                        {"handler", status == "0" ? "" : "刘洋"},
                        {"handler_phone", status == "0" ? "" : "13800000004"},
                        {"question_time", "2026-01-05 09:00:00"},
                        {"is_busi_order", "0"}});
    }
    foundation::Json reply = {{"status", "0"}, {"sp_info_list", rows}};
    reply["is_last_page"] = last ? "1" : "0";
    return reply;
}

// Adds the list page context and a record of opened details to the message store fixture; each
// test starts with a new server and no opened details.
class QuestionListTest : public chatparts::testing::IMListTest {
  protected:
    // Each call makes a new context, but all of them share the fixture's store, server and center,
    // so several screens in one test see the same data.
    ListPageContext context() {
        ListPageContext c;
        c.app = &env.app();
        c.store = [store = store] { return store; };
        c.server = server;
        c.center = &center;
        // Stands in for the real detail screen: it keeps the row it was given, so a test can check
        // which question was opened, and returns an empty screen titled detail for the navigation
        // to show. It captures the fixture, so the context must not be used after the test ends.
        c.makeQuestionDetail = [this](const foundation::Json& row) {
            openedDetails.push_back(row);
            auto screen = std::make_shared<ui::ViewController>();
            screen->setTitle("detail");
            return screen;
        };
        return c;
    }

    // Shows `root` in a navigation controller in the window.
    void showRoot(std::shared_ptr<ui::ViewController> root) {
        // The controller and the window are kept in members so that they live on after this call;
        // settle() then runs before the test makes its first check.
        nav = std::make_shared<ui::NavigationController>(std::move(root));
        window = ui.showWindow(nav);
        settle();
    }

    // A question room's conversation with `unread` messages of `style`.
    void storeRoomMessage(const std::string& room, const std::string& id, const std::string& look,
                          const std::string& subtype = "1", const std::string& questionId = "Q1") {
        // Subtype 51 is stored with the type value 3 and anything else with 2. The question id
        // travels as bizid in the extra data, which ties the message to a question. An ASSERT in a
        // helper ends only the helper, so the calling test goes on after a failure.
        ASSERT_EQ(store->TDReceivedIMToDBandMode(
                      "room", room, std::string("13800000004"), id, std::string("好的"),
                      std::string("model_0"), std::string("2026-01-05 09:10:00"),
                      std::string("1001"), std::string(subtype == "51" ? "3" : "2"), look,
                      std::string("0"), std::string("kovara"), std::string("kovara"),
                      std::string("kovara"), std::string("kovara"),
                      foundation::Json{{"bizid", questionId}, {"qno", "N-7"}, {"state", "1"},
                                       {"subtype", subtype}}),
                  0);
    }

    std::shared_ptr<FakeQuestionListServer> server = std::make_shared<FakeQuestionListServer>();
    std::vector<foundation::Json> openedDetails;
};

}  // namespace questions::testing
