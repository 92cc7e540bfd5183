// The own person card against the local stack: the user opens the card for
// their own number, picks a new avatar from the gallery, and the devserver
// stores it; the card writes the accepted picture to the avatar file.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "account/testing/FixedAvatarPicker.h"
#include "app/MySingleton.h"
#include "app/MySingletonAvatar.h"
#include "app/MySingletonPath.h"
#include "app/MySingletonSettings.h"
#include "experts/PersonalInfoViewController.h"
#include "net/JsonRpcMethods.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/ShownActionSheet.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"
#include "tests/integration/ServerClientOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using foundation::Json;

constexpr const char* kUser = "13800000001";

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
    void showWaiting(const std::string&) override { ++waiting; }
    void endWaiting() override { --waiting; }
    void toast(const std::string&) override {}
    void alert(const std::string& message) override { alerts.push_back(message); }
    void copyToPasteboard(const std::string&) override {}
    MySingleton& app() override { return app_; }
    account::AvatarPicker& avatarPicker() override { return gallery_; }
    void sendPersonalPicture(const Json& input) override { server_.JsonSetPersonalPicture(input); }
    foundation::NotificationCenter& center() override { return center_; }

    int waiting = 0;
    std::vector<std::string> alerts;

  private:
    MySingleton& app_;
    JsonRpcMethods& server_;
    foundation::NotificationCenter& center_;
    account::testing::FixedAvatarPicker gallery_{0xFF2A9D8Fu};
};

TEST(PersonCardTest, TheOwnCardSendsANewAvatarThatTheServerKeeps) {
    ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
    ui::testing::UiTestEnvironment ui;
    contacts::testing::ContactsTestEnvironment contacts(kUser);
    MySingleton& app = contacts.env().app();
    app.userDefaults().set(kUserNameKey, kUser);
    foundation::NotificationCenter center;
    auto server = JsonRpcMethods::create(app, serverOptionsOnStack(center));
    const auto signedIn = requestToken(*server, kUser);
    const auto pumpUntil = [&](const std::function<bool()>& done) {
        return waitUntil([&] {
            foundation::work_tracker::waitIdle();
            ui.advance(0);
            return done();
        });
    };
    ASSERT_TRUE(pumpUntil([&] { return *signedIn; }));

    CardOnServer host(app, *server, center);
    auto card = std::make_shared<experts::PersonalInfoViewController>(host, kUser);
    auto window = ui.showWindow(std::make_shared<ui::NavigationController>(card));
    ui.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return host.waiting == 0; }));
    ASSERT_TRUE(card->isOwnCard());

    card->didSelectRow(*card->tableView(), {0, 0});
    ui.advance(1);
    ui::ActionSheet* sheet = ui::testing::shownActionSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(ui::testing::clickActionSheetButton(*sheet, "Choose from gallery"));
    ASSERT_TRUE(pumpUntil([&] { return !host.alerts.empty(); }));
    EXPECT_EQ(host.alerts.back(), "头像设置成功!");
    EXPECT_EQ(host.waiting, 0);
    const auto file = std::filesystem::path(app.getSpecialImagePath()) /
                      app.getUserAvatarImageName("jpg");
    EXPECT_TRUE(std::filesystem::exists(file));
    const auto stamp = app.userDefaults().object(kUserTimeStampKey);
    ASSERT_TRUE(stamp && stamp->is_string());
    EXPECT_FALSE(stamp->get<std::string>().empty());
}

}  // namespace
}  // namespace integration
