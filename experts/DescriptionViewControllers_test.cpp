/*
 * Drives the two text screens inside a navigation controller and window of the UI test environment
 * and compares what their text views show. The introduction screen is checked with a table of
 * titles and texts. For the department screen a fake host stores the reply callback, so a test
 * chooses when the server answers, with what, and how often. The last test also follows ownership
 * through weak pointers, because the reply must keep the host alive after the screen has gone.
 */
#include "experts/DescriptionViewControllers.h"

#include <gtest/gtest.h>

#include "net/NetError.h"
#include "platform/http/HttpError.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace experts {
namespace {

using foundation::Json;

TEST(Introduction, DefaultTitleAndNoInformationText) {
    ui::testing::UiTestEnvironment ui;
    struct Case {
        std::optional<std::string> title, text;
        std::string shownTitle, shownText;
    };
    // The text falls back when it is absent or empty, but the title only when it is absent: the
    // third case passes "" and expects "" back.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "专家介绍", "暂无专家信息"},
        {std::nullopt, "", "专家介绍", "暂无专家信息"},
        {"", "数据库调优", "", "数据库调优"},
        {"勋章介绍", "累计解答", "勋章介绍", "累计解答"},
    };
    for (const Case& c : cases) {
        auto screen = std::make_shared<ExpertDesViewController>(c.title, c.text);
        auto window = ui.showWindow(std::make_shared<ui::NavigationController>(screen));
        ui.advance(1);
        EXPECT_EQ(screen->title(), c.shownTitle);
        EXPECT_EQ(screen->ExpDesTextView()->text(), c.shownText);
    }
}

// Records calls for the tests to read. Only "H1" has a name, and fetching a description answers
// nothing until the test calls the stored reply itself.
class DescHost : public DeptDescHost {
  public:
    std::string departmentName(const std::string& id) override { return id == "H1" ? "数据中心" : ""; }
    void fetchDescription(const std::string&, Reply r) override { reply = std::move(r); }
    void showWaiting(const std::string&) override { waiting = true; }
    void endWaiting() override { waiting = false; }
    void alert(const std::string&, const std::string& message, const std::string&) override {
        alerts.push_back(message);
    }
    // The host holds the reply and the reply holds the host, so a test has to empty this or take
    // it away, or neither is ever freed.
    Reply reply;
    // A flag and not a count: several replies to one request may each end the waiting.
    bool waiting = false;
    std::vector<std::string> alerts;
};

TEST(DepartmentDescription, NameFirstThenTheServersDescription) {
    ui::testing::UiTestEnvironment ui;
    auto host = std::make_shared<DescHost>();
    auto screen = std::make_shared<TDDeptDescViewController>(host, "H1", "部门介绍");
    auto window = ui.showWindow(std::make_shared<ui::NavigationController>(screen));
    ui.advance(1);
    EXPECT_EQ(screen->tvDeptInfo()->text(), "数据中心");
    EXPECT_TRUE(host->waiting);
    host->reply({{"status", "0"}, {"d_desc", ""}}, foundation::Status::ok());
    EXPECT_EQ(screen->tvDeptInfo()->text(), "数据中心");  // an empty description keeps the name
    EXPECT_TRUE(host->alerts.empty());
    host->reply({{"status", "0"}, {"d_desc", "负责数据业务"}}, foundation::Status::ok());
    EXPECT_EQ(screen->tvDeptInfo()->text(), "负责数据业务");
    // A description of another type counts as absent: the text stays.
    for (const Json& value : {Json(15), Json::array({1}), Json{{"a", 1}}, Json(nullptr)}) {
        host->reply({{"status", "0"}, {"d_desc", value}}, foundation::Status::ok());
        EXPECT_EQ(screen->tvDeptInfo()->text(), "负责数据业务") << value.dump();
    }
    host->reply({{"status", "1"}}, foundation::Status::ok());
    host->reply(Json(), http::makeError(http::Error::CannotConnect, "down"));
    // No status: the server's fault, whatever its "desc" says.
    host->reply({{"desc", "成功"}}, foundation::Status::ok());
    // An answer nobody can read is no network failure.
    host->reply(Json(), net::clientError("JSON nesting deeper than 64"));
    // The whole list is compared, so both order and number matter: the four failing replies above
    // give one alert each, and the earlier successful ones none.
    EXPECT_EQ(host->alerts, (std::vector<std::string>{"当前服务器繁忙或网络异常,请稍后再试!",
                                                      "连接失败，请检查你的网络设置。",
                                                      "当前服务器繁忙或网络异常,请稍后再试!",
                                                      "当前服务器繁忙或网络异常,请稍后再试!"}));
    EXPECT_FALSE(host->waiting);
    host->reply = nullptr;  // it holds the host
}

// The screen goes (and with it the only other owner of its host) before the
// reply: the reply still ends the waiting view and says a failure, and
// touches no screen.
TEST(DepartmentDescription, AReplyAfterTheScreenWentEndsTheWaitingAndTouchesNoScreen) {
    const struct {
        const char* name;
        Json reply;
        foundation::Status error;
        std::vector<std::string> alerts;
    } cases[] = {
        {"description", {{"status", "0"}, {"d_desc", "负责数据业务"}}, foundation::Status::ok(), {}},
        {"refusal", {{"status", "1"}, {"desc", "无此部门"}}, foundation::Status::ok(), {"无此部门"}},
        {"network", Json(), http::makeError(http::Error::CannotConnect, "down"),
         {"连接失败，请检查你的网络设置。"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::testing::UiTestEnvironment ui;
        DeptDescHost::Reply reply;
        // Weak pointers let the test see when the screen and the host die without keeping them
        // alive itself.
        std::weak_ptr<DescHost> weakHost;
        std::weak_ptr<ui::ViewController> weakScreen;
        {
            auto host = std::make_shared<DescHost>();
            weakHost = host;
            // Moving the host in leaves the test without a share of its own, so the screen and the
            // pending reply are what keep it alive.
            auto screen = std::make_shared<TDDeptDescViewController>(std::move(host), "H1", "部门介绍");
            weakScreen = screen;
            auto window = ui.showWindow(std::make_shared<ui::NavigationController>(screen));
            ui.advance(1);
            // The reply has to outlive the block, and left inside the host it would form a cycle
            // that hides who really owns what.
            reply = std::move(weakHost.lock()->reply);
        }
        EXPECT_TRUE(weakScreen.expired());
        ASSERT_FALSE(weakHost.expired()) << "the reply keeps the host it reports to";
        auto host = weakHost.lock();
        EXPECT_TRUE(host->waiting);
        // The test gives up its share first, so that during the call the host lives by the reply
        // alone.
        host.reset();
        reply(c.reply, c.error);
        host = weakHost.lock();
        ASSERT_NE(host, nullptr);
        EXPECT_FALSE(host->waiting);
        EXPECT_EQ(host->alerts, c.alerts);
        host.reset();
        // The reply was the last owner; if the host survived this, something else would still be
        // holding it.
        reply = nullptr;
        EXPECT_TRUE(weakHost.expired());
    }
}

}  // namespace
}  // namespace experts
