// The person card against the local stack: the user opens the card for
// their own number, picks a new avatar from the gallery, and the devserver
// stores it; the card writes the accepted picture to the avatar file. An
// expert's card shows the medals, the introduction and the short processes
// the devserver answers, and a number the server does not know says so.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "account/testing/FixedAvatarPicker.h"
#include "app/MySingleton.h"
#include "app/MySingletonAvatar.h"
#include "app/MySingletonPath.h"
#include "app/MySingletonSettings.h"
#include "experts/DescriptionViewControllers.h"
#include "experts/PersonOtherInfoTableViewCell.h"
#include "experts/PersonalInfoViewController.h"
#include "experts/TDShotProcessTable.h"
#include "net/JsonRpcMethods.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/ShownActionSheet.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"
#include "tests/integration/ClockPump.h"
#include "tests/integration/ServerClientOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using foundation::Json;

// Drives the person card through a real navigation stack while a recording host passes its
// requests to the devserver and keeps what the card would show. The fixture signs this number in
// first; a test then builds a card, lets the UI clock run, and polls until the host's waiting
// count and recorded answers show the load has ended. The same number serves as the host's
// userMobile(), so a card opened for it is the user's own card and one for another number is not.
constexpr const char* kUser = "13800000001";

// Stands between the card and the app: data requests go on to the server client with the card's
// reply callback moved along, while prompts are recorded for the tests to read. It holds
// references, so the app, the client and the notification center must outlive it.
class CardOnServer : public experts::PersonCardHost {
  public:
    CardOnServer(MySingleton& app, JsonRpcMethods& server, foundation::NotificationCenter& center)
        : app_(app), server_(server), center_(center) {}
    std::string userMobile() override { return kUser; }
    std::string nameOf(const std::string& mobile) override { return mobile; }
    void personDetail(const std::string& mobile, Reply reply) override {
        server_.TDJsonPersonDetailByPhoneNo(mobile, std::move(reply));
    }
    void medals(const std::string& mobile, Reply reply) override {
        server_.TDHttpGetExpertOtherInfo(mobile, std::move(reply));
    }
    void addTopContact(const std::string& mobile, Reply reply) override {
        server_.TDJsonAddTopContact(mobile, std::move(reply));
    }
    void delTopContact(const std::string& mobile, Reply reply) override {
        server_.TDJsonDelTopContact(mobile, std::move(reply));
    }
    // A count rather than a flag, so overlapping requests balance: two shows and one end leave 1,
    // and the card still counts as busy. Zero is also the value before any request, which is why
    // the tests rarely wait on it alone.
    void showWaiting(const std::string&) override { ++waiting; }
    void endWaiting() override { --waiting; }
    void toast(const std::string&) override {}
    // The message and the look go into parallel vectors, so entry i of alertLooks belongs to entry
    // i of alerts.
    void alert(const std::string& title, const std::string& message,
               const std::string& button) override {
        alerts.push_back(message);
        alertLooks.push_back(title + "|" + button);
    }
    void hint(const std::string& message) override { hints.push_back(message); }
    void showAvatar(const std::shared_ptr<ui::ImageView>&, const std::string& mobile) override {
        avatars.push_back(mobile);
    }
    void copyToPasteboard(const std::string&) override {}
    MySingleton& app() override { return app_; }
    account::AvatarPicker& avatarPicker() override { return gallery_; }
    void sendPersonalPicture(const Json& input) override { server_.JsonSetPersonalPicture(input); }
    foundation::NotificationCenter& center() override { return center_; }

    int waiting = 0;
    std::vector<std::string> alertLooks, alerts, hints, avatars;

  private:
    MySingleton& app_;
    JsonRpcMethods& server_;
    foundation::NotificationCenter& center_;
    account::testing::FixedAvatarPicker gallery_{0xFF2A9D8Fu};
};

// The user signed in against the stack, with a window to show cards in.
class PersonCardTest : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so no card is opened without a
    // devserver and a signed-in connection.
    void SetUp() override {
        ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
        app.userDefaults().set(kUserNameKey, kUser);
        // The servers act for the account signed in on the connection: the
        // own card's calls (a new avatar) need the sign-in the app made.
        ASSERT_TRUE(signInToServers(*server, kUser));
        // requestToken() answers later through the value it returns; the pump keeps the clock
        // running until that value turns true.
        const auto signedIn = requestToken(*server, kUser);
        ASSERT_TRUE(pumpUntil([&] { return *signedIn; }));
    }
    // The integration:: qualifier is needed: inside the class the bare name finds this
    // one-argument member first, and the two-argument call would not compile.
    bool pumpUntil(const std::function<bool()>& done) {
        return integration::pumpUntil(ui, done);
    }
    // Reads the screen on top of the card's own navigation stack, so the card must already have
    // been put into a navigation controller.
    ui::ViewController* top(experts::PersonalInfoViewController& card) {
        return card.navigationController()->topViewController();
    }

    // The declaration order matters: app refers into contacts, the server is created from app and
    // center, and the host refers to all three. Members are destroyed in reverse, so the host goes
    // before what it refers to.
    ui::testing::UiTestEnvironment ui;
    contacts::testing::ContactsTestEnvironment contacts{kUser};
    MySingleton& app = contacts.env().app();
    foundation::NotificationCenter center;
    std::shared_ptr<JsonRpcMethods> server =
        JsonRpcMethods::create(app, serverOptionsOnStack(center));
    CardOnServer host{app, *server, center};
};

TEST_F(PersonCardTest, AnExpertsCardShowsMedalsIntroductionAndShortProcesses) {
    auto card = std::make_shared<experts::PersonalInfoViewController>(host, "13800000002");
    auto window = ui.showWindow(std::make_shared<ui::NavigationController>(card));
    ui.advance(1);
    // The medal count is part of the condition because the waiting count alone could be zero
    // before the medals have arrived.
    ASSERT_TRUE(pumpUntil([&] { return host.waiting == 0 && card->medalArr().size() == 9; }));
    ui.advance(1);  // the strip's fade
    EXPECT_TRUE(host.alerts.empty());
    EXPECT_TRUE(host.hints.empty());
    EXPECT_EQ(host.avatars.back(), "13800000002");
    EXPECT_EQ(card->expertLevel(), 5);

    auto* strip =
        dynamic_cast<experts::PersonOtherInfoTableViewCell*>(card->tableView()->cellForRow({0, 1}));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->medalLabel(1)->text(), "12");
    EXPECT_EQ(strip->medalLabel(4)->text(), "0");
    ui::View* first = strip->medalImageView(1);
    // The point is in the image view's own coordinates, half its width and half its height, so the
    // tap lands in the middle whatever the layout.
    ui::testing::tap(*first, {first->bounds().width() / 2, first->bounds().height() / 2});
    ui.advance(1);
    auto* medal = dynamic_cast<experts::ExpertDesViewController*>(top(*card));
    ASSERT_NE(medal, nullptr);
    EXPECT_EQ(medal->title(), "勋章介绍");
    EXPECT_EQ(medal->ExpDesTextView()->text(), "解答数量勋章：累计解答问题");
    // Popped without animation, so the card is on top again before its rows are read and selected.
    card->navigationController()->popViewController(false);
    ui.advance(1);

    std::vector<std::string> captions;
    // The button row is marked by its flag instead of its caption; the resulting positions are the
    // indexes used below, 3 for the introduction and 4 for the short processes.
    for (const auto& row : card->rows())
        captions.push_back(row.isFavouriteButton ? "[button]" : row.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"职位", "上级单位", "本级单位", "专家介绍",
                                                  "负责短流程", "[button]"}));
    EXPECT_EQ(card->rows()[3].value, "网络与终端专家");
    // The row abbreviates: the devserver gives two processes, and the row shows the first name
    // followed by dots. The full list appears on the screen that the row opens.
    EXPECT_EQ(card->rows()[4].value, "电脑报修...");
    // Section 1 follows rows() by index, so row 4 here is the entry whose value was checked just
    // above.
    card->didSelectRow(*card->tableView(), {1, 4});
    ui.advance(1);
    auto* list = dynamic_cast<experts::TDShotProcessTable*>(top(*card));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->listArray(), (std::vector<std::string>{"电脑报修", "账号开通"}));
    // Leaves the list by its own back action; the next selection must start from the card again
    // for top() to find the introduction.
    list->backAction();
    ui.advance(1);

    card->didSelectRow(*card->tableView(), {1, 3});
    ui.advance(1);
    auto* introduction = dynamic_cast<experts::ExpertDesViewController*>(top(*card));
    ASSERT_NE(introduction, nullptr);
    EXPECT_EQ(introduction->ExpDesTextView()->text(), "网络与终端专家");
}

TEST_F(PersonCardTest, ACardOfANumberTheServerDoesNotKnowSaysSo) {
    auto card = std::make_shared<experts::PersonalInfoViewController>(host, "13999999999");
    auto window = ui.showWindow(std::make_shared<ui::NavigationController>(card));
    ui.advance(1);
    // Both conditions are needed: the alert may come while another request is still open, and the
    // count may be zero before the first answer.
    ASSERT_TRUE(pumpUntil([&] { return host.waiting == 0 && !host.alerts.empty(); }));
    EXPECT_EQ(host.alerts, std::vector<std::string>{"当前服务器繁忙或网络异常,请稍后再试!"});
    // The rows stay in place with blank values; the caption is printed to tell which one was
    // filled.
    for (const auto& row : card->rows())
        EXPECT_EQ(row.value, "") << row.caption;
}

TEST_F(PersonCardTest, TheOwnCardSendsANewAvatarThatTheServerKeeps) {
    auto card = std::make_shared<experts::PersonalInfoViewController>(host, kUser);
    auto window = ui.showWindow(std::make_shared<ui::NavigationController>(card));
    ui.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return host.waiting == 0; }));
    ASSERT_TRUE(card->isOwnCard());

    // Section 0, row 0 is the avatar row, which on the own card opens the action sheet looked up
    // next.
    card->didSelectRow(*card->tableView(), {0, 0});
    ui.advance(1);
    ui::ActionSheet* sheet = ui::testing::shownActionSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(ui::testing::clickActionSheetButton(*sheet, "Choose from gallery"));
    // The alert marks the end of the upload. An alert left from loading the card would end this
    // wait at once, but the text check below would then fail.
    ASSERT_TRUE(pumpUntil([&] { return !host.alerts.empty(); }));
    EXPECT_EQ(host.alerts.back(), "头像设置成功!");
    EXPECT_EQ(host.waiting, 0);
    // The path is built from the app's own folder and file name getters, so the test looks where
    // the app itself would look for the picture.
    const auto file = std::filesystem::path(app.getSpecialImagePath()) /
                      app.getUserAvatarImageName("jpg");
    EXPECT_TRUE(std::filesystem::exists(file));
    const auto stamp = app.userDefaults().object(kUserTimeStampKey);
    // The type is checked before the text is taken out, because the value may be absent or
    // something other than a string.
    ASSERT_TRUE(stamp && stamp->is_string());
    EXPECT_FALSE(stamp->get<std::string>().empty());
}

}  // namespace
}  // namespace integration
