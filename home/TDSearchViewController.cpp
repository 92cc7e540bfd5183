#include "home/TDSearchViewController.h"

#include <cctype>
#include <cstring>

#include "platform/ui/Screen.h"

namespace home {

using ui::Color;

std::string pageText(const std::string& html) {
    std::string out;
    bool inTag = false;
    std::string tag;
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (inTag) {
            if (c == '>') {
                inTag = false;
                // Block ends start a new line.
                if (tag.starts_with("/p") || tag.starts_with("/h") || tag.starts_with("br") ||
                    tag.starts_with("/div") || tag.starts_with("/title"))
                    out += '\n';
            } else if (tag.size() < 16) {
                tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            continue;
        }
        if (c == '<') {
            inTag = true;
            tag.clear();
            continue;
        }
        if (c == '&') {
            static const std::pair<const char*, char> kEntities[] = {
                {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}};
            bool decoded = false;
            for (auto [name, ch] : kEntities) {
                if (html.compare(i, std::strlen(name), name) == 0) {
                    out += ch;
                    i += std::strlen(name) - 1;
                    decoded = true;
                    break;
                }
            }
            if (decoded)
                continue;
        }
        out += c == '\r' || c == '\t' ? ' ' : c;
    }
    // Fold blank lines.
    std::string folded;
    for (char c : out) {
        if (c == '\n' && (folded.empty() || folded.back() == '\n'))
            continue;
        folded += c;
    }
    while (!folded.empty() && (folded.back() == '\n' || folded.back() == ' '))
        folded.pop_back();
    return folded;
}

TDSearchViewController::TDSearchViewController(std::string url, std::string webviewType,
                                               std::shared_ptr<http::HttpClient> client)
    : url_(std::move(url)), webviewType_(std::move(webviewType)), client_(std::move(client)) {
    setTitle("搜索");
}

TDSearchViewController::~TDSearchViewController() {
    if (task_)
        task_->cancel();
}

std::string TDSearchViewController::shownText() const {
    return body_ ? body_->text() : std::string();
}

void TDSearchViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    root->setBackgroundColor(Color::white());
    const double w = root->bounds().width();
    address_ = std::make_shared<ui::Label>(ui::Rect{10, 8, w - 20, 36});
    address_->setFont(ui::Font::system(11));
    address_->setTextColor(Color::white(0.45));
    address_->setNumberOfLines(2);
    address_->setText(url_);
    body_ = std::make_shared<ui::Label>(ui::Rect{10, 50, w - 20, root->bounds().height() - 60});
    body_->setFont(ui::Font::system(15));
    body_->setNumberOfLines(0);
    body_->setText("正在加载…");
    root->addSubview(address_);
    root->addSubview(body_);
    setView(root);
}

void TDSearchViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    if (!client_)
        client_ = std::make_shared<http::HttpClient>();
    http::Request request;
    request.url = url_;
    request.maxBodyBytes = kMaxPageBytes;
    request.timeout = std::chrono::seconds(30);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    task_ = client_->send(std::move(request), [weak](foundation::Result<http::Response> reply) {
        auto self = std::static_pointer_cast<TDSearchViewController>(weak.lock());
        if (!self)
            return;
        self->task_.reset();
        if (!reply) {
            self->body_->setText("网页加载失败：" + reply.status().message());
        } else if (reply->statusCode != 200) {
            self->body_->setText("网页加载失败：HTTP " + std::to_string(reply->statusCode));
        } else {
            self->body_->setText(pageText(reply->body));
        }
        self->body_->sizeToFit();
    });
}

}  // namespace home
