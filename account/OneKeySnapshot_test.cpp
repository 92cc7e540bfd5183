// One-key registration's screens and the knowledge page, drawn with the
// app's font and compared with the reference pictures in testdata/snapshots
// (UPDATE_SNAPSHOTS=1 rewrites them): the code step's one-key footer, the
// composer stand-in ready to send through the gateway, and the knowledge page
// as the web view stand-in shows it; and the older account page with the
// app's string table.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "account/PersonalViewController.h"
#include "account/TDInfoViewController.h"
#include "account/V334RegisterViewController.h"
#include "account/VerifyCodeViewController.h"
#include "account/testing/AccountSnapshotTest.h"
#include "app/services/GatewayMessageComposer.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace account {
namespace {

class OneKeySnapshots : public testing::AccountSnapshotTest {};

TEST_F(OneKeySnapshots, TheCodeStepOffersOneKeyRegistrationAfterItsCountdown) {
    auto screen = std::make_shared<VerifyCodeViewController>(context());
    screen->vcvcCountryCodeString = "+86";
    screen->vcvcPhoneNmuString = screen->vcvcPhoneNmuChecked = "13912345678";
    screen->ProcessType = "Register_SignIn";
    show(screen);
    ui.advance(61);
    EXPECT_TRUE(matches("verify_code_one_key_footer"));
}

TEST_F(OneKeySnapshots, TheComposerReadyToTextTheDeviceIdentifier) {
    auto screen = std::make_shared<V334RegisterViewController>(context());
    screen->CountryCodeString = "+86";
    screen->CountryNameString = "China";
    screen->PhoneNumString = "13912345678";
    auto nav = show(screen);
    auto composer = std::make_shared<GatewayMessageComposer>(
        std::make_shared<StandInMessageComposer>([nav] { return nav.get(); }),
        [](const MessageComposition&, std::function<void(const std::string&)>) {});
    composer->present({{"10690000"}, "3F2A9C4E-1B7D-4E0A-9D55-0C1E2B3A4F60"},
                      [](MessageComposeResult, const MessageComposition&) {});
    ui.advance(1);
    EXPECT_TRUE(matches("one_key_composer"));
}

TEST_F(OneKeySnapshots, TheKnowledgePage) {
    auto screen = std::make_shared<TDInfoViewController>(&env.app(), "http://h/tips.html");
    show(screen);
    ASSERT_NE(screen->infoWebView(), nullptr);
    screen->infoWebView()->setLoader(
        [](const std::string&, std::function<void(foundation::Result<std::string>)> done) {
            done(std::string(
                "<title>应知应会</title><h1>员工应知应会</h1>"
                "<p>遇到业务问题，先在“专家”里提问，值班专家会在群里接手。</p>"
                "<ul><li><a href=\"tips-security.html\">信息安全须知</a></li></ul>"));
        });
    screen->loadWebView();
    EXPECT_EQ(screen->title(), "应知应会");
    ASSERT_EQ(screen->infoWebView()->linkButtons().size(), 1u);
    EXPECT_TRUE(matches("knowledge_page"));
}

// As the window shows it, with the app's own string table: every row in
// Chinese, none showing its key.
TEST_F(OneKeySnapshots, TheAccountPage) {
    auto& strings = foundation::LocalizedStrings::shared();
    ASSERT_TRUE(strings
                    .loadTable("zh", std::filesystem::path(APP_SOURCE_DIR) / "shell" / "resources" /
                                         "strings" / "zh.json")
                    .isOk());
    auto screen = std::make_shared<PersonalViewController>();
    show(screen);
    std::vector<std::string> titles;
    for (int row = 0; row < screen->moreTableView()->numberOfRows(0); ++row)
        titles.push_back(
            screen->cellForRow(*screen->moreTableView(), {0, row})->textLabel()->text());
    const bool matched = matches("account_page");
    (void)strings.loadTableFromJson("zh", "{}");
    EXPECT_EQ(titles, (std::vector<std::string>{"账号信息", "更改昵称", "修改密码", "我的二维码",
                                                "完善资料"}));
    EXPECT_TRUE(matched);
}

}  // namespace
}  // namespace account
