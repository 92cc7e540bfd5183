// The chat screen's people and question: the member drop-down's rows (a
// call, a text message, the person card) and a question chat's drop-down
// with its question.

#include <gtest/gtest.h>

#include <deque>

#include "app/MySingleton.h"
#include "app/services/DeviceServices.h"
#include "app/services/MessageComposer.h"
#include "chat/parts/IMListViewController.h"
#include "chat/screen/TDShowInfoMemListCell.h"
#include "chat/screen/TDShowInfoMemberListView.h"
#include "chat/screen/TDShowQueDetailView2.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/testing/TouchSynthesizer.h"

namespace chatscreen {
namespace {

constexpr const char* kRoom = "room-m";
constexpr const char* kPeer = "13800000002";

// Answers the drop-down's questions from a table; replies wait for `answer`.
class FakeQuestionDetails : public QuestionDetailSource {
  public:
    std::map<std::string, foundation::Json> kept;
    std::deque<std::pair<std::string, Reply>> pending;
    foundation::Status keepStatus = foundation::Status::ok();
    int fetches = 0;

    std::optional<foundation::Json> cached(const std::string& id) override {
        auto it = kept.find(id);
        return it == kept.end() ? std::nullopt : std::optional<foundation::Json>(it->second);
    }
    void fetch(const std::string& id, Reply reply) override {
        ++fetches;
        pending.emplace_back(id, std::move(reply));
    }
    foundation::Json convert(const foundation::Json& reply) override { return reply; }
    foundation::Status keep(const std::string& id, const foundation::Json& detail) override {
        if (keepStatus.isOk())
            kept[id] = detail;
        return keepStatus;
    }
    void answer(const foundation::Json& reply, const foundation::Status& status = foundation::Status::ok()) {
        auto [id, callback] = std::move(pending.front());
        pending.pop_front();
        callback(reply, status);
    }
};

foundation::Json questionReply(const std::string& text) {
    return {{"status", "0"}, {"question", {{"question_id", "Q1"}, {"question_desc", text}}},
            {"camera", foundation::Json::array()}};
}

class IMInfoMembers : public testing::IMInfoTest {
  protected:
    IMInfoMembers() {
        env.app().setPhoneDialer(dialer);
        services->names["13800000002"] = "王芳";
        services->names["13800000003"] = "李娜";
    }
    ~IMInfoMembers() override { env.app().setMessageComposer(nullptr); }

    TDShowInfoMemberListView* openRoomList() {
        for (const char* m : {"13800000002", "13800000003"})
            EXPECT_EQ(store->insertNewMember(kRoom, "member", m, "member"), 0);
        open("room", kRoom, "项目组");
        chat->barbtnAction();
        ui.advance(1);
        return chat->showInfoMemberListView();
    }
    TDShowInfoMemListCell* row(TDShowInfoMemberListView& list, int index) {
        return dynamic_cast<TDShowInfoMemListCell*>(list.tableView()->cellForRow({0, index}));
    }
    std::vector<std::string> alerts() {
        std::vector<std::string> out;
        if (auto prompts = std::dynamic_pointer_cast<RecordingUserPrompts>(env.app().userPrompts()))
            for (const auto& shown : prompts->alerts())
                out.push_back(shown.message);
        return out;
    }

    std::shared_ptr<RecordingPhoneDialer> dialer = std::make_shared<RecordingPhoneDialer>();
};

TEST_F(IMInfoMembers, RowsShowTheMemberAndCallAndTextThem) {
    auto composer = std::make_shared<RecordingMessageComposer>();
    env.app().setMessageComposer(composer);
    auto* list = openRoomList();
    auto* second = row(*list, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->nameLabel()->text(), "李娜");
    EXPECT_EQ(second->deptInfoLabel()->text(), "研发部");
    EXPECT_FALSE(second->avatarImageVIew()->image().isNull());
    // Rows are as wide as the table, with both buttons inside the row.
    EXPECT_EQ(second->frame().width(), list->tableView()->bounds().width());
    EXPECT_LE(second->messageButton()->frame().maxX() + second->messageButton()->superview()->frame().x(),
              second->bounds().width());

    ui::testing::tap(*second->callButton());
    EXPECT_EQ(dialer->requests(), std::vector<std::string>{"tel:13800000003"});
    ui::testing::tap(*second->messageButton());
    ASSERT_TRUE(composer->open().has_value());
    EXPECT_EQ(composer->open()->recipients, std::vector<std::string>{"13800000003"});
    EXPECT_EQ(composer->open()->body, "");
    EXPECT_TRUE(list->getMemberViewIsShowOrHidden());  // the buttons do not close the list
}

// Without a composer, or one without service, the user is told why and
// nothing opens.
TEST_F(IMInfoMembers, TextingWithoutAComposerSaysWhy) {
    const struct {
        std::shared_ptr<RecordingMessageComposer> composer;
        const char* alert;
    } cases[] = {
        {nullptr, "该设备iOS版本过低,iOS4.0以上才支持程序内发送短信"},
        {std::make_shared<RecordingMessageComposer>(kMessageComposerNoService), "该设备没有短信功能!"},
    };
    auto* list = openRoomList();
    for (const auto& c : cases) {
        env.app().setMessageComposer(c.composer);
        row(*list, 0)->sendSysMsgAction();
        ASSERT_FALSE(alerts().empty()) << c.alert;
        EXPECT_EQ(alerts().back(), c.alert);
        if (c.composer)
            EXPECT_FALSE(c.composer->open().has_value());
    }
}

// Choosing a row opens that member's person card over the chat; the list
// stays open underneath.
TEST_F(IMInfoMembers, ChoosingARowOpensThePersonCard) {
    std::vector<std::string> cards;
    personCard = [&](const std::string& mobile) {
        cards.push_back(mobile);
        auto card = std::make_shared<ui::ViewController>();
        card->setTitle("card " + mobile);
        return card;
    };
    auto* list = openRoomList();
    auto* first = row(*list, 0);
    ASSERT_NE(first, nullptr);
    ui::testing::tap(*first->nameLabel());
    ui.advance(1);
    EXPECT_EQ(cards, std::vector<std::string>{"13800000002"});
    EXPECT_EQ(nav->topViewController()->title(), "card 13800000002");
    EXPECT_TRUE(list->getMemberViewIsShowOrHidden());
}

// The conversation list under the chat, as on the message tab: it opens the
// chats the chat screen asks for.
class ListUnderTheChat : public IMListHost {
  public:
    explicit ListUnderTheChat(testing::IMInfoTest& fixture) : fixture_(fixture) {}
    std::vector<int> selectedTabs;
    std::vector<IMChatOpening> openings;

    void changeBadgeMode(const std::string&, std::int64_t, const std::optional<std::string>&) override {}
    int getMsgListInTabbarIndex() override { return 1; }
    int getTDQueInTabbarIndex() override { return -1; }
    void setBadgeValue(const std::string&, int) override {}
    void setIconBadgeNumber(std::int64_t) override {}
    void popTabToRoot(int) override {}
    void setSelectedBar(int index) override { selectedTabs.push_back(index); }
    std::shared_ptr<ui::ViewController> makeChatScreen(const IMChatOpening& opening) override {
        openings.push_back(opening);
        return fixture_.make(opening);
    }
    std::string startGS(const std::vector<std::string>&) override { return ""; }

  private:
    testing::IMInfoTest& fixture_;
};

// A member's chat control opens a one-to-one chat with the member: the room
// goes, the message tab shows, and the list pushes the member's chat with
// its title and back button; back returns to the list. The user's own row
// has no chat control; in a one-to-one chat, the peer's only closes the list.
TEST_F(IMInfoMembers, AMembersChatControlOpensAOneToOneChatFromTheList) {
    ListUnderTheChat host(*this);
    setIMListHost(&host);
    struct Unregister {
        ~Unregister() { setIMListHost(nullptr); }
    } unregister;
    contacts->names["13800000003"] = "李娜";
    IMListViewController::Dependencies listDeps;
    listDeps.store = [s = store] { return s; };
    listDeps.app = &env.app();
    listDeps.center = &center;
    listDeps.searchDirectory = [](const std::string&) { return std::vector<foundation::Json>{}; };
    auto list = std::make_shared<IMListViewController>(listDeps);
    root = list;
    nav = std::make_shared<ui::NavigationController>(list);
    window = ui.showWindow(nav);
    settle();

    ASSERT_EQ(store->insertNewMember(kRoom, "member", env.app().getUserMobile(), "member"), 0);
    auto* members = openRoomList();
    auto* own = row(*members, 0);
    ASSERT_NE(own, nullptr);
    // Nobody calls, texts or chats with themselves.
    EXPECT_TRUE(own->chatButton()->isHidden());
    EXPECT_TRUE(own->callButton()->isHidden());
    EXPECT_TRUE(own->messageButton()->isHidden());
    auto* second = row(*members, 2);
    ASSERT_NE(second, nullptr);
    ASSERT_FALSE(second->chatButton()->isHidden());
    EXPECT_FALSE(second->callButton()->isHidden());
    EXPECT_FALSE(second->messageButton()->isHidden());
    ui::testing::tap(*second->chatButton());
    ui.advance(1);

    EXPECT_EQ(host.selectedTabs, std::vector<int>{1});
    ASSERT_EQ(host.openings.size(), 1u);
    EXPECT_EQ(host.openings[0].imMode, "chat");
    EXPECT_EQ(host.openings[0].imJID, "13800000003");
    EXPECT_EQ(host.openings[0].otherName, "李娜");
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    auto* peerChat = dynamic_cast<IMInfoViewController*>(nav->topViewController());
    ASSERT_NE(peerChat, nullptr);
    EXPECT_EQ(peerChat->imJID, "13800000003");
    EXPECT_TRUE(engine_->isActiveJIDByKey("13800000003"));
    EXPECT_FALSE(engine_->isActiveJIDByKey(kRoom));
    EXPECT_NE(peerChat->navigationItem().leftBarButtonItem(), nullptr);
    EXPECT_FALSE(nav->isNavigationBarHidden());

    // In that chat the peer's own chat control only closes the list.
    peerChat->barbtnAction();
    ui.advance(1);
    auto* peerList = peerChat->showInfoMemberListView();
    ASSERT_TRUE(peerList->getMemberViewIsShowOrHidden());
    ui::testing::tap(*row(*peerList, 0)->chatButton());
    ui.advance(1);
    EXPECT_FALSE(peerList->getMemberViewIsShowOrHidden());
    EXPECT_EQ(host.openings.size(), 1u);

    peerChat->backAction();
    ui.advance(1);
    EXPECT_EQ(nav->topViewController(), list.get());
}

// In a question chat the question drops down; an open member list closes
// at once, without its slide and without turning the title's arrow.
TEST_F(IMInfoMembers, QuestionDropDownClosesTheMemberListAtOnce) {
    auto details = std::make_shared<FakeQuestionDetails>();
    details->kept["Q1"] = questionReply("打印机卡纸");
    questionDetails = details;
    for (const char* m : {"13800000002", "13800000003"})
        ASSERT_EQ(store->insertNewMember(kRoom, "member", m, "member"), 0);
    open("room", kRoom, "专家[N-1]", "Q1", true);
    ASSERT_EQ(chat->navigationItem().rightBarButtonItems().size(), 2u);  // members, question
    chat->barbtnAction();
    ui.advance(1);
    auto* list = chat->showInfoMemberListView();
    ASSERT_TRUE(list->getMemberViewIsShowOrHidden());
    const auto arrow = chat->titleView()->iconImageView()->transform();

    chat->showQueDetailAction();
    // Already in its resting place above the chat: no slide.
    const ui::Rect bounds = chat->view()->bounds();
    EXPECT_EQ(list->frame(), (ui::Rect{0, -bounds.height(), bounds.width(), bounds.height()}));
    EXPECT_EQ(chat->titleView()->iconImageView()->transform(), arrow);
    auto* detail = chat->queDetailView();
    ui.advance(0.6);
    EXPECT_TRUE(detail->isShowingQueDetail());
    EXPECT_EQ(detail->textView()->text(), "打印机卡纸");
    EXPECT_EQ(details->fetches, 0);  // the kept copy

    // Dropping the member list down puts the question away at once.
    chat->barbtnAction();
    EXPECT_FALSE(detail->isShowingQueDetail());
    ui.advance(1);
    chat->showQueDetailAction();
    ui.advance(0.6);
    EXPECT_TRUE(detail->isShowingQueDetail());
    chat->showQueDetailAction();  // back up
    ui.advance(1.1);
    EXPECT_FALSE(detail->isShowingQueDetail());
}

// Rows that remember what the drop-down asked of them.
class RecordingAttachmentRow : public QueAttachmentRow {
  public:
    void setCellViewTopVC(ui::ViewController* vc) override { topVC = vc; }
    void updateQueDetailViewByType(const std::string& type, const foundation::Json& list) override {
        shown.emplace_back(type, list.size());
    }
    ui::ViewController* topVC = nullptr;
    std::vector<std::pair<std::string, std::size_t>> shown;
};
class RecordingVoiceRow : public QueVoiceRow {
  public:
    void initWithVoiceList(const foundation::Json& voices) override { filled.push_back(voices.size()); }
    void removeDetailVoiceSubViews() override { ++removals; }
    std::vector<std::size_t> filled;
    int removals = 0;
};

// The rows come from the chat's dependencies; the chat presents what they
// open, and leaving the chat stops its clips.
TEST_F(IMInfoMembers, TheQuestionsTabsFillTheHandedInRowsUntilTheChatIsLeft) {
    auto details = std::make_shared<FakeQuestionDetails>();
    details->kept["Q1"] = {{"status", "0"},
                           {"question", {{"question_desc", "打印机卡纸"}}},
                           {"camera", foundation::Json::array()},
                           {"voices", {{{"ATTACHMENT_URL", "a.caf"}}, {{"ATTACHMENT_URL", "b.caf"}}}},
                           {"scanCodes", {{{"TYPE", "text"}, {"VALUE", "SN-1"}}}}};
    questionDetails = details;
    auto pictures = std::make_shared<RecordingAttachmentRow>();
    auto voices = std::make_shared<RecordingVoiceRow>();
    questionRows.attachmentRow = [pictures] { return pictures; };
    questionRows.voiceRow = [voices] { return voices; };
    open("room", kRoom, "专家[N-1]", "Q1", true);
    chat->showQueDetailAction();
    ui.advance(0.6);
    auto* detail = chat->queDetailView();
    EXPECT_EQ(pictures->topVC, chat.get());
    // No pictures: the voice tab first.
    EXPECT_EQ(detail->currentTab(), TDShowQueDetailView2::Tab::kVoice);
    EXPECT_EQ(voices->filled, std::vector<std::size_t>{2});
    EXPECT_TRUE(pictures->isHidden());
    ui::testing::tap(*detail->scanTab());
    ASSERT_FALSE(pictures->shown.empty());
    EXPECT_EQ(pictures->shown.back(), (std::pair<std::string, std::size_t>{"scan", 1}));
    EXPECT_FALSE(pictures->isHidden());
    EXPECT_TRUE(voices->isHidden());
    const int removals = voices->removals;

    chat->backAction();
    ui.advance(1);
    EXPECT_GT(voices->removals, removals);
    EXPECT_EQ(detail->superview(), nullptr);
}

TEST_F(IMInfoMembers, PlainChatsHaveNoQuestion) {
    open("chat", kPeer);
    EXPECT_TRUE(chat->navigationItem().rightBarButtonItems().empty());
}

// The drop-down on its own: the first load from the server, its failures
// and retries, and what it keeps.
class QueDetail : public testing::IMInfoTest {
  protected:
    QueDetail() {
        host = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 480});
        panel = std::make_shared<TDShowQueDetailView2>(details);
    }
    std::shared_ptr<FakeQuestionDetails> details = std::make_shared<FakeQuestionDetails>();
    std::shared_ptr<ui::View> host;
    std::shared_ptr<TDShowQueDetailView2> panel;
};

TEST_F(QueDetail, LoadsFromTheServerKeepsItAndShowsIt) {
    panel->initWithQueDetailViewByQueId("Q1", *host);
    EXPECT_EQ(panel->frame(), (ui::Rect{0, -480, 320, 480}));
    EXPECT_EQ(panel->gesView()->frame(), (ui::Rect{0, 360, 320, 120}));
    ASSERT_EQ(details->pending.size(), 1u);
    EXPECT_TRUE(panel->activityView()->isAnimating());
    panel->tapLoadingViewAction();  // a load is running: no second request
    EXPECT_EQ(details->fetches, 1);
    details->answer(questionReply("网络断了"));
    ui.advance(0.4);
    EXPECT_TRUE(panel->textView()->isHidden());  // handled half a second later
    ui.advance(0.2);
    EXPECT_FALSE(panel->textView()->isHidden());
    EXPECT_TRUE(panel->loadingView()->isHidden());
    EXPECT_EQ(panel->textView()->text(), "网络断了");
    EXPECT_EQ(details->kept.at("Q1"), questionReply("网络断了"));
}

// Failures show the hint and a tap retries; a copy that cannot be kept
// still shows the question.
TEST_F(QueDetail, FailuresShowTheHintAndATapRetries) {
    const struct {
        foundation::Json reply;
        foundation::Status status;
    } failures[] = {
        {nullptr, foundation::Status::error("offline", 7)},
        {{{"status", "1"}, {"desc", "no such question"}}, foundation::Status::ok()},
        {{{"desc", "no status"}}, foundation::Status::ok()},
    };
    panel->initWithQueDetailViewByQueId("Q1", *host);
    for (const auto& f : failures) {
        details->answer(f.reply, f.status);
        ui.advance(1);
        EXPECT_FALSE(panel->activityView()->isAnimating());
        EXPECT_FALSE(panel->loadingViewHintLabel()->isHidden()) << f.reply.dump();
        EXPECT_TRUE(panel->textView()->isHidden());
        EXPECT_TRUE(details->kept.empty());
        panel->tapLoadingViewAction();
        ASSERT_EQ(details->pending.size(), 1u);
        EXPECT_TRUE(panel->loadingViewHintLabel()->isHidden());
    }
    details->keepStatus = foundation::Status::error("disk full", 5);
    details->answer(questionReply("磁盘满了也要看到"));
    ui.advance(1);
    EXPECT_EQ(panel->textView()->text(), "磁盘满了也要看到");
    EXPECT_FALSE(panel->textView()->isHidden());
}

TEST_F(QueDetail, AReplyAfterThePanelWentIsDropped) {
    panel->initWithQueDetailViewByQueId("Q1", *host);
    panel->removeQueDetailView();
    panel.reset();
    details->answer(questionReply("晚到"));
    ui.advance(1);
    EXPECT_TRUE(details->kept.empty());
}

// The app's copies: one file per user and question in the question
// folder; an id that is no safe file name never reaches the disk.
TEST_F(QueDetail, KeptCopiesLiveInTheUsersQuestionFolder) {
    auto source = makeAppQuestionDetailSource(env.app());
    const auto folder = std::filesystem::path(env.app().getTDQuestionDetailDocument());
    const auto detail = questionReply("保存");
    ASSERT_TRUE(source->keep("Q9", detail).isOk());
    EXPECT_TRUE(std::filesystem::exists(folder / (std::string(kMobile) + "_Q9")));
    EXPECT_EQ(source->cached("Q9"), detail);
    EXPECT_FALSE(source->cached("Q10").has_value());
    for (const char* bad : {"../../escape", "a/b", "x\n"}) {
        EXPECT_FALSE(source->keep(bad, detail).isOk()) << bad;
        EXPECT_FALSE(source->cached(bad).has_value()) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "escape"));
    EXPECT_EQ(source->convert({{"status", 0}, {"n", nullptr}}), (foundation::Json{{"status", "0"}}));
}

}  // namespace
}  // namespace chatscreen
