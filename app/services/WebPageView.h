#pragma once
// The phone's web view as a port. The web engines Debian has cannot live
// inside our window, so this stand-in fetches the page through the app's
// HTTP client and shows what a reader needs of it: the title, the text in
// paragraphs and the links, which are tappable and open in the same view.
// Scripts, styles, pictures and forms are not run or shown.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/WebSession.h"
#include "platform/foundation/Result.h"
#include "platform/ui/ScrollView.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

// A page as the stand-in shows it.
struct WebPage {
    struct Block {
        std::string text;
        std::string href;  // empty for a paragraph; the absolute address of a link
        friend bool operator==(const Block&, const Block&) = default;
    };
    std::string title;
    std::vector<Block> blocks;
};

// Reads HTML as the stand-in shows it: the title, text runs split at block
// elements, and links resolved against `pageUrl`. Script and style bodies are
// skipped; entities are decoded. Reads at most `maxBytes` of `html` and keeps
// at most `maxBlocks` blocks, so a hostile page cannot grow it without bound.
WebPage readWebPage(std::string_view html, std::string_view pageUrl,
                    std::size_t maxBytes = 512 * 1024, std::size_t maxBlocks = 500);

// `href` made absolute against `pageUrl` (http and https only); empty for
// anything else (javascript:, mailto:, data:, ...).
std::string resolveWebLink(std::string_view pageUrl, std::string_view href);

class WebPageView : public ui::ScrollView {
  public:
    // Fetches `url`; `done` gets the body or the error, on the main thread.
    using Loader = std::function<void(const std::string& url,
                                      std::function<void(foundation::Result<std::string>)> done)>;

    explicit WebPageView(const ui::Rect& frame);

    // The fetcher every new view starts with (the app sets its HTTP client's).
    static void setDefaultFetcher(WebFetcher fetcher);
    void setFetcher(WebFetcher fetcher) { fetcher_ = std::move(fetcher); }
    const WebFetcher& fetcher() const { return fetcher_; }
    // A plain loader, for pages that need no session.
    void setLoader(Loader loader);
    // With a session every page goes with its cookies and keeps the ones it
    // sets, and only the session's site is shown: links elsewhere stay text,
    // and loading an address elsewhere is refused.
    void setSession(std::shared_ptr<WebSession> session) { session_ = std::move(session); }

    // Loads `url`; the page on show, if any, goes on the back list.
    void loadRequest(const std::string& url);
    const std::string& url() const { return url_; }
    // The pages shown before this one, as a web view's back list.
    bool canGoBack() const { return !backList_.empty(); }
    // Shows the page before this one again; false when there is none.
    bool goBack();
    bool isLoading() const { return loading_; }
    const WebPage& page() const { return page_; }
    // The error of the last load, empty when it succeeded.
    const std::string& loadError() const { return error_; }
    // Called once a load ended, either way.
    void setDidFinishLoad(std::function<void(WebPageView&)> handler) { didFinish_ = std::move(handler); }

    // The link buttons on show, in page order.
    const std::vector<std::shared_ptr<ui::Button>>& linkButtons() const { return links_; }

    void layoutSubviews() override;

  private:
    void show(WebPage page);
    void showError(const std::string& message);
    void clear();
    void load(const std::string& url);

    WebFetcher fetcher_;
    std::shared_ptr<WebSession> session_;
    std::string url_;
    static constexpr std::size_t kMaxBackList = 100;
    std::vector<std::string> backList_;
    bool loading_ = false;
    unsigned generation_ = 0;
    WebPage page_;
    std::string error_;
    std::function<void(WebPageView&)> didFinish_;
    std::vector<std::shared_ptr<ui::View>> rows_;
    std::vector<std::shared_ptr<ui::Button>> links_;
};
