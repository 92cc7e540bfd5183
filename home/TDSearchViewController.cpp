/*
 * Builds the business site's addresses and runs one page screen in two modes, told apart by the
 * type string. loadView creates the page view and hands it the loader or fetcher, so those and the
 * sign-in form must be set before the view loads. viewDidLoad then loads the address directly or
 * posts the form, whose reply passes its session to the page view before the order's page is
 * requested. Each finished load updates the address label.
 */
#include "home/TDSearchViewController.h"

#include <algorithm>

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Screen.h"

namespace home {

using foundation::Result;
using ui::Color;

namespace {

constexpr double kAddressHeight = 36;

std::string withSlash(std::string base) {
    if (base.empty() || base.back() != '/')
        base += '/';
    return base;
}

void alert(const std::string& message) {
    std::make_shared<ui::AlertView>("", message, std::weak_ptr<ui::AlertViewDelegate>{}, "确定")
        ->show();
}

}  // namespace

// Escaping all but the unreserved characters keeps the id one query value: "A&B=1 #2" is sent as
// A%26B%3D1%20%232 and can't add parameters or start a fragment.
std::string businessOrderPageAddress(const std::string& businessBase, const std::string& orderId) {
    return withSlash(businessBase) + "voktBusiness/demo/pub-page/public.jsp?order_id=" +
           foundation::percentEncode(orderId, foundation::PercentEncodingSet::Unreserved);
}

std::string businessSignInAddress(const std::string& businessBase) {
    return withSlash(businessBase) + "voktBusiness/do/common/login";
}

TDSearchViewController::TDSearchViewController(std::string url, std::string webviewType,
                                               WebPageView::Loader loader)
    : url_(std::move(url)), webviewType_(std::move(webviewType)), loader_(std::move(loader)) {
    if (webviewType_ == "0")
        setTitle("搜索");
}

void TDSearchViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    root->setBackgroundColor(Color::white());
    const ui::Rect bounds = root->bounds();
    address_ = std::make_shared<ui::Label>(ui::Rect{10, 4, bounds.width() - 20, kAddressHeight});
    address_->setFont(ui::Font::system(11));
    address_->setTextColor(Color::white(0.45));
    address_->setNumberOfLines(2);
    // The sign-in address is no page; the order's page shows once it came.
    if (webviewType_ == "0")
        address_->setText(url_);
    address_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    const double top = kAddressHeight + 8;
    // The page starts at 36 + 8 = 44; in bounds shorter than that its height stops at 0 instead of
    // going negative.
    webView_ = std::make_shared<WebPageView>(
        ui::Rect{0, top, bounds.width(), std::max(0.0, bounds.height() - top)});
    webView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                  ui::Autoresizing::FlexibleHeight);
    if (loader_)
        webView_->setLoader(loader_);
    if (fetcher_)
        webView_->setFetcher(fetcher_);
    // A followed link changes the page; the address says which one shows.
    // The order's page is titled by its document.
    auto weakSelf = ui::alive(this);
    // The page view keeps this callback, and a load can end after the screen has gone; the weak
    // handle then makes it do nothing.
    webView_->setDidFinishLoad([weakSelf](WebPageView& page) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->address_->setText(page.url());
        if (self->webviewType_ == "1")
            self->setTitle(page.page().title);
    });
    root->addSubview(address_);
    root->addSubview(webView_);
    setView(root);
}

void TDSearchViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    if (webviewType_ == "0")
        webView_->loadRequest(url_);
    else
        signIn();
}

void TDSearchViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* nav = navigationController(); nav && styleNavigation_)
        styleNavigation_(*nav);
}

void TDSearchViewController::backAction() {
    // Going back is tried only away from the first address; when goBack returns false, the screen
    // closes instead.
    if (webviewType_ != "1" && webView_ && webView_->url() != url_ && webView_->goBack())
        return;
    dismissViewController(true);
}

void TDSearchViewController::signIn() {
    const WebFetcher& fetch = webView_->fetcher();
    if (!fetch) {
        signInFailed("网络错误");
        return;
    }
    // The session belongs to the sign-in's site; the order's page must be there too.
    auto session = std::make_shared<WebSession>(url_);
    WebRequest request = session->request(url_);
    request.form = signInForm_;
    // Set before the fetch because a fetcher may answer within the call; setting it afterwards
    // would then leave it true for good.
    signingIn_ = true;
    auto weakSelf = ui::alive(this);
    fetch(request, [weakSelf, session](Result<WebReply> reply) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->signingIn_ = false;
        if (!reply.isOk()) {
            self->signInFailed("网络错误");
            return;
        }
        const auto answer = foundation::parseBoundedJsonObject(reply->body, {64 * 1024, 16});
        if (!answer.isOk()) {
            self->signInFailed("返回错误");
            return;
        }
        // A refusal shows the server's desc only if it is a string; {"status":"1","desc":15} ends
        // without an alert.
        if (foundation::jsonMemberTextOr(*answer, "status") != "0") {
            if (auto desc = foundation::jsonMemberString(*answer, "desc"))
                self->signInFailed(*desc);
            return;
        }
        // The cookie must be in the session, and the session on the page view, before the load, or
        // the order's page would be asked for without it.
        session->take(*reply);
        self->webView_->setSession(session);
        self->webView_->loadRequest(self->orderPageUrl_);
    });
}

void TDSearchViewController::signInFailed(const std::string& message) {
    alert(message);
}

}  // namespace home
