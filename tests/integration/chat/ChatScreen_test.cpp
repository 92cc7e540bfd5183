// The chat screen in-process against the stack: the app's side is a chat
// screen over a messaging engine signed in to Prosody, the peer another
// engine. Texts both ways (Chinese composed through marked text), the
// delivery status of a sent row, the 15 s time-out, a long history paged
// to the top, a burst of arrivals while the chat is open, the message
// menu driven by long presses, and shake, emoticon and phrase drawn on both
// sides.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "app/testing/AppTestEnvironment.h"
#include "app/services/DocumentOpener.h"
#include "app/services/MessageComposer.h"
#include "chat/screen/AppChatFileService.h"
#include "chat/screen/IMInfoViewController.h"
#include "chat/screen/cells/ChatCellServices.h"
#include "chat/screen/cells/IMLocationCell.h"
#include "chat/screen/cells/TDVideoCell.h"
#include "chat/screen/cells/testing/FakeChatCellServices.h"
#include "chat/screen/core/ChatVideo.h"
#include "chat/screen/core/ChatLocationReport.h"
#include "platform/location/CoordinateConversion.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "chat/screen/location/LocationServiceViewController.h"
#include "media/MoviePlayerViewController.h"
#include "platform/location/LocationManager.h"
#include "platform/ui/NavigationItem.h"
#include "platform/video/GrowingFile.h"
#include "platform/video/testing/DownloadInProgress.h"
#include "platform/video/testing/TestClips.h"
#include "platform/http/HttpClient.h"
#include "platform/media/ImageCodec.h"
#include "platform/foundation/FileManager.h"
#include "chat/screen/cells/IMRecCell.h"
#include "chat/screen/TDShowInfoMemListCell.h"
#include "chat/screen/TDShowInfoMemberListView.h"
#include "chat/screen/cells/IMExpCell.h"
#include "chat/screen/cells/IMFileCell.h"
#include "chat/screen/core/ChatDocuments.h"
#include "chat/screen/core/ChatResend.h"
#include "chat/screen/cells/IMTextCell.h"
#include "chat/screen/cells/TDExpInfo.h"
#include "chat/screen/cells/XLASBasicHTMLParser.h"
#include "chat/screen/core/ChatEngine.h"
#include "chat/screen/core/ChatRowStatus.h"
#include "chat/screen/core/IMMentionView.h"
#include "chat/screen/core/TDExpView.h"
#include "chat/screen/core/TDMentionPersonViewController.h"
#include "messaging/body/MessageBody.h"
#include "messaging/rooms/RoomOperations.h"
#include "net/AFNetworkManager.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/http/HttpClient.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/sync/AppSyncServices.h"
#include "messaging/sync/GroupChat.h"
#include "messaging/system/testing/ThemeRig.h"
#include "messaging/testing/EngineRig.h"
#include "net/AFNetworkManager.h"
#include "net/UploadObject.h"
#include "net/ServiceAddresses.h"
#include "platform/av/AudioSystem.h"
#include "platform/av/SystemSounds.h"
#include "platform/av/testing/AudioFixtures.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/AnimatedImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextView.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "tests/integration/ServerClientOnStack.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/ClockPump.h"
#include "tests/integration/EngineOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using messaging::testing::EngineRig;

struct Terminal {
    std::string user;
    EngineRig rig;

    explicit Terminal(std::string name) : user(std::move(name)), rig(user) {
        EXPECT_TRUE(AdminApi(stack()).createUser(user, passwordOf(user)).isOk());
        signInOnStack(rig.services(), user);
    }
    bool signIn() {
        rig.engine().xmppInit();
        return waitUntil([&] { return rig.engine().isXmppStatus() == kXmppStatusConnected; });
    }
    std::string statusOf(const std::string& id) { return rig.statusOf(id); }
    std::vector<MessageInfo> rowsWith(const std::string& peer) {
        return rig.store().getAllInfoByMode("chat", peer);
    }
};

class ChatOnStack : public ::testing::Test {
  protected:
    void SetUp() override {
        // The app's own pictures: bubbles, emoticons, the expression panel's list.
        auto& pictures = media::ImageResources::shared();
        previousPictures = pictures.folder();
        pictures.reset(std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
        installChatMarkupParser(MySingleton::instance());  // as the app's wiring does
        a = std::make_unique<Terminal>(newUser("1398000"));
        b = std::make_unique<Terminal>(newUser("1398000"));
        env.app().setUserMobile(a->user);
        ASSERT_TRUE(a->signIn());
        ASSERT_TRUE(b->signIn());
    }
    void TearDown() override {
        ui::Keyboard::shared().reset();
        chat.reset();
        nav.reset();
        window.reset();
        a->rig.engine().disconnectXMPP();
        b->rig.engine().disconnectXMPP();
        ui.advance(1);
        media::ImageResources::shared().reset(previousPictures, 2);
        MySingleton::instance().setChatMarkupParser(nullptr);
    }

    void open(const std::string& peer) { openOn(a->rig, "chat", peer); }

    // A chat screen over `rig`'s engine and store; `memberQuery` is the
    // room sync it asks for a room's members (none: it asks nobody).
    void openOn(EngineRig& rig, const std::string& mode, const std::string& jid,
                std::function<void(const foundation::Json&)> memberQuery = {}) {
        chat.reset();
        nav.reset();
        window.reset();
        ui.advance(1);
        IMInfoViewController::Dependencies deps;
        deps.store = [engine = rig.enginePtr()] { return engine->store(); };
        deps.app = &env.app();
        deps.engine = chatcore::engineOf(rig.enginePtr());
        deps.center = &rig.center();
        deps.files = files;
        deps.fileService = fileService;
        deps.queryRoomMembers = memberQuery ? std::move(memberQuery)
                                            : [](const foundation::Json&) {};
        deps.memberRecords = [](const std::vector<std::string>& mobiles) {
            std::vector<foundation::Json> out;
            for (const auto& m : mobiles)
                out.push_back({{"mobile", m}, {"name", m}, {"deptname", ""}});
            return out;
        };
        chat = std::make_shared<IMInfoViewController>(deps);
        IMChatOpening opening;
        opening.imMode = mode;
        opening.imJID = jid;
        opening.otherName = jid;
        chat->applyOpening(opening);
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window = ui.showWindow(nav);
        nav->pushViewController(chat, false);
        ui.advance(1);
    }

    // The screens go before the engines they listen to, however a test ends.
    struct ScreensClosed {
        ChatOnStack* test;
        ~ScreensClosed() {
            test->chat.reset();
            test->nav.reset();
            test->window.reset();
            test->ui.advance(1);
        }
    };
    ScreensClosed screensClosedAtExit() { return ScreensClosed{this}; }

    // Runs the main queue (and the virtual clock, by `step` a round at most) until `done`.
    bool pumpUntil(const std::function<bool()>& done, double step = 0) {
        return integration::pumpUntil(ui, done, step);
    }

    // Taps the resend button of the open chat's first row, which must show
    // it, and answers the sheet with "再试一次".
    void tryFirstRowAgain() {
        auto* cell = dynamic_cast<ChatCell*>(chat->core().rows().cellAt(0).get());
        ASSERT_NE(cell, nullptr);
        ASSERT_FALSE(cell->resendButton()->isHidden());
        cell->resendButton()->sendActions(ui::ControlEvent::TouchUpInside);
        auto sheet = chat->core().resend().sheet();
        ASSERT_NE(sheet, nullptr);
        sheet->clickButton(sheet->firstOtherButtonIndex());
    }

    std::vector<std::string> shownIds() {
        std::vector<std::string> out;
        for (const auto& row : chat->core().rows().rows())
            out.push_back(row.mMessageID.value_or(""));
        return out;
    }

    std::vector<std::string> shownTexts() {
        std::vector<std::string> out;
        for (const auto& row : chat->core().rows().rows())
            out.push_back(row.mMessage.value_or(""));
        return out;
    }

    ui::testing::UiTestEnvironment ui;  // first: the virtual clock for all of it
    AppTestEnvironment env;
    std::unique_ptr<Terminal> a;
    std::unique_ptr<Terminal> b;
    // Chat files; null: the app's shared managers.
    std::shared_ptr<chatcore::ChatFileTransfer> files;
    std::shared_ptr<IMInfoViewController> chat;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::filesystem::path previousPictures;
    // Null: the app's file service over the process's engine.
    std::shared_ptr<chatcore::ChatFileService> fileService;
};

TEST_F(ChatOnStack, ChineseTextBothWaysWithEveryStatus) {
    open(b->user);
    ASSERT_TRUE(a->rig.engine().isActiveJIDByKey(b->user));
    auto* field = chat->core().textView()->internalTextView();
    field->becomeFirstResponder();
    ui.advance(1);
    auto& keyboard = ui::Keyboard::shared();
    keyboard.setMarkedText("nihao");
    keyboard.insertText("你好");
    keyboard.setMarkedText("a");
    keyboard.pressReturn();  // commits "a"
    keyboard.deleteBackward();
    keyboard.pressReturn();  // sends
    ASSERT_EQ(chat->core().rows().size(), 1);
    const std::string id = chat->core().rows().row(0).mMessageID.value_or("");
    EXPECT_EQ(chat->core().rows().row(0).mMessage, "你好");
    // Stored waiting before it left; the receipt may already be in (the
    // engine runs on its own thread), the row waits for the main queue.
    EXPECT_NE(a->statusOf(id), "<none>");
    auto cell = chat->core().rows().cellAt(0);
    auto* spinner =
        dynamic_cast<ui::ActivityIndicatorView*>(cell->viewWithTag(chatcore::kSendingIndicatorTag));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());

    // The peer has not opened the chat: sent, then delivered.
    ASSERT_TRUE(pumpUntil([&] { return a->statusOf(id) == "2"; }));
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_EQ(chat->core().rows().row(0).mMessageStatus, "2");
    const auto atPeer = b->rowsWith(a->user);
    ASSERT_EQ(atPeer.size(), 1u);
    EXPECT_EQ(atPeer[0].mMessage, "你好");

    // The peer opens the chat: the next message is read there.
    b->rig.engine().setActiveJIDByValue(a->user);
    chat->core().textView()->setText("在吗");
    chat->core().sendDraft();
    const std::string second = chat->core().rows().row(1).mMessageID.value_or("");
    std::vector<std::string> seen{a->statusOf(second)};
    ASSERT_TRUE(pumpUntil([&] {
        const std::string now = a->statusOf(second);
        if (now != seen.back())
            seen.push_back(now);
        return now == "3";
    }));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "4"), 0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << ::testing::PrintToString(seen);

    // The peer answers; the open chat shows it and reads it.
    const std::string answer = "收到，谢谢";
    ASSERT_EQ(b->rig.storeOwnMessage("answer-1", a->user, answer), 0);
    b->rig.engine().addIDInWaitSendArray("answer-1");
    b->rig.engine().sendMessageTo(a->user, answer, "answer-1", "chat");
    ASSERT_TRUE(pumpUntil([&] { return shownTexts().size() == 3; }, 0.5));
    EXPECT_EQ(shownTexts().back(), answer);
    EXPECT_TRUE(pumpUntil([&] { return b->statusOf("answer-1") == "3"; }));
}

TEST_F(ChatOnStack, NoServerReceiptForFifteenSecondsShowsTheResendMark) {
    open("13989999999");  // nobody: the server answers with an error, no receipt
    chat->core().textView()->setText("有人吗");
    chat->core().sendDraft();
    const std::string id = chat->core().rows().row(0).mMessageID.value_or("");
    auto cell = chat->core().rows().cellAt(0);
    // The server's error for it is in once a later message to someone who
    // exists has its receipt: the server answers a session in order. Real
    // time only: the screen's clock stays where the send started it.
    ASSERT_EQ(a->rig.storeOwnMessage("later-1", b->user, "后来的"), 0);
    a->rig.engine().sendMessageTo(b->user, "后来的", "later-1", "chat");
    ASSERT_TRUE(waitUntil([&] {
        const std::string status = a->statusOf("later-1");
        return status == "1" || status == "2" || status == "3";
    }));
    EXPECT_EQ(a->statusOf(id), "0");
    ui.advance(14);
    EXPECT_EQ(a->statusOf(id), "0");
    ui.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return a->statusOf(id) == "4"; }));
    auto* resend = cell->viewWithTag(chatcore::kResendButtonTag);
    ASSERT_NE(resend, nullptr);
    EXPECT_FALSE(resend->isHidden());
}

TEST_F(ChatOnStack, FiveHundredMessagesPagedToTheTopWithoutSkipsOrRepeats) {
    auto& store = a->rig.store();
    for (int i = 0; i < 500; ++i) {
        char date[32];
        std::snprintf(date, sizeof date, "2026-01-0%d %02d:%02d:%02d", 1 + i / 120, 8 + i / 60 % 2,
                      i % 60, i % 60);
        ASSERT_EQ(store.receivedIMToDBandMode("chat", "XMPP_MODE_IS_CHAT", b->user,
                                              "h" + std::to_string(i), "history " + std::to_string(i),
                                              "model_0", std::string(date), "1", "2", "0", "kovara",
                                              "kovara", "kovara", "kovara", "kovara"),
                  0);
    }
    open(b->user);
    auto* table = chat->core().tableView();
    int pages = 1;
    while (chat->core().rows().hasOlder() && pages < 100) {
        table->setContentOffset({0, 0});  // the user reaches the top
        ui.advance(0.1);
        ++pages;
    }
    const auto& rows = chat->core().rows().rows();
    ASSERT_EQ(rows.size(), 500u);
    EXPECT_EQ(pages, 39);  // 500 = 13 * 38 + 6
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].mMessageID, "h" + std::to_string(i));
}

TEST_F(ChatOnStack, ABurstWhileTheChatIsOpenAppendsEachOnceInOrder) {
    open(b->user);
    constexpr int kBurst = 200;
    for (int i = 0; i < kBurst; ++i) {
        const std::string id = "burst-" + std::to_string(i);
        ASSERT_EQ(b->rig.storeOwnMessage(id, a->user, "第" + std::to_string(i) + "条"), 0);
        b->rig.engine().sendMessageTo(a->user, "第" + std::to_string(i) + "条", id, "chat");
    }
    ASSERT_TRUE(pumpUntil([&] { return chat->core().rows().size() == kBurst; }, 0.5))
        << chat->core().rows().size() << " shown, " << a->rowsWith(b->user).size() << " stored, "
        << a->rig.posted("IMInfoNewMessage").size() << " notices";
    ui.advance(2);
    const auto& rows = chat->core().rows().rows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kBurst));
    std::set<std::string> ids;
    for (const auto& row : rows)
        ids.insert(row.mMessageID.value_or(""));
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kBurst));
    // Shown in the store's order, which is the order they were sent in.
    const auto stored = a->rowsWith(b->user);
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(kBurst));
    for (int i = 0; i < kBurst; ++i) {
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].mMessageID, stored[static_cast<std::size_t>(i)].mMessageID);
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].mMessageID, "burst-" + std::to_string(i));
    }
}

// The user long-presses a row's bubble and picks `title` from the menu.
bool pickFromMenuOf(IMInfoViewController& chat, int row, const std::string& title) {
    auto cell = std::dynamic_pointer_cast<IMTextCell>(chat.core().rows().cellAt(row));
    if (!cell || !cell->itcGestureView())
        return false;
    auto* press = cell->itcGestureView();
    ui::testing::longPress(*press, ui::testing::centreOf(*press));
    auto& menu = ui::MenuController::shared();
    if (!menu.isMenuVisible()) {
        ADD_FAILURE() << "no menu; in window " << (press->window() != nullptr) << " pressed "
                      << chat.core().menu().pressed().has_value();
        return false;
    }
    const auto items = menu.visibleItems();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].title == title)
            return menu.performItem(i);
    return false;
}

TEST_F(ChatOnStack, MessageMenuCopyDeleteFavouriteAndDeleteAll) {
    for (int i = 0; i < 3; ++i) {
        const std::string id = "menu-" + std::to_string(i);
        ASSERT_EQ(b->rig.storeOwnMessage(id, a->user, "消息" + std::to_string(i)), 0);
        b->rig.engine().sendMessageTo(a->user, "消息" + std::to_string(i), id, "chat");
    }
    ASSERT_TRUE(waitUntil([&] { return a->rowsWith(b->user).size() == 3; }));
    open(b->user);
    ASSERT_EQ(shownIds(), (std::vector<std::string>{"menu-0", "menu-1", "menu-2"}));

    ASSERT_TRUE(pickFromMenuOf(*chat, 1, "拷贝"));
    EXPECT_EQ(ui::Pasteboard::general().string(), "消息1");
    EXPECT_FALSE(ui::MenuController::shared().isMenuVisible());

    // Favourite: the pressed message, once.
    ASSERT_TRUE(pickFromMenuOf(*chat, 2, "拷贝"));
    EXPECT_TRUE(chat->performAction("imCollect:"));
    EXPECT_TRUE(a->rig.store().isHaveMessageIDInTable6("menu-2"));

    // A new message arrives between the press and the choice: the one
    // pressed goes, from the screen and the store.
    auto cell = std::dynamic_pointer_cast<IMTextCell>(chat->core().rows().cellAt(0));
    ASSERT_NE(cell, nullptr);
    ui::testing::longPress(*cell->itcGestureView(), ui::testing::centreOf(*cell->itcGestureView()));
    ASSERT_TRUE(ui::MenuController::shared().isMenuVisible());
    ASSERT_EQ(b->rig.storeOwnMessage("menu-3", a->user, "消息3"), 0);
    b->rig.engine().sendMessageTo(a->user, "消息3", "menu-3", "chat");
    ASSERT_TRUE(pumpUntil([&] { return chat->core().rows().size() == 4; }, 0.5));
    const auto items = ui::MenuController::shared().visibleItems();
    const auto remove = std::find_if(items.begin(), items.end(),
                                     [](const ui::MenuItem& m) { return m.title == "删除"; });
    ASSERT_NE(remove, items.end());
    ASSERT_TRUE(ui::MenuController::shared().performItem(
        static_cast<std::size_t>(remove - items.begin())));
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"menu-1", "menu-2", "menu-3"}));
    EXPECT_EQ(a->rig.store().GetOneMessageInfoByID("menu-0").mMessageID, std::nullopt);
    EXPECT_EQ(chat->core().tableView()->numberOfRows(0), 3);

    ASSERT_TRUE(pickFromMenuOf(*chat, 0, "删除全部"));
    EXPECT_EQ(chat->core().rows().size(), 0);
    EXPECT_TRUE(a->rowsWith(b->user).empty());
    EXPECT_EQ(chat->core().tableView()->numberOfRows(0), 0);
    // The favourite outlives the conversation's messages.
    EXPECT_TRUE(a->rig.store().isHaveMessageIDInTable6("menu-2"));
}

// Shake, an emoticon and a phrase sent from the expression panel: the
// sender's rows and the peer's rows draw them.
TEST_F(ChatOnStack, ShakeEmoticonAndPhraseAreDrawnOnBothSides) {
    open(b->user);
    chat->core().sendShake();
    chat->core().expressionToggle();
    ui.advance(1);
    auto* panel = chat->core().expressionPanel();
    ASSERT_NE(panel, nullptr);
    const auto& entries = panel->expEntries();
    ASSERT_FALSE(entries.empty());
    const TDExpView::Entry smile = entries.front();
    panel->tapExpression(smile);
    EXPECT_EQ(chat->core().textView()->text(), "[" + smile.desc + "]");
    for (const auto& entry : entries)
        if (entry.desc == TDExpView::kSendDesc)
            panel->tapExpression(entry);
    ASSERT_GT(panel->phraseButtonCount(), 0u);
    const std::string phraseName = loadTDExpInfo(tdExpInfoPath()).phr.at(0).name;
    panel->tapPhrase(0);
    ASSERT_EQ(chat->core().rows().size(), 3);
    const std::vector<std::string> sent = shownIds();

    auto drawn = [&](const char* side) {
        SCOPED_TRACE(side);
        ASSERT_EQ(chat->core().rows().size(), 3);
        auto shake = std::dynamic_pointer_cast<IMTextCell>(chat->core().rows().cellAt(0));
        ASSERT_NE(shake, nullptr);
        EXPECT_TRUE(shake->isShakeMsg());
        ASSERT_NE(shake->shakeLogoImageView(), nullptr);
        EXPECT_FALSE(shake->shakeLogoImageView()->isHidden());
        EXPECT_FALSE(shake->shakeLogoImageView()->image().isNull());
        auto emoticon = std::dynamic_pointer_cast<IMTextCell>(chat->core().rows().cellAt(1));
        ASSERT_NE(emoticon, nullptr);
        ASSERT_NE(emoticon->textLabel(), nullptr);
        const auto pictures = emoticon->textLabel()->inlineImages();
        ASSERT_EQ(pictures.size(), 1u) << chat->core().rows().row(1).mMessage.value_or("?");
        EXPECT_FALSE(media::ImageResources::shared().imageNamed(pictures[0].name).isNull())
            << pictures[0].name;
        EXPECT_GT(pictures[0].rect.size.width, 0);
        // The phrase row reaches both sides with its picture's name and
        // plays its animation there (stored unplayed on both sides).
        const MessageInfo& phrase = chat->core().rows().row(2);
        EXPECT_EQ(phrase.mStyle, "6");
        EXPECT_EQ(phrase.mBigImageOrRecordURL, phraseName);
        EXPECT_NE(phrase.mMessage.value_or("").find(phraseName), std::string::npos)
            << phrase.mMessage.value_or("");
        auto expression = std::dynamic_pointer_cast<IMExpCell>(chat->core().rows().cellAt(2));
        ASSERT_NE(expression, nullptr);
        ASSERT_NE(expression->iecGifImageView(), nullptr);
        EXPECT_TRUE(expression->iecGifImageView()->isAnimating());
        EXPECT_GT(expression->iecGifImageView()->animation().frames.size(), 1u);
    };
    drawn("sender");

    ASSERT_TRUE(pumpUntil([&] { return b->rowsWith(a->user).size() == 3; }));
    env.app().setUserMobile(b->user);
    openOn(b->rig, "chat", a->user);
    EXPECT_EQ(shownIds(), sent);
    drawn("peer");
}

// Waits until the server counts `count` occupants in the room.
bool roomHasOccupants(const std::string& room, std::size_t count) {
    return waitUntil(
        [&] { return AdminApi(stack()).occupantCount(stack().roomJidOf(room)) == count; });
}

// An engine with the app's room extensions, signed in as a fresh account.
struct RoomTerminal {
    std::string user = newUser("1398000");
    std::shared_ptr<messaging::system::testing::FakeSystemServices> services =
        std::make_shared<messaging::system::testing::FakeSystemServices>();
    std::shared_ptr<messaging::AppEngineExtensions> extensions =
        messaging::system::testing::makeExtensions(services);
    EngineRig rig{user, extensions};

    RoomTerminal() {
        EXPECT_TRUE(AdminApi(stack()).createUser(user, passwordOf(user)).isOk());
        signInOnStack(rig.services(), user);
    }
    ~RoomTerminal() { rig.engine().disconnectXMPP(); }
    bool signIn() {
        rig.engine().xmppInit();
        return waitUntil([&] { return rig.engine().isXmppStatus() == kXmppStatusConnected; });
    }
};

// Three in a room: the writer picks whom to mention after typing "@"; the
// mentioned member's chat shows the mention bar.
TEST_F(ChatOnStack, ARoomOfThreeWithTheMentionPickerAndBar) {
    RoomTerminal w, x, y;
    const auto closeScreens = screensClosedAtExit();
    ASSERT_TRUE(w.signIn() && x.signIn() && y.signIn());
    // A room of its own each run: a repeated run must create it anew.
    static int runs = 0;
    const std::string room = "team_" + std::to_string(::getpid()) + "x" + std::to_string(++runs);
    w.extensions->roomOperations().joinRoom(room);
    ASSERT_TRUE(waitUntil([&] { return !w.rig.posted("createRoomComplete").empty(); }));
    x.extensions->roomOperations().joinRoom(room);
    y.extensions->roomOperations().joinRoom(room);
    for (RoomTerminal* t : {&w, &x, &y})
        for (const std::string& member : {w.user, x.user, y.user})
            ASSERT_EQ(t->rig.store().insertNewMember(room, std::string("member"), member,
                                                     std::string("member")),
                      0);
    // Wait until both have joined: a message to the room then reaches them.
    ASSERT_TRUE(roomHasOccupants(room, 3));

    env.app().setUserMobile(w.user);
    openOn(w.rig, "room", room);
    chat->core().textView()->internalTextView()->becomeFirstResponder();
    ui.advance(1);
    ui::Keyboard::shared().insertText("@");
    ui.advance(1);
    auto* picker = dynamic_cast<TDMentionPersonViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    const auto& members = picker->roomMemberExceptSelfArray();
    ASSERT_EQ(members.size(), 2u);
    int pick = members[0].value("mobile", "") == y.user ? 0 : 1;
    picker->didSelectRow(*picker->chatMemberTableView(), {0, pick});
    ui.advance(1);
    ASSERT_EQ(chat->core().textView()->text(), "@" + y.user + " ");
    chat->core().textView()->internalTextView()->becomeFirstResponder();
    ui.advance(1);
    ui::Keyboard::shared().insertText("请看方案");
    ui::Keyboard::shared().pressReturn();
    ASSERT_EQ(chat->core().rows().size(), 1);
    const std::string id = chat->core().rows().row(0).mMessageID.value_or("");

    ASSERT_TRUE(pumpUntil([&] {
        return y.rig.store().GetOneMessageInfoByID(id).mStyle.value_or("0") != "0";
    })) << "writer's status " << w.rig.statusOf(id) << ", rows at y "
        << y.rig.store().getAllInfoByMode("room", room).size() << ", sent "
        << ::testing::PrintToString(w.rig.store().GetOneMessageInfoByID(id).mMessage.value_or("?"));
    ASSERT_TRUE(pumpUntil([&] {
        return x.rig.store().GetOneMessageInfoByID(id).mStyle.value_or("0") != "0";
    }));
    EXPECT_FALSE(y.rig.store().getAllMentionSelfByRoomJID(room).empty());
    EXPECT_TRUE(x.rig.store().getAllMentionSelfByRoomJID(room).empty());

    // The mentioned member opens the room: the bar names the writer.
    env.app().setUserMobile(y.user);
    openOn(y.rig, "room", room);
    auto* bar = chat->core().mentionBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->mentionLb()->text(), " " + w.user + ":@" + y.user + " 请看方案");
    chat->core().gotoMentionPlace();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(y.rig.store().getAllMentionSelfByRoomJID(room).empty());

    // Each member answers from the room's chat; every chat shows the
    // others' messages once.
    auto say = [&](RoomTerminal& t, const std::string& text) {
        env.app().setUserMobile(t.user);
        if (&t != &y)
            openOn(t.rig, "room", room);
        chat->core().textView()->internalTextView()->becomeFirstResponder();
        ui.advance(1);
        ui::Keyboard::shared().insertText(text);
        ui::Keyboard::shared().pressReturn();
        EXPECT_EQ(chat->core().rows().rows().back().mMessage, text);
        return chat->core().rows().rows().back().mMessageID.value_or("");
    };
    const std::string fromY = say(y, "收到，我来看");
    for (RoomTerminal* t : {&w, &x})
        ASSERT_TRUE(pumpUntil([&] { return t->rig.store().GetOneMessageInfoByID(fromY).mMessageID.has_value(); }));
    const std::string fromX = say(x, "我也看看");
    for (RoomTerminal* t : {&w, &y})
        ASSERT_TRUE(pumpUntil([&] { return t->rig.store().GetOneMessageInfoByID(fromX).mMessageID.has_value(); }));
    const std::map<RoomTerminal*, std::vector<std::string>> others = {
        {&w, {fromY, fromX}}, {&x, {id, fromY}}, {&y, {id, fromX}}};
    for (const auto& [t, ids] : others) {
        env.app().setUserMobile(t->user);
        openOn(t->rig, "room", room);
        const auto shown = shownIds();
        EXPECT_EQ(shown.size(), 3u) << t->user;
        for (const auto& other : ids)
            EXPECT_EQ(std::count(shown.begin(), shown.end(), other), 1) << t->user << " " << other;
    }
}

// ===== Voice clips =====

// A's microphone is a 3 s WAV file played at real-time pace on the clock;
// sound goes to null sinks that keep what they were given. Files go through
// the stack's file server.
class VoiceOnStack : public ChatOnStack {
  protected:
    void SetUp() override {
        ChatOnStack::SetUp();
        if (HasFatalFailure())
            return;
        net::AFNetworkManager::Options options;
        options.addresses = net::ServiceAddresses::forSingleBase(stack().httpBase, stack().mucDomain);
        manager = net::AFNetworkManager::create(env.app(), options);
        files = chatcore::managerTransfer(manager, manager);
    }
    void TearDown() override {
        ChatOnStack::TearDown();
        av::SystemSounds::shared().reset({});
    }

    ui::Button* speak() {
        return dynamic_cast<ui::Button*>(chat->core().inputBar()->viewWithTag(chatcore::ChatCore::kHoldToTalkTag));
    }
    void hold(double seconds) {
        speak()->sendActions(ui::ControlEvent::TouchDown);
        ui.advance(seconds);
        speak()->sendActions(ui::ControlEvent::TouchUpInside);
        ui.advance(0);
    }
    IMRecCell* voiceCell(const std::string& id) {
        auto index = chat->core().rows().indexOf(id);
        return index ? dynamic_cast<IMRecCell*>(chat->core().rows().cellAt(*index).get()) : nullptr;
    }
    // Plays the clip of `id` on the open chat to its end; the seconds of sound the sink was given.
    double playToTheEnd(const std::string& id) {
        auto* cell = voiceCell(id);
        EXPECT_NE(cell, nullptr);
        if (!cell)
            return 0;
        const auto before = audio->sinks().size();
        cell->ircBubbleBtn()->sendActions(ui::ControlEvent::TouchUpInside);
        EXPECT_EQ(chat->core().voice().imPlayTag(), id);
        for (int i = 0; i < 10 && chat->core().voice().imPlayTag() == id; ++i)
            ui.advance(0.5);
        EXPECT_EQ(chat->core().voice().imPlayTag(), chatcore::kNotPlayRecorder);
        const auto sinks = audio->sinks();
        if (sinks.size() <= before)
            return 0;
        return static_cast<double>(sinks.back()->framesPlayedAtClose()) / sinks.back()->format().sampleRate;
    }

    foundation::testing::TemporaryDirectory wavs;
    av::ScopedNullAudioSystem audio{av::testing::writeToneWav(wavs / "speech.wav", 3.0)};
    std::shared_ptr<net::AFNetworkManager> manager;
};

TEST_F(VoiceOnStack, AClipRecordedOnAPlaysOnBAndIsMarkedListened) {
    open(b->user);
    hold(3.15);  // the meter's last tick before the release read 3 whole seconds
    ASSERT_EQ(chat->core().rows().size(), 1);
    const std::string id = chat->core().rows().row(0).mMessageID.value_or("");
    EXPECT_EQ(chat->core().rows().row(0).mSmallImageNameOrRecordTime, "03");
    ASSERT_TRUE(pumpUntil([&] { return a->statusOf(id) == "2"; }));
    const MessageInfo atB = b->rig.store().GetOneMessageInfoByID(id);
    EXPECT_EQ(atB.mStyle, "3");
    EXPECT_EQ(atB.mSmallImageURL, "NO");

    // B opens the chat: the clip is fetched and its length measured.
    env.app().setUserMobile(b->user);
    openOn(b->rig, "chat", a->user);
    ASSERT_TRUE(pumpUntil([&] {
        return b->rig.store().GetOneMessageInfoByID(id).mSmallImageNameOrRecordTime == "03";
    }, 0.1));
    ASSERT_TRUE(pumpUntil([&] { return voiceCell(id) && voiceCell(id)->ircBubbleBtn()->isEnabled(); }, 0.1));
    EXPECT_EQ(voiceCell(id)->ircTimeLabel()->text(), "03\"");
    EXPECT_FALSE(voiceCell(id)->ircNoPlayImage()->isHidden());

    EXPECT_NEAR(playToTheEnd(id), 3.15, 0.05);
    EXPECT_TRUE(voiceCell(id)->ircNoPlayImage()->isHidden());
    EXPECT_EQ(b->rig.store().GetOneMessageInfoByID(id).mSmallImageURL, "YES");
}

TEST_F(VoiceOnStack, APhonesIlbcClipPlays) {
    // A phone's recording: iLBC in CAF, put on the file server and sent by A's engine.
    const auto folder = std::filesystem::path(env.app().getAvInfoPath());
    av::testing::writeBytes(folder / "phone-ilbc.caf", av::testing::ilbcCaf(3.3));
    std::optional<std::string> fileId;
    files->upload(folder.string(), "phone-ilbc.caf", [&](const std::optional<std::string>& answer) {
        fileId = answer.value_or("");
    });
    ASSERT_TRUE(pumpUntil([&] { return fileId.has_value(); }));
    ASSERT_GT(fileId->size(), 10u);
    const std::string id = "ilbc-from-a-phone";
    ASSERT_EQ(a->rig.storeOwnMessage(id, b->user, "kovara"), 0);
    a->rig.engine().sendMessageTo(b->user, *messaging::body::voiceBody(*fileId), id, "chat");
    ASSERT_TRUE(pumpUntil([&] { return b->rig.store().GetOneMessageInfoByID(id).mStyle == "3"; }));

    env.app().setUserMobile(b->user);
    openOn(b->rig, "chat", a->user);
    ASSERT_TRUE(pumpUntil([&] {
        return b->rig.store().GetOneMessageInfoByID(id).mSmallImageNameOrRecordTime == "03";
    }, 0.1));
    EXPECT_NEAR(playToTheEnd(id), 3.27, 0.05);
}

TEST_F(VoiceOnStack, APressUnderOneSecondSendsNothing) {
    open(b->user);
    hold(0.9);
    EXPECT_EQ(chat->core().rows().size(), 0);
    // A clip long enough goes the same way; had the short press sent
    // anything, it would have reached the peer first.
    hold(1.5);
    ASSERT_EQ(chat->core().rows().size(), 1);
    const std::string id = chat->core().rows().row(0).mMessageID.value_or("");
    ASSERT_TRUE(pumpUntil([&] { return !b->rowsWith(a->user).empty(); }));
    ASSERT_EQ(a->rowsWith(b->user).size(), 1u);
    EXPECT_EQ(a->rowsWith(b->user)[0].mMessageID, id);
    ASSERT_EQ(b->rowsWith(a->user).size(), 1u);
    EXPECT_EQ(b->rowsWith(a->user)[0].mMessageID, id);
}

TEST_F(VoiceOnStack, TheNewMessageSoundPlaysOncePerBatch) {
    // X's app is in front with another screen: W's room messages are unread there.
    RoomTerminal w, x;
    ASSERT_TRUE(w.signIn() && x.signIn());
    const std::string room = "voice_" + std::to_string(::getpid()) + "s1";
    w.extensions->roomOperations().joinRoom(room);
    ASSERT_TRUE(waitUntil([&] { return !w.rig.posted("createRoomComplete").empty(); }));
    x.extensions->roomOperations().joinRoom(room);
    ASSERT_TRUE(roomHasOccupants(room, 2));
    std::size_t received = 0;
    auto batch = [&](int count, const std::string& tag) {
        for (int i = 0; i < count; ++i) {
            const std::string id = tag + std::to_string(i);
            const std::string text = "第" + std::to_string(i) + "条";
            ASSERT_EQ(w.rig.storeOwnMessage(id, room, text, "room"), 0);
            w.rig.engine().sendMessageTo(room, text, id, "room");
        }
        received += static_cast<std::size_t>(count);
        ASSERT_TRUE(pumpUntil([&] { return x.rig.store().getAllInfoByMode("room", room).size() >= received; }));
    };
    batch(5, "first-");
    EXPECT_EQ(x.rig.sounds().sounds(), (std::vector<std::string>{"sms-received1.caf"}));
    // A quiet second later the next batch sounds once more.
    ui.advance(2);
    batch(3, "second-");
    EXPECT_EQ(x.rig.sounds().sounds(), (std::vector<std::string>(2, "sms-received1.caf")));
}

// A room of three that the store knows nothing of yet: opening its chat
// asks the operator's room service for the members, the room sync writes
// them, and the member drop-down under the title lists all three.
TEST_F(ChatOnStack, OpeningARoomQueriesItsMembersForTheDropDown) {
    ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
    RoomTerminal w;
    const std::string x = newUser("1398000");
    const std::string y = newUser("1398000");
    for (const auto& user : {x, y})
        ASSERT_TRUE(AdminApi(stack()).createUser(user, passwordOf(user)).isOk());
    const auto closeScreens = screensClosedAtExit();
    ASSERT_TRUE(w.signIn());
    const std::string room = "team_" + std::to_string(::getpid()) + "m3";
    // The operator's servlet records the members of a room it makes.
    for (const auto& user : {w.user, x, y}) {
        auto added = AdminApi(stack()).post(
            "/kovara/affiliation",
            nlohmann::json{{"room", stack().roomJidOf(room)},
                           {"jid", stack().jidOf(user)},
                           {"affiliation", user == w.user ? "owner" : "member"}});
        ASSERT_TRUE(added.isOk());
    }
    ASSERT_TRUE(w.rig.store().getRoomMember(room).empty());

    // The app's room sync over its server client on the devserver.
    env.app().setUserMobile(w.user);
    JsonRpcMethods::Options options;
    options.addresses = net::ServiceAddresses::forSingleBase(stack().httpBase, stack().mucDomain);
    auto client = JsonRpcMethods::create(env.app(), options);
    ASSERT_TRUE(signInToServers(*client, w.user));
    auto rooms = messaging::sync::GroupChat::create(
        std::make_shared<messaging::sync::AppSyncServices>(
            env.app(), [](const std::string&) {}, [client] { return client; }),
        w.rig.enginePtr());
    std::vector<foundation::Json> queries;
    openOn(w.rig, "room", room, [&](const foundation::Json& query) {
        queries.push_back(query);
        rooms->goToJsonQueryOneRoomAndMemberList(query);
    });
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0], (foundation::Json{{"roomJID", room}, {"toJid", w.user}}));

    ASSERT_TRUE(pumpUntil([&] { return chat->roomMemberInfo().size() == 3; }, 0.1))
        << "members in the store: " << w.rig.store().getRoomMember(room).size();
    chat->barbtnAction();
    ui.advance(1);
    auto* list = chat->showInfoMemberListView();
    EXPECT_TRUE(list->getMemberViewIsShowOrHidden());
    std::set<std::string> shown;
    for (const auto& member : list->memberList())
        shown.insert(member.value("mobile", ""));
    EXPECT_EQ(shown, (std::set<std::string>{w.user, x, y}));
    EXPECT_EQ(list->tableView()->numberOfRows(0), 3);

    // A member's row: the text message opens the composer's sheet for that
    // member alone, the call goes to the dialler.
    auto dialer = std::make_shared<RecordingPhoneDialer>();
    env.app().setPhoneDialer(dialer);
    auto composer = std::make_shared<StandInMessageComposer>(
        [this]() -> ui::ViewController* { return nav.get(); });
    env.app().setMessageComposer(composer);
    auto* row = dynamic_cast<TDShowInfoMemListCell*>(list->tableView()->cellForRow({0, 1}));
    ASSERT_NE(row, nullptr);
    const std::string member = row->userInfo().value("mobile", "");
    ui::testing::tap(*row->messageButton());
    ui.advance(1);
    EXPECT_NE(composer->sheet(), nullptr);
    composer->close();
    ui.advance(1);
    ui::testing::tap(*row->callButton());
    EXPECT_EQ(dialer->requests(), std::vector<std::string>{"tel:" + member});
    env.app().setMessageComposer(nullptr);
    env.app().setPhoneDialer(nullptr);
}

// ===== Locations and videos =====

// The position is scripted, the address comes from the place table; videos
// go through the stack's file server and play into the null sinks.
class MediaOnStack : public VoiceOnStack {
  protected:
    void SetUp() override {
        VoiceOnStack::SetUp();
        if (HasFatalFailure())
            return;
        location::LocationSource::setShared(positions);
    }
    void TearDown() override {
        location::LocationSource::setShared(nullptr);
        env.app().setNwStatusRefresher(nullptr);
        VoiceOnStack::TearDown();
    }
    template <class Screen>
    std::shared_ptr<Screen> top() {
        return std::dynamic_pointer_cast<Screen>(nav->viewControllers().back());
    }

    // B sends a video of its own file; see its definition.
    void receiveHeldVideo(const std::string& name, const std::string& bytes, const std::string& messageId);

    std::shared_ptr<location::ScriptedLocationSource> positions =
        std::make_shared<location::ScriptedLocationSource>();
};

// The picture folder of B's engine is where B's previews arrive.
class PeerCellServices : public AppChatCellServices {
  public:
    PeerCellServices(MySingleton& app, std::string pictures) : AppChatCellServices(app), pictures_(std::move(pictures)) {}
    std::string pictureFolder() override { return pictures_; }

  private:
    std::string pictures_;
};

TEST_F(MediaOnStack, AnOwnLocationReachesBWhoseTapOpensTheMapInViewMode) {
    // The map screen asks whether the phone is online.
    env.app().installNetworkMonitor();
    env.app().nwStatusRefresher()->nwStatusRefresh();
    open(b->user);
    chat->chatPanelItemSelected("Fun_Loc");
    ui.advance(1);
    auto map = top<LocationServiceViewController>();
    ASSERT_TRUE(map);
    positions->deliver(location::Coordinate2D{31.2433, 121.4905});
    ASSERT_TRUE(pumpUntil([&] { return map->strAddr().has_value(); }));
    ASSERT_NE(map->navigationItem().rightBarButtonItem(), nullptr);
    const foundation::Json sent = map->locationDictionary();
    map->sendLocation();
    ui.advance(1);
    ASSERT_EQ(chat->core().rows().size(), 1);
    const std::string id = chat->core().rows().row(0).mMessageID.value_or("");
    ASSERT_TRUE(pumpUntil([&] { return a->statusOf(id) == "2"; }));

    const MessageInfo atB = b->rig.store().GetOneMessageInfoByID(id);
    EXPECT_EQ(atB.mStyle, "7");
    EXPECT_EQ(atB.mBigImageOrRecordURL, "bd09ll");
    EXPECT_EQ(atB.mSmallImageURL, sent["long"].get<std::string>());
    EXPECT_EQ(atB.mBigImaggOrRecordName, sent["lat"].get<std::string>());
    EXPECT_EQ(atB.mSmallImageNameOrRecordTime, "上海市浦东新区世纪大道1号东方明珠");

    env.app().setUserMobile(b->user);
    openOn(b->rig, "chat", a->user);
    auto cell = std::dynamic_pointer_cast<IMLocationCell>(chat->core().rows().cellAt(0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->ipcDataLabel()->text(), "上海市浦东新区世纪大道1号东方明珠");
    cell->ipcImageBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    ui.advance(1);
    auto shown = top<LocationServiceViewController>();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->showOtherLocation);
    EXPECT_EQ(shown->locStr, "上海市浦东新区世纪大道1号东方明珠");
    EXPECT_NEAR(shown->coordinate2D.latitude, std::stod(sent["lat"].get<std::string>()), 1e-5);
    ASSERT_EQ(shown->mapView()->annotations().size(), 1u);
    EXPECT_EQ(shown->mapView()->annotations()[0]->title, "上海市浦东新区世纪大道1号东方明珠");
    EXPECT_EQ(shown->navigationItem().rightBarButtonItem(), nullptr);
}

// A service account (a "gz_" account of the stack, signed in with its own
// engine) asks once for the position; after "允许" the reports reach it over
// Prosody, now and 30 s later, and nothing of them is stored on the sending side.
TEST_F(MediaOnStack, AfterTheQuestionPositionReportsReachTheServiceAccount) {
    Terminal service(newUser("gz_news"));
    ASSERT_TRUE(service.signIn());
    open(service.user);
    ui::AlertView* question = nullptr;
    for (const auto& overlay : ui::AlertWindow::shared().overlays())
        if (auto* alert = dynamic_cast<ui::AlertView*>(overlay.get()))
            question = alert;
    ASSERT_NE(question, nullptr) << "the question comes when the account's chat first appears";
    EXPECT_EQ(question->tag(), chatcore::ChatLocationReport::kReportRepeatTag);
    question->clickButton(1);
    ui.advance(1);

    const location::Coordinate2D office{39.9087, 116.3975};
    positions->deliver(office);
    auto received = [&] { return service.rig.store().getAllInfoByMode("chat", a->user); };
    ASSERT_TRUE(pumpUntil([&] { return received().size() == 1; }));
    const MessageInfo report = received()[0];
    EXPECT_EQ(report.mStyle, "7");
    EXPECT_EQ(report.mBigImageOrRecordURL, "bd09ll");
    const auto converted = location::decodeEncodedCoordinate(
        location::coordinateConvert(office, location::kCoordinateFromDevice));
    EXPECT_NEAR(std::stod(report.mSmallImageURL.value_or("0")), converted.longitude, 1e-5);
    EXPECT_NEAR(std::stod(report.mBigImaggOrRecordName.value_or("0")), converted.latitude, 1e-5);
    EXPECT_TRUE(report.mMessage.value_or("").ends_with("|||loc=|||subtype=1")) << report.mMessage.value_or("");

    ui.advance(30);
    positions->deliver(office);
    ASSERT_TRUE(pumpUntil([&] { return received().size() == 2; }));
    EXPECT_TRUE(a->rowsWith(service.user).empty()) << "reports are neither stored nor shown";
    EXPECT_EQ(chat->core().rows().size(), 0);
    chat->backAction();
    ui.advance(1);
    service.rig.engine().disconnectXMPP();
    ui.advance(1);
}

TEST_F(MediaOnStack, AnOwnVideoExportsOffTheMainThreadReachesBAndPlaysThereWithItsPreviewAndSize) {
    // B's engine fetches the preview from the stack's file server (the
    // engine's downloads run on its own thread, so a blocking fetch is fine).
    auto http = std::make_shared<http::HttpClient>();
    // (The rig names its file server files.test; the stack's is the devserver.)
    b->rig.services().downloadHandler = [http, base = stack().httpBase](
                                            const messaging::testing::FakeEngineServices::Download& d) {
        std::string url = d.url;
        constexpr std::string_view kRigBase = "http://files.test/";
        if (url.starts_with(kRigBase))
            url = base + url.substr(kRigBase.size());
        auto reply = http->perform(http::Request::get(url));
        if (!reply || reply->statusCode != 200)
            return foundation::Status::error("download failed");
        std::error_code ec;
        std::filesystem::create_directories(d.folder, ec);
        return foundation::files::writeAtomically(std::filesystem::path(d.folder) / d.fileName, reply->body);
    };
    const auto clip = wavs / "IMG_0007.MOV";
    ASSERT_TRUE(video::testing::writeClip(clip.string(), {640, 480, 1.0, 15, 90, true}));
    open(b->user);
    std::optional<std::optional<std::string>> exported;
    chat->core().video().sendVideoMessage(clip.string(),
                                          [&](const std::optional<std::string>& id) { exported = id; });
    EXPECT_FALSE(exported) << "the export runs off the main thread";
    ASSERT_TRUE(pumpUntil([&] { return exported.has_value(); }));
    ASSERT_TRUE(*exported);
    const std::string id = **exported;
    ASSERT_TRUE(pumpUntil([&] { return a->statusOf(id) == "2"; }))
        << a->statusOf(id) << " " << a->rig.store().GetOneMessageInfoByID(id).mBigImageOrRecordURL.value_or("-") << " "
        << a->rig.store().GetOneMessageInfoByID(id).mSmallImageURL.value_or("-") << " "
        << a->rig.store().GetOneMessageInfoByID(id).mSmallImageNameOrRecordTime.value_or("-") << " in "
        << env.app().getImageInfoPath();
    const MessageInfo own = a->rig.store().GetOneMessageInfoByID(id);
    EXPECT_GT(own.mBigImageOrRecordURL.value_or("").size(), 10u);  // the file id

    // B's engine stored the row and fetched the preview.
    ASSERT_TRUE(pumpUntil([&] {
        const auto row = b->rig.store().GetOneMessageInfoByID(id);
        return row.mStyle == "0005" && !row.mSmallImageNameOrRecordTime.value_or("").empty() &&
               row.mSmallImageNameOrRecordTime != "kovara";
    }, 0.1)) << [&] {
        const auto row = b->rig.store().GetOneMessageInfoByID(id);
        std::string text = row.mStyle.value_or("-") + " small=" + row.mSmallImageNameOrRecordTime.value_or("-") +
                           " surl=" + row.mSmallImageURL.value_or("-") + " downloads:";
        for (const auto& d : b->rig.services().downloads())
            text += " " + d.url + " -> " + d.fileName;
        return text;
    }();
    const MessageInfo atB = b->rig.store().GetOneMessageInfoByID(id);
    EXPECT_EQ(atB.mBigImaggOrRecordName, own.mBigImaggOrRecordName);

    ScopedChatCellServices cells(std::make_shared<PeerCellServices>(env.app(), b->rig.services().getImageInfoPath()));
    env.app().setUserMobile(b->user);
    openOn(b->rig, "chat", a->user);
    auto cell = std::dynamic_pointer_cast<TDVideoCell>(chat->core().rows().cellAt(0));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->hasLocalPreview());
    EXPECT_EQ(cell->videoTime()->text(), env.app().stringValueForSize(std::stoll(own.mBigImaggOrRecordName.value_or("0"))));
    // The preview stands upright: the portrait clip is taller than wide.
    EXPECT_GT(cell->preViewImageView()->image().pixelHeight(), cell->preViewImageView()->image().pixelWidth());

    chat->core().video().playVideo(atB);
    ASSERT_TRUE(pumpUntil([&] { return nav->presentedViewController() != nullptr; }, 0.05));
    auto* player = dynamic_cast<photos::MoviePlayerViewController*>(nav->presentedViewController());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return player->hasFinished(); }, 0.1));
    EXPECT_GT(player->framesShown(), 1);
    ASSERT_TRUE(player->sink());
    EXPECT_NEAR(static_cast<double>(player->sink()->playedFrames()) / player->sink()->format().sampleRate, 1.0, 0.1);
}

// A video is two uploads, its preview picture and the film. The file server
// drops the film half-way: the row is failed and nothing reaches B. The
// resend uploads the film alone (the preview keeps its id) and B stores the
// message exactly once.
TEST_F(MediaOnStack, AVideoWhoseFilmUploadWasCutIsResentUploadingOnlyTheFilm) {
    const auto clip = wavs / "IMG_0011.MOV";
    ASSERT_TRUE(video::testing::writeClip(clip.string(), {640, 480, 2.0, 15, 0, true}));
    // The film as the chat will export it, to cut it at half its length; the
    // preview must pass whole.
    foundation::testing::TemporaryDirectory probe;
    std::optional<std::optional<std::string>> probed;
    env.app().encodeVideoBySourceURL(clip.string(), probe.path().string(),
                                     [&](const std::optional<std::string>& name) { probed = name; });
    ASSERT_TRUE(pumpUntil([&] { return probed.has_value(); }));
    ASSERT_TRUE(*probed);
    const auto film = std::filesystem::file_size(probe.path() / **probed);
    const auto preview = media::jpegRepresentation(env.app().getVideoThumbImageByUrl(clip.string()), 0.8);
    ASSERT_TRUE(preview);
    ASSERT_LT(preview->size(), film / 2);

    const std::string base = stack().httpBase;
    http::HttpClient http;
    auto control = [&](const std::string& what) {
        auto reply = http.perform(withControlSecret(
            http::Request::post(base + what, http::Body::bytes(""), "text/plain")));
        return reply.isOk() && reply->statusCode == 200;
    };
    // The uploads the file server saw since `from`: (preview or film, status).
    auto uploads = [&](std::size_t from) {
        std::vector<std::pair<std::string, int>> seen;
        auto reply = http.perform(
            withControlSecret(http::Request::get(base + "_control/requests?path=/dfs/upload/")));
        if (!reply.isOk())
            return seen;
        const auto journal = foundation::Json::parse(reply->body, nullptr, false);
        const auto& list = journal["requests"];
        for (std::size_t i = from; list.is_array() && i < list.size(); ++i) {
            const std::string query = list[i].value("query", "");
            seen.emplace_back(query.find("previewImage") != std::string::npos ? "preview" : "film",
                              list[i].value("status", 0));
        }
        return seen;
    };
    const std::size_t before = uploads(0).size();
    ASSERT_TRUE(control("_control/cut?path=/dfs/upload/&after=" + std::to_string(film / 2)));

    open(b->user);
    std::optional<std::optional<std::string>> exported;
    chat->core().video().sendVideoMessage(clip.string(),
                                          [&](const std::optional<std::string>& id) { exported = id; });
    ASSERT_TRUE(pumpUntil([&] { return exported.has_value(); }));
    ASSERT_TRUE(*exported);
    const std::string id = **exported;
    ASSERT_TRUE(pumpUntil([&] { return a->statusOf(id) == "4"; }));
    foundation::work_tracker::waitIdle();
    ui.advance(1);
    // The two uploads run side by side: the cut film can fail the row while
    // the preview is still on its way, so wait for the server to log both.
    std::vector<std::pair<std::string, int>> sent;
    EXPECT_TRUE(pumpUntil([&] {
        sent = uploads(before);
        return sent.size() >= 2;
    }));
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, int>>{{"film", 400}, {"preview", 200}}));
    // The file server logs the preview's answer before the app has read it.
    EXPECT_TRUE(pumpUntil([&] {
        return a->rig.store().GetOneMessageInfoByID(id).mSmallImageURL.value_or("").starts_with(
            "group1/M00/");
    })) << "the preview's id is kept";
    const MessageInfo failed = a->rig.store().GetOneMessageInfoByID(id);
    EXPECT_TRUE(failed.mBigImageOrRecordURL.value_or("").starts_with("Video-")) << "the film has no id";
    EXPECT_EQ(b->rowsWith(a->user).size(), 0u);

    ASSERT_NO_FATAL_FAILURE(tryFirstRowAgain());
    ASSERT_TRUE(pumpUntil([&] { return b->rowsWith(a->user).size() == 1u; }, 0.1));
    ASSERT_TRUE(pumpUntil([&] { return a->statusOf(id) == "2"; }, 0.1));
    sent = uploads(before);
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, int>>{{"film", 200}, {"film", 400}, {"preview", 200}}));

    const MessageInfo own = a->rig.store().GetOneMessageInfoByID(id);
    const auto atB = b->rowsWith(a->user);
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(atB[0].mStyle, "0005");
    EXPECT_TRUE(own.mBigImageOrRecordURL.value_or("").starts_with("group1/M00/"));
    EXPECT_EQ(atB[0].mBigImaggOrRecordName, own.mBigImaggOrRecordName);
    ui.advance(20);  // past any time-out: still one message there
    EXPECT_EQ(b->rowsWith(a->user).size(), 1u);
}

// Stores `bytes` on the stack's file server as a phone's upload does: the
// file id, empty when the server refused.
std::string uploadToFileServer(const std::string& name, const std::string& bytes) {
    http::HttpClient http;
    auto uploaded = http.perform(http::Request::post(
        stack().httpBase + "dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId=" + name,
        http::Body::bytes(bytes), "application/octet-stream"));
    const std::string answer = uploaded ? uploaded->body : std::string();
    std::smatch id;
    return std::regex_search(answer, id, std::regex("<result>(group1/M00/[^<]+)</result>")) ? id[1].str()
                                                                                            : std::string();
}

// B sends A the video `bytes` stored on the file server under `name`, and
// the file server will hold the next download of it half-way (that one
// only: later requests pass).
void MediaOnStack::receiveHeldVideo(const std::string& name, const std::string& bytes,
                                    const std::string& messageId) {
    const std::string fileId = uploadToFileServer(name, bytes);
    ASSERT_FALSE(fileId.empty());
    auto body = messaging::body::videoBody(fileId, fileId, name, static_cast<std::int64_t>(bytes.size()));
    ASSERT_TRUE(body);
    b->rig.engine().sendMessageTo(a->user, *body, messageId, "chat");
    ASSERT_TRUE(pumpUntil([&] {
        return a->rig.store().GetOneMessageInfoByID(messageId).mStyle.value_or("") == "0005";
    }));
    http::HttpClient http;
    const std::string rule = "_control/throttle?path=/dfs/download&times=1&after=" + std::to_string(bytes.size() / 2);
    auto throttled = http.perform(
        withControlSecret(http::Request::post(stack().httpBase + rule, http::Body::bytes(""))));
    ASSERT_TRUE(throttled.isOk() && throttled->statusCode == 200);
}

// A video from the peer plays while it downloads: the file server holds the
// transfer half-way, the first picture shows meanwhile, and once the rest
// comes the whole file is in the video folder and the player plays to the end.
TEST_F(MediaOnStack, AReceivedVideoShowsItsFirstPictureBeforeItsDownloadEnds) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    const std::string base = stack().httpBase;
    const auto clip = wavs / "clip.mp4";
    ASSERT_TRUE(video::testing::writeFastStartClip(clip, {320, 240, 2.0, 10, 0, true}));  // as the phones send it
    const std::string bytes = foundation::files::readFile(clip).valueOr("");
    ASSERT_GT(bytes.size(), 20000u);

    ASSERT_NO_FATAL_FAILURE(receiveHeldVideo("clip.mp4", bytes, "video-peer-1"));
    http::HttpClient http;

    open(b->user);
    const MessageInfo row = a->rig.store().GetOneMessageInfoByID("video-peer-1");
    auto player = chat->core().video().playVideo(row);
    ASSERT_TRUE(player) << "the player opens at once on the download";
    EXPECT_EQ(nav->presentedViewController(), player.get());
    ASSERT_TRUE(pumpUntil([&] { return player->framesShown() > 0; }, 0.02));
    EXPECT_FALSE(player->imageView()->image().isNull());
    const auto cached = std::filesystem::path(env.app().TDGetVideoFileDocument()) / "video_video-peer-1.mp4";
    EXPECT_FALSE(player->download()->isComplete());
    EXPECT_FALSE(std::filesystem::exists(cached)) << "the download has not ended";
    EXPECT_LT(player->download()->written(), bytes.size());
    ASSERT_TRUE(pumpUntil([&] { return player->sink() != nullptr; }, 0.02));
    EXPECT_GT(player->sink()->queuedFrames() + player->sink()->playedFrames(), 0)
        << "the sound comes with the pictures";
    EXPECT_FALSE(player->download()->isComplete());

    auto released = http.perform(withControlSecret(
        http::Request::post(base + "_control/throttle/release", http::Body::bytes(""))));
    ASSERT_TRUE(released.isOk());
    ASSERT_TRUE(pumpUntil([&] { return player->hasFinished(); }, 0.02));
    EXPECT_TRUE(player->messageLabel()->isHidden());
    EXPECT_GE(player->framesShown(), 10);
    ASSERT_TRUE(player->sink());
    const double sound = static_cast<double>(player->sink()->playedFrames() + player->sink()->queuedFrames()) /
                         player->sink()->format().sampleRate;
    EXPECT_NEAR(sound, 2.0, 0.1) << "the whole sound track, once";
    // The finished file is in the cache, whole, under the name a later tap plays.
    EXPECT_EQ(foundation::files::readFile(cached).valueOr(""), bytes);
    EXPECT_FALSE(std::filesystem::exists(manager->partialFileForUrl(player->url())));
}

// A video as libav's MP4 muxer writes it by default, its index after the
// pictures: the file server holds the transfer half-way, and the player reads
// the index by a range request of its own, so the first picture still shows
// before the download ends.
TEST_F(MediaOnStack, AReceivedVideoWithItsIndexAtTheEndOpensBeforeItsDownloadEnds) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    const std::string base = stack().httpBase;
    const auto clip = wavs / "tail.mp4";
    ASSERT_TRUE(video::testing::writeClip(clip.string(), {320, 240, 2.0, 10, 0, true}));
    const std::string bytes = foundation::files::readFile(clip).valueOr("");
    ASSERT_GT(bytes.find("moov"), bytes.find("mdat")) << "the index is at the end";

    // Only the download itself is held; the range reads pass.
    ASSERT_NO_FATAL_FAILURE(receiveHeldVideo("tail.mp4", bytes, "video-peer-tail"));
    http::HttpClient http;

    open(b->user);
    auto player = chat->core().video().playVideo(a->rig.store().GetOneMessageInfoByID("video-peer-tail"));
    ASSERT_TRUE(player);
    ASSERT_TRUE(pumpUntil([&] { return player->framesShown() > 0; }, 0.02));
    EXPECT_FALSE(player->imageView()->image().isNull());
    EXPECT_FALSE(player->download()->isComplete());
    EXPECT_LT(player->download()->written(), bytes.size());
    EXPECT_GE(player->download()->rangeRequests(), 1);
    ASSERT_TRUE(pumpUntil([&] { return player->sink() != nullptr; }, 0.02));

    auto released = http.perform(withControlSecret(
        http::Request::post(base + "_control/throttle/release", http::Body::bytes(""))));
    ASSERT_TRUE(released.isOk());
    ASSERT_TRUE(pumpUntil([&] { return player->hasFinished(); }, 0.02));
    EXPECT_TRUE(player->messageLabel()->isHidden());
    EXPECT_GE(player->framesShown(), 10);
    const auto cached = std::filesystem::path(env.app().TDGetVideoFileDocument()) / "video_video-peer-tail.mp4";
    EXPECT_EQ(foundation::files::readFile(cached).valueOr(""), bytes) << "the download itself is whole";
}

}  // namespace
}  // namespace integration

namespace integration {
namespace {

// A document the peer sends: uploaded to the stack's file server, its body
// over Prosody; on the app's side the file row shows it, and a tap fetches
// it by its file id into the document folder under its own name and hands
// it to the open-in port (the recording stand-in here).
TEST_F(ChatOnStack, ADocumentFromThePeerIsFetchedAndOpenedThroughTheStandIn) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    const std::string base = stack().httpBase;
    JsonRpcMethods::Options options;
    options.addresses = net::ServiceAddresses::forSingleBase(base, stack().mucDomain);
    env.app().setServerClient(JsonRpcMethods::create(env.app(), options));
    auto opener = std::make_shared<RecordingDocumentOpener>();
    env.app().setDocumentOpener(opener);

    const std::string bytes = "%PDF-1.4 quarterly figures";
    const std::string fileId = uploadToFileServer("report.pdf", bytes);
    ASSERT_FALSE(fileId.empty());
    const std::string body = "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=8|||url=" + fileId +
                             "|||name=report.pdf|||size=" + std::to_string(bytes.size());
    b->rig.engine().sendMessageTo(a->user, body, "doc-1", "chat");
    ASSERT_TRUE(pumpUntil([&] {
        return a->rig.store().GetOneMessageInfoByID("doc-1").mMessageID.value_or("") == "doc-1";
    }));

    fileService = std::make_shared<AppChatFileService>(env.app(), [base] { return base; });
    openOn(a->rig, "chat", b->user);
    ASSERT_EQ(chat->core().rows().size(), 1);
    auto* cell = dynamic_cast<IMFileCell*>(chat->core().rows().cellAt(0).get());
    ASSERT_NE(cell, nullptr) << chat->core().rows().row(0).mStyle.value_or("") << " "
                             << chat->core().rows().row(0).mMessage.value_or("");
    EXPECT_EQ(cell->ifcNameLabel()->text(), "report.pdf");
    cell->ifcClickBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(pumpUntil([&] { return !opener->opened().empty(); }));
    const std::filesystem::path opened = opener->opened()[0];
    EXPECT_EQ(opened.parent_path(), std::filesystem::path(env.app().getFileInfoPath()));
    EXPECT_NE(opened.filename().string(), "report.pdf");
    EXPECT_TRUE(opened.filename().string().ends_with("-report.pdf")) << opened;
    EXPECT_EQ(foundation::files::readFile(opened).valueOr(""), bytes);
}

}  // namespace
}  // namespace integration

namespace integration {
namespace {

// A document whose upload the file server refuses: the row is failed and
// nothing reaches the peer; "再试一次" uploads it again (its only part,
// still without a file id) and the peer stores the message exactly once.
TEST_F(ChatOnStack, AFailedUploadIsResentAndThePeerStoresItOnce) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    const std::string base = stack().httpBase;
    net::AFNetworkManager::Options options;
    options.addresses = net::ServiceAddresses::forSingleBase(base, stack().mucDomain);
    auto uploads = net::AFNetworkManager::create(env.app(), options);
    fileService = std::make_shared<AppChatFileService>(env.app(), [base] { return base; });
    files = chatcore::managerTransfer(uploads, uploads);
    http::HttpClient http;
    const std::string uploadPath = "/dfs/upload/plugins/fileproxy/fileproxy";
    ASSERT_TRUE(http.perform(withControlSecret(http::Request::post(
                                 base + "_control/fail?path=" + uploadPath + "&times=1",
                                 http::Body::bytes(""), "text/plain")))
                    .isOk());

    open(b->user);
    foundation::testing::TemporaryDirectory picked;
    const auto plan = picked.path() / "plan.txt";
    std::ofstream(plan) << "milestones";
    ASSERT_TRUE(chat->core().documents().sendDocument(plan.string()));
    const std::string id = chat->core().rows().row(0).mMessageID.value_or("");
    ASSERT_TRUE(pumpUntil([&] { return a->statusOf(id) == "4"; }));
    EXPECT_EQ(b->rowsWith(a->user).size(), 0u);

    ASSERT_NO_FATAL_FAILURE(tryFirstRowAgain());
    ASSERT_TRUE(pumpUntil([&] { return b->rowsWith(a->user).size() == 1u; }, 0.1));
    ASSERT_TRUE(pumpUntil([&] { return a->statusOf(id) == "2"; }, 0.1));
    const auto atPeer = b->rowsWith(a->user);
    ASSERT_EQ(atPeer.size(), 1u);
    EXPECT_EQ(atPeer[0].mStyle, "8");
    const std::string body = atPeer[0].mMessage.value_or("");
    EXPECT_NE(body.find("|||url=group1/M00/"), std::string::npos) << body;
    EXPECT_NE(body.find("|||name=plan.txt|||size=10"), std::string::npos) << body;
    ui.advance(20);  // past any time-out: still one message there
    EXPECT_EQ(b->rowsWith(a->user).size(), 1u);
}

}  // namespace
}  // namespace integration

namespace integration {
namespace {

// A text that could not leave (the stream was down) is sent as a text
// message instead: the composer stand-in opens with the room's members and
// the text, and reports nothing as sent.
TEST_F(ChatOnStack, AFailedRoomTextGoesToTheMembersThroughTheComposer) {
    RoomTerminal w, x;
    struct AtExit {
        std::function<void()> run;
        ~AtExit() { run(); }
    } closeScreens{[this] {
        chat.reset();
        nav.reset();
        window.reset();
        ui.advance(1);
    }};
    ASSERT_TRUE(w.signIn() && x.signIn());
    const std::string room = "sms_" + std::to_string(::getpid()) + "x1";
    w.extensions->roomOperations().joinRoom(room);
    ASSERT_TRUE(waitUntil([&] { return !w.rig.posted("createRoomComplete").empty(); }));
    x.extensions->roomOperations().joinRoom(room);
    for (const std::string& member : {w.user, x.user})
        ASSERT_EQ(w.rig.store().insertNewMember(room, std::string("member"), member,
                                                std::string("member")),
                  0);
    auto composer = std::make_shared<RecordingMessageComposer>();
    env.app().setMessageComposer(composer);
    env.app().setUserMobile(w.user);
    openOn(w.rig, "room", room);

    w.rig.engine().disconnectXMPP();
    ASSERT_TRUE(waitUntil([&] { return w.rig.engine().isXmppStatus() != kXmppStatusConnected; }));
    chat->core().textView()->setText("会议改到三点");
    chat->core().sendDraft();
    const std::string id = chat->core().rows().row(0).mMessageID.value_or("");
    ASSERT_TRUE(pumpUntil([&] { return w.rig.statusOf(id) == "4"; }, 1));

    auto* cell = dynamic_cast<ChatCell*>(chat->core().rows().cellAt(0).get());
    ASSERT_NE(cell, nullptr);
    cell->resendButton()->sendActions(ui::ControlEvent::TouchUpInside);
    auto sheet = chat->core().resend().sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->tag(), chatcore::ChatResend::kSheetWithSMSTag);
    sheet->clickButton(sheet->firstOtherButtonIndex() + 1);
    ASSERT_TRUE(pumpUntil([&] { return composer->open().has_value(); }, 0.1));
    auto sms = *composer->open();
    std::sort(sms.recipients.begin(), sms.recipients.end());
    std::vector<std::string> members{w.user, x.user};
    std::sort(members.begin(), members.end());
    EXPECT_EQ(sms.recipients, members);
    EXPECT_EQ(sms.body, "会议改到三点");
    EXPECT_EQ(w.rig.statusOf(id), "4");
}

}  // namespace
}  // namespace integration
