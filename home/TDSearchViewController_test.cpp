// The search page screen on the devserver's search page: the page the home
// tab's address asks for shows the decoded query and city, whole.

#include "home/TDSearchViewController.h"

#include <gtest/gtest.h>

#include "home/StatisticsData.h"
#include "home/testing/HomeTest.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "tools/devserver/DevServer.h"

namespace home {
namespace {

class SearchPageOnDevServer : public testing::HomeTest {};

TEST_F(SearchPageOnDevServer, TheSearchPageShowsTheDecodedQueryWhole) {
    foundation::RunLoop::main();
    devserver::Config config;
    config.stateDir = env.root().path() / "devserver";
    config.seedDir = APP_SOURCE_DIR "/tools/devserver/seed";
    devserver::DevServer server(config);
    ASSERT_TRUE(server.start().isOk());

    auto client = std::make_shared<http::HttpClient>();
    WebPageView::Loader loader = [client](const std::string& url, auto done) {
        http::Request request;
        request.url = url;
        request.maxBodyBytes = 512 * 1024;
        client->send(std::move(request), [done](foundation::Result<http::Response> reply) {
            if (!reply)
                done(reply.status());
            else if (reply->statusCode != 200)
                done(foundation::Status::error("HTTP " + std::to_string(reply->statusCode)));
            else
                done(std::move(reply->body));
        });
    };
    const std::string url = searchPageAddress(server.baseUrl(), "A&B 套餐=<1>", "010");
    auto screen = std::make_shared<TDSearchViewController>(url, "0", loader);
    auto window = ui.showWindow(screen);
    ui.advance(0);
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return !screen->webView()->isLoading(); }, std::chrono::seconds(20)));
    EXPECT_EQ(screen->webView()->loadError(), "");
    EXPECT_EQ(screen->webView()->url(), url);
    const WebPage& page = screen->webView()->page();
    EXPECT_EQ(page.title, "搜索");
    const std::vector<WebPage::Block> expected = {
        {"搜索结果", ""}, {"A&B 套餐=<1>", ""}, {"010", ""}, {"没有找到相关内容。", ""}};
    EXPECT_EQ(page.blocks, expected);
    window.reset();
    screen.reset();
    server.stop();
}

}  // namespace
}  // namespace home
