#pragma once
// The knowledge page ("应知应会") of the personal tab: the operator's page
// shown in the app's web view.

#include <memory>
#include <string>

#include "app/services/WebPageView.h"
#include "platform/ui/ViewController.h"

class MySingleton;

namespace account {

class TDInfoViewController : public ui::ViewController {
  public:
    // `app` default: MySingleton::instance(). `pageUrl` empty: the knowledge
    // page of the configured servers.
    explicit TDInfoViewController(MySingleton* app = nullptr, std::string pageUrl = {});

    WebPageView* infoWebView() const { return infoWebView_.get(); }
    const std::string& pageUrl() const { return pageUrl_; }

    void viewDidLoad() override;
    void initForWebView();
    void loadWebView();
    void backFirstPageAction();

  private:
    MySingleton& app_;
    std::string pageUrl_;
    std::shared_ptr<WebPageView> infoWebView_;
};

}  // namespace account
