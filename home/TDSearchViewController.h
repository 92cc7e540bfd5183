#pragma once
// The business server's web page, full screen: the search page the home
// tab's search opens (type "0"), or the public page of one business order
// (type "1"), which first signs the user in on the business site and keeps
// that site's session for the page. The phone shows the pages in its web
// engine; here the app's web page stand-in shows them (the title, the text
// and the links), under the address on show.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/services/WebPageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace home {

// The public page of the order `orderId` under the business server's base
// address; the id is percent-encoded.
std::string businessOrderPageAddress(const std::string& businessBase, const std::string& orderId);
// Where the business site takes its sign-in form.
std::string businessSignInAddress(const std::string& businessBase);

class TDSearchViewController : public ui::ViewController {
  public:
    using Form = std::vector<std::pair<std::string, std::string>>;

    // `webviewType` "0": load the address directly; "1": post the sign-in
    // form to it, then load the order's public page. Without a loader the
    // page comes through the app's own (WebPageView's default).
    explicit TDSearchViewController(std::string url, std::string webviewType = "0",
                                    WebPageView::Loader loader = nullptr);

    const std::string& url() const { return url_; }
    const std::string& webviewType() const { return webviewType_; }
    WebPageView* webView() const { return webView_.get(); }

    // Type "1": the order, and the form the sign-in posts (the password goes
    // in the body, never in an address).
    void setOfferQuestionId(std::string orderId) { offerQuestionId_ = std::move(orderId); }
    const std::string& offerQuestionId() const { return offerQuestionId_; }
    void setSignInForm(Form form) { signInForm_ = std::move(form); }
    // Type "1": the address of the order's public page.
    void setOrderPageUrl(std::string url) { orderPageUrl_ = std::move(url); }
    // Styles the navigation bar the page is shown in, each time it appears.
    void setStyleNavigation(std::function<void(ui::NavigationController&)> style) {
        styleNavigation_ = std::move(style);
    }
    // Replaces the app's fetcher (tests).
    void setFetcher(WebFetcher fetcher) { fetcher_ = std::move(fetcher); }
    // Type "1": whether the sign-in request is still out.
    bool isSigningIn() const { return signingIn_; }

    // The back button: the search page walks back through the pages it
    // showed and closes from its first; the order's page closes at once.
    void backAction();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

  private:
    void signIn();
    void signInFailed(const std::string& message);

    std::string url_;
    std::string webviewType_;
    WebPageView::Loader loader_;
    WebFetcher fetcher_;
    std::string offerQuestionId_;
    std::string orderPageUrl_;
    Form signInForm_;
    std::function<void(ui::NavigationController&)> styleNavigation_;
    bool signingIn_ = false;
    std::shared_ptr<ui::Label> address_;
    std::shared_ptr<WebPageView> webView_;
};

}  // namespace home
