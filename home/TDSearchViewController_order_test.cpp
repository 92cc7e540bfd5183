// The business order page: the sign-in form is posted (the password in the
// body, never in an address), the session cookie it sets goes with the
// order's page and nowhere else, and each kind of failed sign-in says so.

#include <gtest/gtest.h>

#include "home/TDSearchViewController.h"
#include "home/testing/HomeTest.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

namespace home {
namespace {

using foundation::Result;

// Both addresses share host and port, which the session needs: its cookie goes only to the site of
// the sign-in.
constexpr const char* kSignIn = "http://biz.example:9090/voktBusiness/do/common/login";
constexpr const char* kOrderPage =
    "http://biz.example:9090/voktBusiness/demo/pub-page/public.jsp?order_id=BO1";

class OrderPage : public testing::HomeTest {
  protected:
    // A request caught in flight: keeping done lets a test decide when and how it is answered.
    struct Sent {
        WebRequest request;
        std::function<void(Result<WebReply>)> done;
    };

    // Everything is set before showWindow, since loading the view passes on the fetcher and posts
    // the form. Nothing is answered here, so the sign-in is left pending as a new entry of sent.
    void open() {
        page = std::make_shared<TDSearchViewController>(kSignIn, "1");
        page->setOfferQuestionId("BO1");
        page->setOrderPageUrl(kOrderPage);
        page->setSignInForm({{"phone", "13800000001"}, {"password", "p&w=1"}});
        page->setFetcher([this](const WebRequest& request, auto done) {
            sent.push_back({request, std::move(done)});
        });
        nav = std::make_shared<ui::NavigationController>(page);
        window = ui.showWindow(nav);
        ui.advance(0);
    }
    // The index counts requests in the order they were sent; the bounds check returns before a
    // missing entry is touched. Moving the UI clock afterwards lets work that follows from the
    // reply run.
    void answer(std::size_t i, Result<WebReply> reply) {
        ASSERT_LT(i, sent.size());
        sent[i].done(std::move(reply));
        ui.advance(0);
    }
    // Reads the last overlay of the shared alert window; an empty string stands for no overlay, or
    // for one that is not an AlertView.
    std::string lastAlert() const {
        const auto& overlays = ui::AlertWindow::shared().overlays();
        auto* alert = overlays.empty() ? nullptr : dynamic_cast<ui::AlertView*>(overlays.back().get());
        return alert ? alert->message() : std::string();
    }

    std::vector<Sent> sent;
    std::shared_ptr<TDSearchViewController> page;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

// The first base has no final slash and the second has one, yet both addresses hold a single slash
// before the path.
TEST(OrderPageAddress, TheOrderIdIsPercentEncoded) {
    EXPECT_EQ(businessOrderPageAddress("http://b:9090", "A&B=1 #2"),
              "http://b:9090/voktBusiness/demo/pub-page/public.jsp?order_id=A%26B%3D1%20%232");
    EXPECT_EQ(businessSignInAddress("http://b:9090/"), "http://b:9090/voktBusiness/do/common/login");
}

TEST_F(OrderPage, TheSignInIsPostedAndItsCookieOpensTheOrderPage) {
    open();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request.url, kSignIn);
    EXPECT_EQ(sent[0].request.url.find("password"), std::string::npos);
    const std::vector<std::pair<std::string, std::string>> form = {{"phone", "13800000001"},
                                                                   {"password", "p&w=1"}};
    EXPECT_EQ(sent[0].request.form, form);
    EXPECT_FALSE(sent[0].request.followRedirects);
    EXPECT_TRUE(page->isSigningIn());

    answer(0, WebReply{R"({"status":"0","desc":"登录成功"})",
                       {"VKBIZSESSION=abc; Path=/voktBusiness; HttpOnly"}});
    // Status 0 lets the order's page be asked for next. Only the name=value part of the cookie is
    // sent back; Path and HttpOnly are left out.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].request.url, kOrderPage);
    EXPECT_EQ(sent[1].request.cookie, "VKBIZSESSION=abc");
    EXPECT_TRUE(sent[1].request.form.empty());

    answer(1, WebReply{"<html><head><title>商机单 SJD1</title></head><body><p>园区扩容</p>"
                       "<a href=\"/voktBusiness/demo/pub-page/other.jsp\">同站</a>"
                       "<a href=\"http://elsewhere.example/x\">外站</a></body></html>",
                       {}});
    EXPECT_EQ(page->title(), "商机单 SJD1");
    // Only the link that stays on the business site can be followed.
    ASSERT_EQ(page->webView()->linkButtons().size(), 1u);
    page->webView()->linkButtons()[0]->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].request.url, "http://biz.example:9090/voktBusiness/demo/pub-page/other.jsp");
    // The followed link keeps the session: it is on the same host and port, and its path lies
    // under the cookie's /voktBusiness.
    EXPECT_EQ(sent[2].request.cookie, "VKBIZSESSION=abc");

    // An address elsewhere is refused outright, and the cookie never leaves.
    page->webView()->loadRequest("http://elsewhere.example/x");
    // Still 3: the refusal happens before the fetcher is called, and it is reported as a load
    // error.
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_FALSE(page->webView()->loadError().empty());
}

TEST_F(OrderPage, AFailedSignInSaysWhyAndLoadsNoPage) {
    struct Case {
        const char* name;
        Result<WebReply> reply;
        const char* alert;  // empty: none
    };
    const Case cases[] = {
        {"transport", foundation::Status::error("refused"), "网络错误"},
        {"not JSON", WebReply{"<html>login</html>", {}}, "返回错误"},
        {"refused", WebReply{R"({"status":"1","desc":"手机号或密码错误"})", {}}, "手机号或密码错误"},
        {"refused silently", WebReply{R"({"status":"1"})", {}}, ""},
        // Only a text is the server's words: another type counts as absent.
        {"refused with a number", WebReply{R"({"status":"1","desc":15})", {}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The alert window is shared by the screens, so an alert from the case before could be
        // read as this one's; clearing sent makes index 0 the new sign-in.
        ui::AlertWindow::shared().reset();
        sent.clear();
        open();
        answer(0, c.reply);
        // One request means the sign-in alone went out; after a failure the order's page must not
        // be asked for.
        EXPECT_EQ(sent.size(), 1u);
        EXPECT_EQ(lastAlert(), c.alert);
        EXPECT_TRUE(page->webView()->page().blocks.empty());
        EXPECT_FALSE(page->isSigningIn());
    }
}

}  // namespace
}  // namespace home
