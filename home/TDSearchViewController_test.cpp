// The web page stand-in: the page's text, and the search page the devserver
// serves for an address the home tab makes.

#include "home/TDSearchViewController.h"

#include <gtest/gtest.h>

#include "home/StatisticsData.h"
#include "home/testing/HomeTest.h"
#include "platform/foundation/RunLoop.h"
#include "tools/devserver/DevServer.h"

namespace home {
namespace {

TEST(PageText, TagsGoEntitiesAreDecodedAndBlankLinesFold) {
    EXPECT_EQ(pageText("<html><head><title>T</title></head><body><h1>搜索结果</h1>\n\n"
                       "<p id=\"c\">A&amp;B &lt;x&gt;</p><p></p></body></html>"),
              "T\n搜索结果\nA&B <x>");
    EXPECT_EQ(pageText(""), "");
    EXPECT_EQ(pageText("<unclosed"), "");
}

class SearchPageOnDevServer : public testing::HomeTest {};

TEST_F(SearchPageOnDevServer, TheSearchPageShowsTheDecodedQueryWhole) {
    foundation::RunLoop::main();
    devserver::Config config;
    config.stateDir = env.root().path() / "devserver";
    config.seedDir = APP_SOURCE_DIR "/tools/devserver/seed";
    devserver::DevServer server(config);
    ASSERT_TRUE(server.start().isOk());
    const std::string url = searchPageAddress(server.baseUrl(), "A&B 套餐=<1>", "010");
    auto screen = std::make_shared<TDSearchViewController>(url, "0");
    auto window = ui.showWindow(screen);
    ui.advance(0);
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return screen->shownText() != "正在加载…"; }, std::chrono::seconds(20)));
    EXPECT_NE(screen->shownText().find("A&B 套餐=<1>\n010"), std::string::npos)
        << screen->shownText();
    window.reset();
    screen.reset();
    server.stop();
}

}  // namespace
}  // namespace home
