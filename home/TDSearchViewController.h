#pragma once
// The web page screen the home tab's search opens. The phone shows the page
// in its web engine; this build has none, so the screen stands in for it:
// it shows the address and the page's text (tags left out), fetched with a
// bounded request, or why it could not be fetched.

#include <memory>
#include <string>

#include "platform/http/HttpClient.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

namespace home {

// The page's text for the stand-in: tags dropped, the few entities the
// server writes decoded, blank runs folded to one line break.
std::string pageText(const std::string& html);

class TDSearchViewController : public ui::ViewController {
  public:
    static constexpr std::size_t kMaxPageBytes = 512 * 1024;

    // `webviewType` "0": load the address directly.
    explicit TDSearchViewController(std::string url, std::string webviewType = "0",
                                    std::shared_ptr<http::HttpClient> client = nullptr);
    ~TDSearchViewController() override;

    const std::string& url() const { return url_; }
    const std::string& webviewType() const { return webviewType_; }
    std::string shownText() const;

    void loadView() override;
    void viewDidLoad() override;

  private:
    std::string url_;
    std::string webviewType_;
    std::shared_ptr<http::HttpClient> client_;
    std::shared_ptr<http::Task> task_;
    std::shared_ptr<ui::Label> address_;
    std::shared_ptr<ui::Label> body_;
};

}  // namespace home
