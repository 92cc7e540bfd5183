#pragma once
// The web page screen the home tab's search opens. The phone shows the page
// in its web engine; here the app's web page stand-in shows it (the title,
// the text and the links), under the address it was opened with.

#include <memory>
#include <string>

#include "app/services/WebPageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace home {

class TDSearchViewController : public ui::ViewController {
  public:
    // `webviewType` "0": load the address directly. Without a loader the
    // page comes through the app's own (WebPageView's default).
    explicit TDSearchViewController(std::string url, std::string webviewType = "0",
                                    WebPageView::Loader loader = nullptr);

    const std::string& url() const { return url_; }
    const std::string& webviewType() const { return webviewType_; }
    WebPageView* webView() const { return webView_.get(); }

    void loadView() override;
    void viewDidLoad() override;

  private:
    std::string url_;
    std::string webviewType_;
    WebPageView::Loader loader_;
    std::shared_ptr<ui::Label> address_;
    std::shared_ptr<WebPageView> webView_;
};

}  // namespace home
