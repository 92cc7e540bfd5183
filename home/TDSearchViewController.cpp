#include "home/TDSearchViewController.h"

#include <algorithm>

#include "platform/ui/Screen.h"

namespace home {

using ui::Color;

namespace {
constexpr double kAddressHeight = 36;
}

TDSearchViewController::TDSearchViewController(std::string url, std::string webviewType,
                                               WebPageView::Loader loader)
    : url_(std::move(url)), webviewType_(std::move(webviewType)), loader_(std::move(loader)) {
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
    address_->setText(url_);
    address_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    const double top = kAddressHeight + 8;
    webView_ = std::make_shared<WebPageView>(
        ui::Rect{0, top, bounds.width(), std::max(0.0, bounds.height() - top)});
    webView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                  ui::Autoresizing::FlexibleHeight);
    if (loader_)
        webView_->setLoader(loader_);
    // A followed link changes the page; the address says which one shows.
    webView_->setDidFinishLoad([weak = std::weak_ptr<ui::Label>(address_)](WebPageView& page) {
        if (auto address = weak.lock())
            address->setText(page.url());
    });
    root->addSubview(address_);
    root->addSubview(webView_);
    setView(root);
}

void TDSearchViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    webView_->loadRequest(url_);
}

}  // namespace home
