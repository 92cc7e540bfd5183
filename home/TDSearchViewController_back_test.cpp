// The web page's back button: the search page walks back through the pages
// it showed and closes from its first; the order's page closes at once.

#include <gtest/gtest.h>

#include <map>

#include "home/TDSearchViewController.h"
#include "home/testing/HomeTest.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

namespace home {
namespace {

// The hrefs in the canned pages are site-relative; resolved against the page they stand on, they
// give kResult and kOrder, the keys the loader looks up.
constexpr const char* kSearch = "http://biz.example/voktSearch/SearchMain.do?context=a&city=010";
constexpr const char* kResult = "http://biz.example/voktSearch/result?id=1";
constexpr const char* kOrder = "http://biz.example/voktSearch/order?id=1";

class WebPageBack : public testing::HomeTest {
  protected:
    // Presents the page in a navigation controller over a plain root, so closing it shows as root
    // having no presented controller. The loader answers within the call, from the map; an address
    // outside it fails with "404".
    void open(const std::string& type) {
        pages = {{kSearch, "<title>搜索</title><a href='/voktSearch/result?id=1'>结果</a>"},
                 {kResult, "<title>结果</title><a href='/voktSearch/order?id=1'>商机单</a>"},
                 {kOrder, "<title>商机单</title><p>BO1</p>"}};
        page = std::make_shared<TDSearchViewController>(
            kSearch, type, [this](const std::string& url, auto done) {
                const auto it = pages.find(url);
                done(it == pages.end() ? foundation::Result<std::string>(foundation::Status::error("404"))
                                       : foundation::Result<std::string>(it->second));
            });
        root = std::make_shared<ui::ViewController>();
        window = ui.showWindow(root);
        root->presentViewController(std::make_shared<ui::NavigationController>(page), false);
        ui.advance(0);
    }
    // Needs exactly one link on the page shown. The assertion ends only this helper, so after a
    // failed step the test runs on with the page it had.
    void follow() {
        ASSERT_EQ(page->webView()->linkButtons().size(), 1u);
        page->webView()->linkButtons()[0]->sendActions(ui::ControlEvent::TouchUpInside);
        ui.advance(0);
    }
    void back() {
        page->backAction();
        // The dismissal is animated, so the clock is moved on before shown() is asked.
        ui.advance(1);
    }
    bool shown() const { return root->presentedViewController() != nullptr; }

    std::map<std::string, std::string> pages;
    std::shared_ptr<TDSearchViewController> page;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::Window> window;
};

// Two follows leave kOrder on show with kResult and kSearch behind it, so it takes three back
// steps to close.
TEST_F(WebPageBack, TheSearchPageStepsBackThroughItsPagesBeforeItCloses) {
    open("0");
    follow();
    follow();
    ASSERT_EQ(page->webView()->url(), kOrder);
    back();
    EXPECT_TRUE(shown());
    EXPECT_EQ(page->webView()->url(), kResult);
    EXPECT_EQ(page->webView()->page().title, "结果");
    back();
    EXPECT_TRUE(shown());
    EXPECT_EQ(page->webView()->url(), kSearch);
    back();
    EXPECT_FALSE(shown());
}

TEST_F(WebPageBack, TheSearchPageClosesAtOnceFromItsFirstPage) {
    open("0");
    back();
    EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace home
