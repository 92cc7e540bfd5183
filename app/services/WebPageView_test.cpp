// The web page stand-in: what it reads of a page (title, paragraphs, links,
// no scripts), how links resolve, and the view loading, following a link
// and reporting a failed load.

#include "app/services/WebPageView.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace {

using Block = WebPage::Block;

// One page mixes whitespace, entities, a comment, script, style and three kinds of link, and the
// whole block list is compared, so stray text from a skipped part would also fail.
TEST(WebPageReader, TitleParagraphsAndLinksWithoutScripts) {
    const std::string html = R"(<html><head><title> 应知应会 &amp; 更多 </title>
<script>var x = "<p>not text</p>";</script><style>p{}</style><meta x="y">Head text</head>
<body><h1>标题</h1><p>第一段
   文字&nbsp;&#25991;&#x5B57;</p><!-- <p>comment</p> -->
<p>见 <a href="b.html">下一页</a> 与 <a href='javascript:alert(1)'>脚本</a><a href="/x">/x</a></p>
<br>末尾 &bogus; & 符号</body></html>)";
    // The address has a file name and a query, and both must go before "b.html" is added to
    // "/dir/".
    WebPage page = readWebPage(html, "http://h:9090/dir/a.html?q=1");
    EXPECT_EQ(page.title, "应知应会 & 更多");
    // The line break and indent in the first paragraph shrink to one space, as does the nbsp; the
    // decimal and hexadecimal entities give 文 and 字. Each link splits the paragraph around it.
    const std::vector<Block> expected = {
        {"标题", ""},
        {"第一段 文字 文字", ""},
        {"见", ""},
        {"下一页", "http://h:9090/dir/b.html"},
        {"与", ""},
        {"脚本", ""},  // a link this view cannot open stays as text
        {"/x", "http://h:9090/x"},
        {"末尾 &bogus; & 符号", ""},
    };
    EXPECT_EQ(page.blocks, expected);
}

// The last row puts a slash in the page's query and a colon in the link's; neither may count as a
// path or a scheme.
TEST(WebPageReader, LinksResolveAgainstThePage) {
    struct Case {
        const char* page;
        const char* href;
        const char* resolved;
    } cases[] = {
        {"http://h/a/b.html", "c.html", "http://h/a/c.html"},
        {"http://h/a/b.html", "/c.html", "http://h/c.html"},
        {"http://h", "c.html", "http://h/c.html"},
        {"https://h/a/", "//cdn/x", "https://cdn/x"},
        {"http://h/a", "HTTPS://other/y", "HTTPS://other/y"},
        {"http://h/a", "mailto:x@y", ""},
        {"http://h/a", "  javascript:void(0)", ""},
        {"http://h/a", "#top", ""},
        {"http://h/a?x=/y", "c?d=e:f", "http://h/c?d=e:f"},
    };
    for (const auto& c : cases) {
        // Names the failing row, since all rows share one EXPECT.
        SCOPED_TRACE(std::string(c.page) + " + " + c.href);
        EXPECT_EQ(resolveWebLink(c.page, c.href), c.resolved);
    }
}

TEST(WebPageReader, ABoundedReadOfAHostilePage) {
    std::string html;
    for (int i = 0; i < 5000; ++i)
        html += "<p>段落" + std::to_string(i) + "</p>";
    html += "<p>unterminated <a href=\"x";  // cut mid-tag
    // The 5000 paragraphs take at most 17 bytes each, far below 1 MiB, so the block limit alone
    // stops this read.
    WebPage page = readWebPage(html, "http://h/", 1 << 20, 100);
    EXPECT_EQ(page.blocks.size(), 100u);
    // Cut after 64 bytes, inside the fifth paragraph's second character.
    WebPage cut = readWebPage(html, "http://h/", 64);
    // The first paragraphs take 14 bytes each, so the fifth starts at byte 56. 段 fills bytes 59 to
    // 61 and 落 62 to 64; the cut at 64 falls inside 落 and moves back to 62.
    ASSERT_EQ(cut.blocks.size(), 5u);
    EXPECT_EQ(cut.blocks.back().text, "段");
    EXPECT_TRUE(readWebPage("<script>never closed", "http://h/").blocks.empty());
    EXPECT_TRUE(readWebPage("<unclosed", "http://h/").blocks.empty());
    EXPECT_TRUE(readWebPage("", "http://h/").blocks.empty());
}

// The loader only records the address and keeps the callback, so a test decides when, and whether,
// a reply arrives.
class WebPageViewTest : public ::testing::Test {
  protected:
    WebPageViewTest() {
        view = std::make_shared<WebPageView>(ui::Rect{0, 0, 320, 400});
        view->setLoader([this](const std::string& url,
                               std::function<void(foundation::Result<std::string>)> done) {
            requested.push_back(url);
            pending = std::move(done);
        });
    }
    void answer(foundation::Result<std::string> body) {
        // Moved out first, because the callback may start another load that stores a new `pending`
        // while this one still runs.
        auto done = std::move(pending);
        done(std::move(body));
    }

    // Declared first, so it is built before the view and destroyed after it.
    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<WebPageView> view;
    std::vector<std::string> requested;
    std::function<void(foundation::Result<std::string>)> pending;
};

TEST_F(WebPageViewTest, ShowsThePageAndFollowsATappedLink) {
    int finished = 0;
    view->setDidFinishLoad([&](WebPageView&) { ++finished; });
    view->loadRequest("http://h/tips.html");
    EXPECT_TRUE(view->isLoading());
    answer(std::string("<title>T</title><p>正文</p><a href=\"next.html\">下一页</a>"));
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(view->page().title, "T");
    // An ASSERT, because the test goes on to index the first button.
    ASSERT_EQ(view->linkButtons().size(), 1u);
    EXPECT_GT(view->contentSize().height, 0);

    // Runs the button's action as a tap would. The second load is left unanswered, as only its
    // address is checked.
    view->linkButtons()[0]->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_EQ(requested.size(), 2u);
    EXPECT_EQ(requested[1], "http://h/next.html");
    EXPECT_EQ(view->url(), "http://h/next.html");
}

TEST_F(WebPageViewTest, AFailedLoadIsShownAndAStaleAnswerIgnored) {
    view->loadRequest("http://h/a");
    // Taken out before the second load overwrites `pending`.
    auto stale = std::move(pending);
    view->loadRequest("http://h/b");
    answer(foundation::Status::error("HTTP 404"));
    EXPECT_EQ(view->loadError(), "HTTP 404");
    EXPECT_TRUE(view->page().blocks.empty());
    // This callback carries generation 1 while the view is at 2, so it returns before it changes
    // anything.
    stale(std::string("<title>old</title>"));
    EXPECT_EQ(view->page().title, "");
    EXPECT_EQ(view->url(), "http://h/b");
}

}  // namespace
