/*
 * Gives tests a conversation list whose outward calls can be read back afterwards. The fixture
 * installs its recording host and picture folder globally when built and takes them back when
 * destroyed. A test fills the store, calls show(), acts on the list, lets settle() run the queued
 * work, then compares listedJids() or the host's records.
 */
#pragma once
// A conversation list over a real message store, in a window inside a
// navigation controller, with a host that records what the list asks of the
// application delegate.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/parts/IMListHost.h"
#include "chat/parts/IMListViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Animator.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "store/messages/testing/MessageStoreTest.h"

namespace chatparts::testing {

inline std::filesystem::path resourcesFolder() {
    return std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images";
}

class RecordingHost : public IMListHost {
  public:
    struct BadgeCall {
        std::string mode;
        std::int64_t num;
        std::optional<std::string> jid;
    };
    std::vector<BadgeCall> badgeCalls;
    // Holds the latest text for a tab, not a history. A badge set to empty text still leaves an
    // entry, which tells it from a tab whose badge was not touched.
    std::map<int, std::string> tabBadges;
    // Stays empty until the list sets a number, so an icon badge set to 0 can be told from none
    // set.
    std::optional<std::int64_t> iconBadge;
    std::vector<int> poppedTabs;
    std::vector<int> selectedTabs;
    std::vector<IMChatOpening> openings;
    int listIndex = 1;
    int questionIndex = 2;

    void changeBadgeMode(const std::string& mode, std::int64_t num,
                         const std::optional<std::string>& jid) override {
        badgeCalls.push_back({mode, num, jid});
    }
    int getMsgListInTabbarIndex() override { return listIndex; }
    int getTDQueInTabbarIndex() override { return questionIndex; }
    void setBadgeValue(const std::string& value, int index) override { tabBadges[index] = value; }
    void setIconBadgeNumber(std::int64_t number) override { iconBadge = number; }
    void popTabToRoot(int index) override { poppedTabs.push_back(index); }
    void setSelectedBar(int index) override { selectedTabs.push_back(index); }
    // Keeps the opening for the test and answers with a plain titled controller, so navigation can
    // be tested without building a chat.
    std::shared_ptr<ui::ViewController> makeChatScreen(const IMChatOpening& opening) override {
        openings.push_back(opening);
        auto chat = std::make_shared<ui::ViewController>();
        chat->setTitle(opening.otherName);
        // As the chat screen: its rows begin under the navigation bar.
        chat->setExtendsUnderTopBar(false);
        return chat;
    }
    // Group sends started, and what the engine answers.
    std::vector<std::vector<std::string>> groupSends;
    // Unset by default; startGS() then records the numbers and answers with empty text.
    std::function<std::string(const std::vector<std::string>&)> answerGroupSend;
    std::string startGS(const std::vector<std::string>& numbers) override {
        groupSends.push_back(numbers);
        return answerGroupSend ? answerGroupSend(numbers) : std::string();
    }
};

class IMListTest : public MessageStoreTest {
  protected:
    IMListTest() {
        auto& pictures = media::ImageResources::shared();
        // Read before the reset below replaces it; the destructor needs it to put the shared
        // pictures back for later tests.
        previousFolder_ = pictures.folder();
        pictures.reset(resourcesFolder(), 2);
        setIMListHost(&host);
    }
    ~IMListTest() override {
        // Pending transitions and timers hold screens: let them run out while
        // the centre and the store still live.
        ui.advance(120);
        // The screens go first and the host is unregistered after them, so a call made while they
        // are torn down still finds it. The host member itself is destroyed after this body, when
        // the global pointer no longer names it.
        list.reset();
        nav.reset();
        window.reset();
        setIMListHost(nullptr);
        media::ImageResources::shared().reset(previousFolder_, 2);
    }

    void SetUp() override {
        MessageStoreTest::SetUp();
        engine->setIsXmppStatus(kXmppStatusConnected);
    }

    // Shows a new list (expert mode as asked) in a navigation controller.
    void show(bool expert = false) {
        IMListViewController::Dependencies deps;
        // Copies the fixture's store handle as it is now; a list already shown does not see a
        // later change of the member.
        deps.store = [store = store] { return store; };
        deps.app = &env.app();
        deps.center = &center;
        // Answers with the directory as it stands at the time of the query, so a test can change
        // the results between searches.
        deps.searchDirectory = [this](const std::string& text) {
            directoryQueries.push_back(text);
            return directory;
        };
        list = std::make_shared<IMListViewController>(deps);
        list->setIsShowQuestionMsg(expert);
        nav = std::make_shared<ui::NavigationController>(list);
        window = ui.showWindow(nav);
        // The work queued by showing the list has run when show() returns, so a test can read the
        // rows at once.
        settle();
    }

    // Runs the queues and the main queue until quiet.
    void settle() { ui.advance(0); }

    // Gives the rows in list order. A conversation row yields its phone for mode "chat" and its
    // room for other modes; a row that is plain text is passed on unchanged.
    std::vector<std::string> listedJids() const {
        std::vector<std::string> jids;
        for (const auto& row : list->listArray()) {
            if (const auto* record = std::get_if<ConversationRow>(&row))
                jids.emplace_back(record->mode() == "chat" ? record->phoneJID()
                                                           : record->roomJID());
            else
                jids.push_back(std::get<std::string>(row));
        }
        return jids;
    }

    void pinRoom(const std::string& room) {
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_EQ(store->insertTable4NewMode("room", room, "no", "yes", "yes", "yes", "", "", ""),
                  0);
    }
    void addMembers(const std::string& room, int count, bool withOwn = false) {
        for (int i = 0; i < count; ++i) {
            // The own number takes the first place and counts towards `count`: 3 members with
            // `withOwn` are kMobile, 13900001001 and 13900001002. Without it the first is
            // 13900001000.
            const std::string member =
                withOwn && i == 0 ? std::string(kMobile) : "1390000" + std::to_string(1000 + i);
            ASSERT_EQ(store->insertNewMember(room, "member", member, "member"), 0);
        }
    }

    // Declared ahead of the centre, the host and the screens, so it is destroyed after them.
    ui::testing::UiTestEnvironment ui;
    foundation::NotificationCenter center;
    RecordingHost host;
    std::vector<foundation::Json> directory;
    std::vector<std::string> directoryQueries;
    std::shared_ptr<IMListViewController> list;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;

  private:
    std::filesystem::path previousFolder_;
};

}  // namespace chatparts::testing
