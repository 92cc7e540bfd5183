#include "experts/DescriptionViewControllers.h"

#include <gtest/gtest.h>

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

class DescHost : public DeptDescHost {
  public:
    std::string departmentName(const std::string& id) override { return id == "H1" ? "数据中心" : ""; }
    void fetchDescription(const std::string&, Reply r) override { reply = std::move(r); }
    void showWaiting(const std::string&) override { waiting = true; }
    void endWaiting() override { waiting = false; }
    void alert(const std::string&, const std::string& message, const std::string&) override {
        alerts.push_back(message);
    }
    Reply reply;
    bool waiting = false;
    std::vector<std::string> alerts;
};

TEST(DepartmentDescription, NameFirstThenTheServersDescription) {
    ui::testing::UiTestEnvironment ui;
    DescHost host;
    auto screen = std::make_shared<TDDeptDescViewController>(host, "H1", "部门介绍");
    auto window = ui.showWindow(std::make_shared<ui::NavigationController>(screen));
    ui.advance(1);
    EXPECT_EQ(screen->tvDeptInfo()->text(), "数据中心");
    EXPECT_TRUE(host.waiting);
    host.reply({{"status", "0"}, {"d_desc", ""}}, foundation::Status::ok());
    EXPECT_EQ(screen->tvDeptInfo()->text(), "数据中心");  // an empty description keeps the name
    EXPECT_TRUE(host.alerts.empty());
    host.reply({{"status", "0"}, {"d_desc", "负责数据业务"}}, foundation::Status::ok());
    EXPECT_EQ(screen->tvDeptInfo()->text(), "负责数据业务");
    host.reply({{"status", "1"}}, foundation::Status::ok());
    host.reply(Json(), foundation::Status::error("down"));
    EXPECT_EQ(host.alerts, (std::vector<std::string>{"当前服务器繁忙或网络异常,请稍后再试!",
                                                     "连接失败，请检查你的网络设置。"}));
    EXPECT_FALSE(host.waiting);
}

}  // namespace
}  // namespace experts
