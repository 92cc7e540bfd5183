// The search page screen on the devserver's search page: the page the home
// tab's address asks for shows the decoded query and city, whole.

#include "home/TDSearchViewController.h"

#include <gtest/gtest.h>

#include "home/StatisticsData.h"
#include "platform/ui/AlertWindow.h"
#include "home/testing/HomeTest.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "tools/devserver/DevServer.h"

namespace home {
namespace {

// Runs the screens against a live development server over HTTP, so page texts and status codes
// come from the server and its seed data.
class SearchPageOnDevServer : public testing::HomeTest {
  protected:
    // State goes under the test environment's root, while the seed is read from the source tree. A
    // failed start is recorded but doesn't end the test, and the server is returned all the same.
    std::unique_ptr<devserver::DevServer> startServer() {
        foundation::RunLoop::main();
        devserver::Config config;
        config.stateDir = env.root().path() / "devserver";
        config.seedDir = APP_SOURCE_DIR "/tools/devserver/seed";
        auto server = std::make_unique<devserver::DevServer>(config);
        EXPECT_TRUE(server->start().isOk());
        return server;
    }
};

TEST_F(SearchPageOnDevServer, TheSearchPageShowsTheDecodedQueryWhole) {
    auto server = startServer();
    auto client = std::make_shared<http::HttpClient>();
    // Adapts the HTTP client to the page loader: a transport failure passes its status on, a code
    // other than 200 becomes an error such as "HTTP 403", and only a 200 hands over the body, for
    // which the request sets a limit of 512 * 1024 = 524288 bytes.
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
    // The query holds &, =, < and >, a space and Chinese text: a character left undecoded or read
    // as markup would change the second block expected below.
    const std::string url = searchPageAddress(server->baseUrl(), "A&B 套餐=<1>", "010");
    auto screen = std::make_shared<TDSearchViewController>(url, "0", loader);
    auto window = ui.showWindow(screen);
    ui.advance(0);
    // Replies come through the main run loop, so it has to be turned until the load ends; 20
    // seconds bounds the wait.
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
    server->stop();
}

TEST_F(SearchPageOnDevServer, TheOrderPageOpensAfterTheSignInAndIsRefusedWithoutIt) {
    auto server = startServer();
    auto client = std::make_shared<http::HttpClient>();
    const WebFetcher fetcher = [client](const WebRequest& request, auto done) {
        sendWebRequest(*client, request, std::move(done));
    };
    const std::string orderPage = businessOrderPageAddress(server->baseUrl(), "BO1");
    // Both flags are needed: during the sign-in the page is not loading yet, so isLoading alone
    // would end the wait too early, and isSigningIn alone would end it before the order's page
    // came.
    const auto settle = [](TDSearchViewController& page) {
        return foundation::RunLoop::main().runUntil(
            [&] { return !page.isSigningIn() && !page.webView()->isLoading(); },
            std::chrono::seconds(20));
    };

    // Straight to the page, without the sign-in: refused.
    auto bare = std::make_shared<TDSearchViewController>(orderPage, "0");
    auto window = ui.showWindow(bare);
    // The page view exists only once loadView has run, hence the window first. The fetcher goes to
    // the page view itself, and the address is loaded again so that the request passes through it.
    bare->webView()->setFetcher(fetcher);
    bare->webView()->loadRequest(orderPage);
    ASSERT_TRUE(settle(*bare));
    EXPECT_EQ(bare->webView()->loadError(), "HTTP 403");

    // The site takes no sign-in whose address carries the password.
    bool refused = false;
    // The form holds the same phone and password that sign in further down; only their copy in the
    // address makes the difference. The flag turns true on exactly "HTTP 400", so another outcome
    // runs into the timeout.
    fetcher(WebRequest{businessSignInAddress(server->baseUrl()) + "?phone=13800000001&password=123456",
                       {{"phone", "13800000001"}, {"password", "123456"}}, "", false},
            [&](foundation::Result<WebReply> reply) {
                refused = !reply.isOk() && reply.status().message() == "HTTP 400";
            });
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return refused; }, std::chrono::seconds(20)));

    // A wrong password: the site's reason.
    auto wrong = std::make_shared<TDSearchViewController>(businessSignInAddress(server->baseUrl()), "1");
    wrong->setOrderPageUrl(orderPage);
    wrong->setSignInForm({{"phone", "13800000001"}, {"password", "nope"}});
    wrong->setFetcher(fetcher);
    window = ui.showWindow(wrong);
    ui.advance(0);
    ASSERT_TRUE(settle(*wrong));
    EXPECT_TRUE(wrong->webView()->page().blocks.empty());

    auto page = std::make_shared<TDSearchViewController>(businessSignInAddress(server->baseUrl()), "1");
    page->setOfferQuestionId("BO1");
    page->setOrderPageUrl(orderPage);
    page->setSignInForm({{"phone", "13800000001"}, {"password", "123456"}});
    page->setFetcher(fetcher);
    window = ui.showWindow(page);
    ui.advance(0);
    ASSERT_TRUE(settle(*page));
    EXPECT_EQ(page->webView()->loadError(), "");
    EXPECT_EQ(page->webView()->url(), orderPage);
    // For type "1" the title comes from the loaded document, not from the constructor, so this
    // shows that the order's page arrived after the sign-in.
    EXPECT_EQ(page->title(), "商机单 SJD20261201001");
    ASSERT_FALSE(page->webView()->page().blocks.empty());
    EXPECT_EQ(page->webView()->page().blocks[0].text, "SJD20261201001");

    window.reset();
    page.reset();
    server->stop();
}

}  // namespace
}  // namespace home
