/*
 * Reads HTML into a flat list of text and link blocks and shows them as labels and buttons stacked
 * in a scroll view. loadRequest and goBack both end in load, which numbers the load and calls the
 * fetcher; a good reply goes through readWebPage to show, a failure to showError. A tapped link
 * calls loadRequest again. The generation number ties a reply to the latest load, and a session,
 * when set, decides which addresses are fetched and which links become buttons.
 */
#include "app/services/WebPageView.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/foundation/Text.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace {

using foundation::Result;

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The casts matter: std::tolower is undefined for negative values, which a UTF-8 byte in a
        // signed char would give.
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Zero, surrogates and values past U+10FFFF become U+FFFD, so "&#0;" or "&#xD800;" still adds a
// valid character to the output.
void appendCodePoint(std::string& out, unsigned long cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    foundation::appendUtf8(out, static_cast<char32_t>(cp));
}

// Decodes the entity at `text[i]` ('&'); appends it and returns the length
// read, or 0 when it is no entity (the '&' then stands as it is).
std::size_t decodeEntity(std::string_view text, std::size_t i, std::string& out) {
    const std::size_t end = text.find(';', i);
    // The ';' may stand at most 10 bytes after the '&'. The longest code points fit: in
    // "&#x10FFFF;" it is 9 bytes away.
    if (end == std::string_view::npos || end - i > 10)
        return 0;
    const std::string_view name = text.substr(i + 1, end - i - 1);
    // "nbsp" gives an ordinary space, so collapsed() later merges it with the whitespace around
    // it.
    static const std::pair<std::string_view, std::string_view> named[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    for (const auto& [key, value] : named) {
        if (name == key) {
            out += value;
            // Counts both the '&' and the ';': for "&amp;" the distance is 4 and the result 5.
            return end - i + 1;
        }
    }
    if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty())
            return 0;
        unsigned long cp = 0;
        for (char c : digits) {
            const int v = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : (hex && std::isxdigit(static_cast<unsigned char>(c))
                                     ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                                     : -1);
            if (v < 0)
                return 0;
            cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(v);
            // One past the last code point: the value stops growing, stays out of range whatever
            // digits follow, and appendCodePoint turns it into U+FFFD.
            if (cp > 0x10FFFF)
                cp = 0x110000;
        }
        appendCodePoint(out, cp);
        return end - i + 1;
    }
    return 0;
}

// The value of attribute `name` in a tag's text, decoded.
std::string attribute(std::string_view tag, std::string_view name) {
    // The search runs on a lowered copy, the value is cut from `tag` itself and keeps its case.
    // Lowering goes byte by byte, so positions agree in both.
    const std::string lowered = lower(tag);
    std::size_t at = 0;
    while ((at = lowered.find(name, at)) != std::string::npos) {
        // Whitespace must come before the name, so "data-href" is not taken for "href".
        const bool boundary = at > 0 && std::isspace(static_cast<unsigned char>(lowered[at - 1]));
        std::size_t i = at + name.size();
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
            ++i;
        if (!boundary || i >= tag.size() || tag[i] != '=') {
            at += name.size();
            continue;
        }
        ++i;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
            ++i;
        std::string_view raw;
        if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
            // Only the same kind of quote closes the value; without one, the rest of the tag is
            // the value.
            const std::size_t close = tag.find(tag[i], i + 1);
            raw = tag.substr(i + 1, (close == std::string_view::npos ? tag.size() : close) - i - 1);
        } else {
            std::size_t j = i;
            while (j < tag.size() && !std::isspace(static_cast<unsigned char>(tag[j])) && tag[j] != '>')
                ++j;
            raw = tag.substr(i, j - i);
        }
        std::string value;
        for (std::size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] == '&') {
                if (std::size_t used = decodeEntity(raw, k, value)) {
                    // The loop's own ++k takes the last step: "&amp;" uses 5 characters, so 4 are
                    // added here.
                    k += used - 1;
                    continue;
                }
            }
            value += raw[k];
        }
        return value;
    }
    return {};
}

// Expects `name` in lower case, as readWebPage passes it.
bool isBlockElement(std::string_view name) {
    static const std::string_view blocks[] = {
        "p",  "div", "br", "h1", "h2", "h3",      "h4",      "h5",     "h6",     "li",
        "ul", "ol",  "tr", "table", "section", "article", "header", "footer", "blockquote",
        "pre", "hr", "body", "dd", "dt", "main", "nav"};
    return std::find(std::begin(blocks), std::end(blocks), name) != std::end(blocks);
}

std::string collapsed(std::string_view text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
            // A space is only noted here and written before the next visible character. Leading
            // and trailing whitespace therefore vanish: "  a \n b " becomes "a b".
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

}  // namespace

std::string resolveWebLink(std::string_view pageUrl, std::string_view href) {
    while (!href.empty() && std::isspace(static_cast<unsigned char>(href.front())))
        href.remove_prefix(1);
    while (!href.empty() && std::isspace(static_cast<unsigned char>(href.back())))
        href.remove_suffix(1);
    // A link within the same page gives an empty address, so readWebPage keeps its label as plain
    // text.
    if (href.empty() || href.front() == '#')
        return {};
    if (startsWithNoCase(href, "http://") || startsWithNoCase(href, "https://"))
        return std::string(href);
    const std::size_t schemeEnd = pageUrl.find("://");
    if (schemeEnd == std::string_view::npos)
        return {};
    if (href.starts_with("//"))
        return std::string(pageUrl.substr(0, schemeEnd + 1)) + std::string(href);
    // Another scheme (javascript:, mailto:, data:) is nothing this view opens.
    const std::size_t colon = href.find(':');
    // A colon names a scheme only when no '/', '?' or '#' comes before it. "mailto:x@y" has none
    // of these, so the search gives npos, which is greater than the colon's position, and the link
    // is refused. In "c?d=e:f" the '?' at 1 precedes the colon at 5, so it is a relative link.
    if (colon != std::string_view::npos && href.find_first_of("/?#") > colon)
        return {};
    // Skips the three characters of "://" to find the slash that ends the host. Without one,
    // pathStart is npos and the origin is the whole address.
    const std::size_t pathStart = pageUrl.find('/', schemeEnd + 3);
    const std::string_view origin = pageUrl.substr(0, pathStart);
    if (href.front() == '/')
        return std::string(origin) + std::string(href);
    std::string_view path =
        pathStart == std::string_view::npos ? std::string_view("/") : pageUrl.substr(pathStart);
    // The query goes before the last slash is sought, or a slash inside it would count: "/a?x=/y"
    // becomes "/a", whose directory is "/".
    path = path.substr(0, path.find_first_of("?#"));
    path = path.substr(0, path.rfind('/') + 1);
    return std::string(origin) + std::string(path) + std::string(href);
}

// One forward pass gathers characters in `text`, and block elements and links turn them into
// blocks. Broken markup raises no error: the pass skips ahead or stops, and what was read before
// it is kept.
WebPage readWebPage(std::string_view html, std::string_view pageUrl, std::size_t maxBytes,
                    std::size_t maxBlocks) {
    if (html.size() > maxBytes) {
        // Cut at a character's start, never inside one.
        std::size_t cut = maxBytes;
        // UTF-8 continuation bytes have the form 10xxxxxx. html[cut] is the first byte left out,
        // and it exists because the size is greater than maxBytes.
        while (cut > 0 && (static_cast<unsigned char>(html[cut]) & 0xC0) == 0x80)
            --cut;
        html = html.substr(0, cut);
    }
    WebPage page;
    std::string text;       // the run being read
    std::string linkHref;   // inside <a href>: its address
    bool inLink = false;
    bool inTitle = false;
    bool inHead = false;
    std::string title;

    // `text` is cleared even when the run is dropped, so a run past the limit cannot leak into a
    // later one. Empty runs make no block, which makes repeated flushes harmless.
    const auto flush = [&] {
        std::string run = collapsed(text);
        text.clear();
        if (run.empty() || page.blocks.size() >= maxBlocks)
            return;
        page.blocks.push_back({std::move(run), std::string()});
    };

    std::size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '&') {
            std::string& into = inTitle ? title : text;
            if (std::size_t used = decodeEntity(html, i, into)) {
                i += used;
                continue;
            }
            into += c;
            ++i;
            continue;
        }
        if (c != '<') {
            // The title is tested first because it normally lies inside the head, whose other
            // plain characters are dropped.
            if (inTitle)
                title += c;
            else if (!inHead)
                text += c;
            ++i;
            continue;
        }
        if (html.substr(i).starts_with("<!--")) {
            const std::size_t end = html.find("-->", i + 4);
            // An unterminated comment swallows the rest of the page.
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const std::size_t close = html.find('>', i + 1);
        // A tag cut off before its '>' ends the reading; the last flush still keeps the text
        // before it.
        if (close == std::string_view::npos)
            break;
        const std::string_view tag = html.substr(i + 1, close - i - 1);
        i = close + 1;
        const bool closing = !tag.empty() && tag.front() == '/';
        std::string_view nameView = tag.substr(closing ? 1 : 0);
        // The '/' ends a name too, so "br/" reads as "br". The slash of a closing tag is already
        // gone by now.
        const std::size_t nameEnd = nameView.find_first_of(" \t\r\n/");
        const std::string name = lower(nameView.substr(0, nameEnd));

        if (!closing && (name == "script" || name == "style")) {
            // Their bodies are code, never text.
            const std::string endTag = "</" + name;
            // Looks for the end tag itself, so markup inside a script string is passed over. A
            // body that is never closed takes the rest of the page with it.
            std::size_t at = i;
            while (at < html.size() && !startsWithNoCase(html.substr(at), endTag))
                ++at;
            const std::size_t end = at < html.size() ? html.find('>', at) : std::string_view::npos;
            i = end == std::string_view::npos ? html.size() : end + 1;
            continue;
        }
        if (name == "title") {
            inTitle = !closing;
            continue;
        }
        if (name == "head") {
            inHead = !closing;
            continue;
        }
        // Ends the head even when its closing tag is missing. There is no continue, because body
        // is also a block element and has to reach the flush below.
        if (name == "body") {
            inHead = false;
        }
        if (name == "a") {
            if (!closing) {
                // Text before the link becomes a block of its own. If another link is still open,
                // its text so far becomes a plain block.
                flush();
                inLink = true;
                linkHref = resolveWebLink(pageUrl, attribute(tag, "href"));
            } else if (inLink) {
                std::string label = collapsed(text);
                text.clear();
                inLink = false;
                if (page.blocks.size() < maxBlocks) {
                    // A link without text, such as one around a picture, shows its address
                    // instead. One with no usable address keeps its label as a paragraph.
                    if (!linkHref.empty())
                        page.blocks.push_back({label.empty() ? linkHref : std::move(label), linkHref});
                    else if (!label.empty())
                        page.blocks.push_back({std::move(label), std::string()});
                }
            }
            continue;
        }
        // Opening and closing tags both split the text. Inside a link they do not, so its label
        // stays one block.
        if (isBlockElement(name) && !inLink)
            flush();
    }
    // Keeps text after the last block element; the text of a link that was never closed ends up
    // here as a plain block.
    flush();
    page.title = collapsed(title);
    return page;
}

// ===== The view =====

namespace {

constexpr double kMargin = 12;
constexpr double kGap = 8;

std::mutex& defaultFetcherMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hold defaultFetcherMutex() for as long as the returned reference is used. As a function-local
// static it is built on first use, so it is ready even during static initialisation.
WebFetcher& defaultFetcher() {
    static WebFetcher fetcher;
    return fetcher;
}

}  // namespace

// Each view copies the default when it is constructed, so a change reaches later views, not
// existing ones.
void WebPageView::setDefaultFetcher(WebFetcher fetcher) {
    std::lock_guard lock(defaultFetcherMutex());
    defaultFetcher() = std::move(fetcher);
}

WebPageView::WebPageView(const ui::Rect& frame) : ui::ScrollView(frame) {
    setBackgroundColor(ui::Color::white());
    setAlwaysBounceVertical(true);
    std::lock_guard lock(defaultFetcherMutex());
    fetcher_ = defaultFetcher();
}

void WebPageView::setLoader(Loader loader) {
    // Handled apart because the wrapper below is never empty itself: load() would then miss its
    // check for a missing fetcher and call an empty loader.
    if (!loader) {
        fetcher_ = nullptr;
        return;
    }
    // Only the address reaches a plain loader. Form, cookie and redirect flag are dropped, and the
    // reply carries no cookies for a session to keep.
    fetcher_ = [loader = std::move(loader)](const WebRequest& request,
                                            std::function<void(Result<WebReply>)> done) {
        loader(request.url, [done = std::move(done)](Result<std::string> body) {
            if (!body.isOk())
                done(body.status());
            else
                done(WebReply{std::move(*body), {}});
        });
    };
}

void WebPageView::loadRequest(const std::string& url) {
    // load() sets url_ before it fetches, so an address whose load failed also goes on the back
    // list.
    if (!url_.empty()) {
        // A long walk keeps its latest pages.
        if (backList_.size() >= kMaxBackList)
            backList_.erase(backList_.begin());
        backList_.push_back(url_);
    }
    load(url);
}

bool WebPageView::goBack() {
    if (backList_.empty())
        return false;
    std::string previous = std::move(backList_.back());
    backList_.pop_back();
    // Calls load(), not loadRequest(), which would put the page being left on the back list and
    // make two pages alternate for ever.
    load(previous);
    return true;
}

void WebPageView::load(const std::string& url) {
    url_ = url;
    error_.clear();
    // Counted up before the early returns below, so a reply still under way from an earlier load
    // cannot replace the error they show.
    const unsigned generation = ++generation_;
    if (session_ && !session_->allows(url)) {
        showError("不能离开当前网站");
        return;
    }
    if (!fetcher_) {
        showError("没有可用的网络连接");
        return;
    }
    // Set before the fetcher is called, since a fetcher may answer within the call and the
    // callback clears the flag.
    loading_ = true;
    auto weak = ui::alive(this);
    // Without a session there is no cookie and redirects are followed; a session's request turns
    // them off.
    WebRequest request = session_ ? session_->request(url) : WebRequest{url, {}, {}, true};
    fetcher_(request, [weak, generation](Result<WebReply> reply) {
        auto view = weak.lock();
        // A later load replaced this one, or the view went.
        if (!view || view->generation_ != generation)
            return;
        view->loading_ = false;
        if (!reply.isOk()) {
            view->showError(reply.status().message());
            return;
        }
        // The cookies are stored before the page is shown, because show() runs the finish handler,
        // which may start a load that needs them.
        if (view->session_)
            view->session_->take(*reply);
        view->show(readWebPage(reply->body, view->url_));
    });
}

// links_ holds the same buttons as rows_, so both are emptied together.
void WebPageView::clear() {
    for (const auto& row : rows_)
        row->removeFromSuperview();
    rows_.clear();
    links_.clear();
}

void WebPageView::show(WebPage page) {
    clear();
    page_ = std::move(page);
    if (!page_.title.empty()) {
        auto title = std::make_shared<ui::Label>(ui::Rect{});
        title->setFont(ui::Font::boldSystem(18));
        title->setNumberOfLines(0);
        title->setText(page_.title);
        rows_.push_back(title);
    }
    auto weak = ui::alive(this);
    for (const WebPage::Block& block : page_.blocks) {
        // A link the session would refuse becomes a label, so it cannot be tapped.
        if (block.href.empty() || (session_ && !session_->allows(block.href))) {
            auto label = std::make_shared<ui::Label>(ui::Rect{});
            label->setFont(ui::Font::system(15));
            label->setNumberOfLines(0);
            label->setText(block.text);
            rows_.push_back(label);
            continue;
        }
        auto link = std::make_shared<ui::Button>(ui::Rect{}, ui::ButtonType::Custom);
        link->setTitle(block.text);
        link->setTitleColor(ui::Color::systemBlue());
        link->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
        if (auto* label = link->titleLabel())
            label->setFont(ui::Font::system(15));
        const std::string href = block.href;
        // The view owns the button and the button owns this action, so a strong pointer here would
        // keep the view alive in a cycle. The address is copied because `block` lies in page_,
        // which the next page replaces.
        link->addAction(ui::ControlEvent::TouchUpInside, [weak, href](ui::Control&) {
            if (auto view = weak.lock())
                view->loadRequest(href);
        });
        rows_.push_back(link);
        links_.push_back(link);
    }
    for (const auto& row : rows_)
        addSubview(row);
    setContentOffset({0, 0});
    setNeedsLayout();
    // Laid out at once, so the frames and content size are ready when the finish handler runs.
    layoutSubviews();
    if (didFinish_)
        didFinish_(*this);
}

void WebPageView::showError(const std::string& message) {
    clear();
    page_ = {};
    // An empty loadError() means success, so a failure without a message needs a text of its own.
    error_ = message.empty() ? "网页加载失败" : message;
    auto label = std::make_shared<ui::Label>(ui::Rect{});
    label->setFont(ui::Font::system(15));
    label->setTextColor(ui::Color::gray());
    label->setNumberOfLines(0);
    label->setText("网页加载失败：" + error_);
    rows_.push_back(label);
    addSubview(label);
    layoutSubviews();
    if (didFinish_)
        didFinish_(*this);
}

void WebPageView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    // Never negative, even for a frame narrower than both margins. A width of 320 leaves 296.
    const double width = std::max(0.0, bounds().width() - 2 * kMargin);
    double y = kMargin;
    for (const auto& row : rows_) {
        // Link rows have a fixed height; labels are measured at the row width, with a height limit
        // large enough to let them wrap freely.
        const double height = dynamic_cast<ui::Button*>(row.get())
                                  ? 32
                                  : row->sizeThatFits({width, 100000}).height;
        row->setFrame({kMargin, y, width, height});
        y += height + kGap;
    }
    // y already includes the gap after the last row. One button gives 12 + 32 + 8 = 52, and a
    // content height of 64.
    setContentSize({bounds().width(), y + kMargin});
}
