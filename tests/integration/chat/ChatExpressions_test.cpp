// Animated expressions across the stack: the app's chat screen (in-process,
// over an engine signed in to Prosody, its server client on the devserver)
// opens the animated-expression panel from the function panel with no pack
// on the phone; the update cell fetches the devserver's pack, the panel
// shows it after its wait, and a tapped expression reaches the peer's
// engine, whose chat draws it too.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "app/testing/AppTestEnvironment.h"
#include "chat/screen/IMInfoViewController.h"
#include "chat/screen/cells/IMExpCell.h"
#include "chat/screen/core/IMExpressionView.h"
#include "messaging/testing/EngineRig.h"
#include "net/JsonRpcMethods.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/AnimatedImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "tests/integration/ClockPump.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/chat/ChatOnStack.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
namespace files = foundation::files;

// The devserver hands the pack out only to its own accounts: two of the
// stack's demo users.
constexpr const char* kAppUser = "13800000001";
constexpr const char* kPeerUser = "13800000002";

class ChatExpressionsOnStack : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!stack().hasDevserver())
            GTEST_SKIP() << "devserver not built";
        auto& pictures = media::ImageResources::shared();
        previousPictures = pictures.folder();
        pictures.reset(fs::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
        JsonRpcMethods::Options options;
        options.addresses = net::ServiceAddresses::forSingleBase(stack().httpBase, stack().mucDomain);
        options.notificationCenter = &serverCenter;
        server = JsonRpcMethods::create(env.app(), options);
        env.app().setServerClient(server);
        env.app().registerServiceObservers(serverCenter);
        a = std::make_unique<Terminal>(kAppUser);
        b = std::make_unique<Terminal>(kPeerUser);
        ASSERT_TRUE(a->signIn());
        ASSERT_TRUE(b->signIn());
    }
    void TearDown() override {
        closeScreen();
        if (a)
            a->rig.engine().disconnectXMPP();
        if (b)
            b->rig.engine().disconnectXMPP();
        ui.advance(1);
        env.app().setServerClient(nullptr);
        if (!previousPictures.empty())
            media::ImageResources::shared().reset(previousPictures, 2);
    }

    void closeScreen() {
        chat.reset();
        nav.reset();
        window.reset();
        ui.advance(1);
    }
    void openAs(Terminal& me, const std::string& peer) {
        closeScreen();
        env.app().setUserMobile(me.user);
        auto opened = openChatOn(ui, env, me.rig, "chat", peer);
        chat = opened.chat;
        nav = opened.nav;
        window = opened.window;
    }
    // Runs the main queue without moving the clock, until `done`.
    bool pumpUntil(const std::function<bool()>& done) {
        return integration::pumpUntil(ui, done);
    }
    ExpressionView* cell(IMExpressionView& panel, int tag) {
        return dynamic_cast<ExpressionView*>(panel.topScrollView()->viewWithTag(tag));
    }

    ui::testing::UiTestEnvironment ui;  // first: the virtual clock for all of it
    // Before the app, which stops observing it when it goes.
    foundation::NotificationCenter serverCenter;
    AppTestEnvironment env;
    std::shared_ptr<JsonRpcMethods> server;
    std::unique_ptr<Terminal> a;
    std::unique_ptr<Terminal> b;
    std::shared_ptr<IMInfoViewController> chat;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    fs::path previousPictures;
};

TEST_F(ChatExpressionsOnStack, TheUpdateFetchesThePackAndAPickedExpressionReachesThePeer) {
    openAs(*a, kPeerUser);
    const fs::path folder = env.app().getExprfilePath();
    fs::remove_all(folder);
    fs::create_directories(folder);

    chat->core().plusButton();
    ui.advance(1);
    chat->chatPanelItemSelected("Fun_Exp");
    auto* panel = chat->imExpressionView();
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(panel->isHasExprFile());
    ASSERT_EQ(panel->expressionCells().size(), 1u);

    // The update cell: the pack comes while the panel waits.
    ui::testing::tap(*panel->topScrollView(), cell(*panel, 1)->frame().center());
    ASSERT_TRUE(panel->isUpdateing());
    ASSERT_TRUE(pumpUntil([&] { return files::exists(folder / "exprfile.txt"); }));
    EXPECT_TRUE(panel->isUpdateing());
    ui.advance(IMExpressionView::kUpdateWaitSeconds);
    ASSERT_FALSE(panel->isUpdateing());
    ASSERT_TRUE(panel->isHasExprFile());
    EXPECT_EQ(panel->updateImageName(), "kv_exp_tab.png");
    ASSERT_EQ(panel->expressionCells().size(), 9u);  // eight faces and the update cell
    EXPECT_EQ(cell(*panel, 3)->expName(), "kv_exp_03.gif");
    EXPECT_FALSE(cell(*panel, 3)->expImageView()->image().isNull());

    ui::testing::tap(*panel->topScrollView(), cell(*panel, 3)->frame().center());
    ASSERT_EQ(chat->core().rows().size(), 1);
    const MessageInfo own = chat->core().rows().row(0);
    const std::string id = own.mMessageID.value_or("");
    EXPECT_EQ(own.mStyle, "6");
    EXPECT_EQ(own.mBigImageOrRecordURL, "kv_exp_03.gif");
    auto ownCell = std::dynamic_pointer_cast<IMExpCell>(chat->core().rows().cellAt(0));
    ASSERT_NE(ownCell, nullptr);
    ASSERT_NE(ownCell->iecGifImageView(), nullptr);
    EXPECT_TRUE(ownCell->iecGifImageView()->isAnimating());

    // The peer's engine stores it as an expression with its caption, and
    // the server's receipt moves the sender's row on.
    auto received = [&] {
        for (const auto& row : b->rowsWith(kAppUser)) {
            if (row.mMessageID.value_or("") == id)
                return std::optional<MessageInfo>(row);
        }
        return std::optional<MessageInfo>();
    };
    ASSERT_TRUE(pumpUntil([&] { return received().has_value(); }));
    EXPECT_EQ(received()->mStyle, "6");
    EXPECT_EQ(received()->mBigImageOrRecordURL, "kv_exp_03.gif");
    EXPECT_EQ(received()->mBigImaggOrRecordName, "大哭");
    ASSERT_TRUE(pumpUntil([&] { return a->statusOf(id) != "0"; }));
    EXPECT_NE(a->statusOf(id), "4");

    // The peer's phone lacks the expression (both terminals share this
    // process's expression folder: it is emptied): its row shows the loading
    // picture and asks for the pack, which comes again; the row is drawn
    // again then and plays. (The app's screens listen on the default centre,
    // where the pack's arrival is posted; this screen on the peer engine's.)
    auto forward = foundation::NotificationCenter::defaultCenter().addObserver(
        this, kNewExpDownloadCompleteNotice, [this](const foundation::Notification& n) {
            b->rig.center().post(n.name, n.object);
        });
    fs::remove_all(folder);
    fs::create_directories(folder);
    openAs(*b, kAppUser);
    const fs::path peerFolder = env.app().getExprfilePath();
    auto peerCell = [&]() -> std::shared_ptr<IMExpCell> {
        for (int i = 0; i < chat->core().rows().size(); ++i) {
            if (chat->core().rows().row(i).mMessageID.value_or("") == id)
                return std::dynamic_pointer_cast<IMExpCell>(chat->core().rows().cellAt(i));
        }
        return nullptr;
    };
    ASSERT_NE(peerCell(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return files::exists(peerFolder / "kv_exp_03.gif") &&
                                       files::exists(peerFolder / "exprfile.txt"); }));
    ASSERT_TRUE(pumpUntil([&] {
        auto drawn = peerCell();
        return drawn && drawn->iecGifImageView() && drawn->iecGifImageView()->isAnimating() &&
               drawn->iecGifImageView()->animation().frames.size() > 1;
    }));
    foundation::NotificationCenter::defaultCenter().removeObserver(forward);
}

}  // namespace
}  // namespace integration
