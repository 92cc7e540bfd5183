/*
 * Drives the panel through its public calls and simulated touches on a 320 by 568 window. The
 * blocks append to events_, so the order of cancel and send is checked as well as their content.
 * Picture tests show a code, wait until the fetcher has been asked, answer it by hand and wait for
 * the waiting view to go, because the result does not arrive within the call.
 */
#include "media/TDScanResultView.h"

#include "media/testing/ScanTest.h"

namespace photos {
namespace {

using ui::testing::longPress;
using ui::testing::tap;

class ScanResultPanelTest : public testing::ScanTest {
  protected:
    void SetUp() override { window_ = ui_.showWindow(std::make_shared<ui::ViewController>()); }

    // A panel with both blocks recording what they get, in order.
    std::shared_ptr<TDScanResultView> panel(bool withSend = true) {
        auto p = TDScanResultView::loadFromLayout();
        // Without a send block the action button only closes the panel, a case some tests need.
        if (withSend)
            p->setHandleSendActionEvent(
                [this](const std::string& kind, const ScanContent& content) {
                    // Pictures carry no text, so their entry reads "send image " with a trailing
                    // space; the picture itself is kept in sentImage_.
                    events_.push_back("send " + kind + " " + content.text);
                    sentImage_ = content.image;
                });
        p->setHandleCancelEvent([this] { events_.push_back("cancel"); });
        return p;
    }
    static std::string picture(const std::string& url) {
        // The extra member "x" shows that other keys are ignored. The address is inserted without
        // escaping, so it must hold no quotes or backslashes.
        return "dorva+{\"bigimageurl\":\"" + url + "\",\"x\":1}";
    }

    std::shared_ptr<ui::Window> window_;
    std::vector<std::string> events_;
    media::Image sentImage_;
};

TEST_F(ScanResultPanelTest, TextCodesShowTheButtonOfTheCallerAndSendTheTextAfterClosing) {
    struct Case {
        const char* from;
        const char* text;
        bool button;
        const char* title;
    };
    // The last row has a tag the panel does not know, so the title from the layout remains.
    const Case cases[] = {
        {"IM", "https://example.com/a", true, "发送"},
        {"TDQue", "dorva{\"bigimageurl\":1}", true, "添加"},  // the letters without "+": text
        {"TDQue", "dorva-plus", true, "添加"},
        {"ShowScanCell", "6901234567892", false, ""},
        {"Other", "kept as laid out", true, "确定"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.text);
        events_.clear();
        // A new panel for each row, since a reused one would carry the previous row's title into
        // the unknown-tag case.
        auto p = panel();
        p->showTDScanResultViewBySupVC(nullptr, c.text, c.from);
        EXPECT_EQ(p->superview(), window_.get());
        EXPECT_EQ(p->frame(), (ui::Rect{0, 0, 320, 568}));
        EXPECT_TRUE(p->resultImageView()->isHidden());
        EXPECT_FALSE(p->resultTextView()->isHidden());
        EXPECT_EQ(p->resultTextContentLabel()->text(), c.text);
        EXPECT_EQ(p->resultTextView()->center(), (ui::Point{160, 284}));
        ASSERT_EQ(!p->sendBtn()->isHidden(), c.button);
        if (!c.button) {
            // The text box is centred at y 284 and is far from reaching y 20, so the touch goes to
            // the tap gesture and not to the long press.
            tap(*p, {160, 20});  // outside the text box
            EXPECT_EQ(p->superview(), nullptr);
            EXPECT_EQ(events_, std::vector<std::string>{"cancel"});
            continue;
        }
        EXPECT_EQ(p->sendBtn()->currentTitle(), c.title);
        // Holds for the unknown tag too: the layout puts the button at 568 - 50 = 518 with height
        // 40, which also ends at 558.
        EXPECT_EQ(p->sendBtn()->frame().maxY(), 568 - 10);
        EXPECT_EQ(p->sendBtn()->center().x, 160);
        tap(*p->sendBtn());
        EXPECT_EQ(p->superview(), nullptr);
        // The panel closes before it sends, so "cancel" comes first even though the user chose to
        // send.
        EXPECT_EQ(events_,
                  (std::vector<std::string>{"cancel", std::string("send text ") + c.text}));
    }
}

TEST_F(ScanResultPanelTest, LongTextsWrapWithinThePanelAndAreCutAboveTheButton) {
    auto p = panel();
    std::string words;
    // 400 times 5 gives 2000 characters, enough to reach the height limit.
    for (int i = 0; i < 400; ++i)
        words += "code ";
    p->showTDScanResultViewBySupVC(nullptr, words, "IM");
    const ui::Rect box = p->resultTextView()->frame();
    EXPECT_LE(box.width(), 320);
    // The text is limited to 448 and the box adds 10 above and below, which makes 468.
    EXPECT_EQ(box.height(), 568 - 120 + 20);
    EXPECT_EQ(p->resultTextContentLabel()->frame().origin, (ui::Point{10, 10}));

    p->showTDScanResultViewBySupVC(nullptr, "short", "IM");  // the same panel shows the next code
    // The box is measured afresh for each code, so nothing of the long text's height remains.
    EXPECT_LT(p->resultTextView()->frame().height(), 60);
    EXPECT_EQ(p->resultTextContentLabel()->text(), "short");
}

TEST_F(ScanResultPanelTest, ALongPressOnTheTextOffersCopyAndTapsOnTheTextDoNotClose) {
    auto p = panel(false);
    p->showTDScanResultViewBySupVC(nullptr, "6901234567892", "ShowScanCell");
    // A tap inside the box is refused by the tap gesture, so the panel must still be in the
    // window.
    tap(*p->resultTextView());
    EXPECT_EQ(p->superview(), window_.get());
    longPress(*p->resultTextView(), ui::testing::centreOf(*p->resultTextView()));
    auto& menu = ui::MenuController::shared();
    ASSERT_TRUE(menu.isMenuVisible());
    ASSERT_EQ(menu.visibleItems().size(), 1u);
    EXPECT_EQ(menu.visibleItems()[0].title, "拷贝");
    EXPECT_FALSE(p->canPerformAction("paste:"));
    ASSERT_TRUE(menu.performItem(0));
    EXPECT_EQ(ui::Pasteboard::general().string(), "6901234567892");
    p->setHandleSendActionEvent(nullptr);
    // Called directly because the button is hidden for this tag and could not be tapped.
    p->sendBtnAction();  // no send block: only closes
    EXPECT_EQ(p->superview(), nullptr);
    EXPECT_EQ(events_, std::vector<std::string>{"cancel"});
}

TEST_F(ScanResultPanelTest, APictureCodeLoadsItsPictureUnderTheWaitingViewAndSendsIt) {
    const std::string url = "http://127.0.0.1:9/pictures/big.png";
    auto p = panel();
    p->showTDScanResultViewBySupVC(nullptr, picture(url), "IM");
    EXPECT_TRUE(p->resultTextView()->isHidden());
    EXPECT_FALSE(p->resultImageView()->isHidden());
    // The button waits for the picture, so an empty result cannot be sent while the load runs.
    EXPECT_TRUE(p->sendBtn()->isHidden());
    EXPECT_EQ(prompts_->waiting(), "加载图片中...");
    // fetcher_ records the request and the test supplies the reply, so no server has to listen at
    // this address.
    ASSERT_EQ(fetcher_->waitForAsks(1), std::vector<std::string>{url});
    const media::Image big = media::samplePicture(60, 40, 3);
    fetcher_->answer(url, png(big));
    ASSERT_TRUE(waitUntil([&] { return !prompts_->waiting(); }));
    // The sample is 60 by 40: the width is checked on the displayed picture and the height,
    // further down, on the one handed to the send block.
    EXPECT_EQ(p->resultImageView()->image().pixelWidth(), 60);
    ASSERT_FALSE(p->sendBtn()->isHidden());
    EXPECT_EQ(p->sendBtn()->currentTitle(), "发送");
    tap(*p->sendBtn());
    EXPECT_EQ(events_, (std::vector<std::string>{"cancel", "send image "}));
    EXPECT_EQ(sentImage_.pixelHeight(), 40);
}

TEST_F(ScanResultPanelTest, AStoredPictureCodeShowsTheLaidOutButtonOnceLoaded) {
    const std::string url = "https://127.0.0.1:9/p.png";
    auto p = panel(false);
    p->showTDScanResultViewBySupVC(nullptr, picture(url), "ShowScanCell");
    fetcher_->waitForAsks(1);
    fetcher_->answer(url, png(media::samplePicture(20, 20, 1)));
    ASSERT_TRUE(waitUntil([&] { return !prompts_->waiting(); }));
    // For a text code this tag hides the button; a loaded picture brings it back.
    ASSERT_FALSE(p->sendBtn()->isHidden());
    EXPECT_EQ(p->sendBtn()->currentTitle(), "确定");
    tap(*p->sendBtn());
    EXPECT_EQ(events_, std::vector<std::string>{"cancel"});
}

// Codes come from anyone's printout: only web addresses are fetched, and the
// blocking waiting view never outlasts the time limit.
TEST_F(ScanResultPanelTest, PictureCodesThatMustNotBeFetchedOrThatFail) {
    struct Case {
        const char* what;
        std::string code;
        bool fetched;
    };
    // The rows marked false must stop before any request is made. The two marked true are
    // requested and fail on their reply.
    const Case cases[] = {
        {"a file of the phone", picture("file:///etc/passwd"), false},
        {"another scheme", picture("ftp://127.0.0.1/p.png"), false},
        {"no host", picture("http:///p.png"), false},
        {"a space in the address", picture("http://127.0.0.1/a b.png"), false},
        {"not a text", "dorva+{\"bigimageurl\":42}", false},
        {"no address", "dorva+{\"other\":\"x\"}", false},
        {"not JSON", "dorva+hello", false},
        {"a JSON array", "dorva+[1,2]", false},
        {"too deep", "dorva+" + std::string(200, '[') + std::string(200, ']'), false},
        {"a reply that is not a picture", picture("http://127.0.0.1/notes.txt"), true},
        {"a reply too large", picture("http://127.0.0.1/huge.png"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the requests of earlier rows, so that asked() speaks for this row alone.
        fetcher_->clear();
        auto p = panel();
        p->showTDScanResultViewBySupVC(nullptr, c.code, "IM");
        EXPECT_FALSE(p->resultImageView()->isHidden());
        EXPECT_TRUE(p->resultTextView()->isHidden());
        if (c.fetched) {
            EXPECT_TRUE(prompts_->waiting());
            const auto asked = fetcher_->waitForAsks(1);
            ASSERT_EQ(asked.size(), 1u);
            // The label's ending picks the reply: "large" gets 2 << 20 = 2097152 bytes, the other
            // row a few words of plain text.
            fetcher_->answer(asked[0], std::string(c.what).ends_with("large")
                                           ? std::string(2 << 20, 'x')
                                           : std::string("just words"));
            EXPECT_TRUE(waitUntil([&] { return !prompts_->waiting(); }));
        } else {
            // Lets queued main-thread work run first, so a request that was merely postponed would
            // still be seen.
            ui_.runMain();
            EXPECT_TRUE(fetcher_->asked().empty());
        }
        EXPECT_FALSE(prompts_->waiting());
        EXPECT_TRUE(p->resultImageView()->image().isNull());
        EXPECT_TRUE(p->sendBtn()->isHidden());
        // With the button hidden, a tap outside the text is the way out and must work after every
        // failure.
        tap(*p, {160, 20});
        EXPECT_EQ(p->superview(), nullptr);
    }
}

TEST_F(ScanResultPanelTest, TheWaitingViewGoesWhenTheServerNeverAnswersOrThePanelGoes) {
    const std::string url = "http://127.0.0.1:9/stalled.png";
    auto p = panel();
    p->showTDScanResultViewBySupVC(nullptr, picture(url), "IM");
    // Stops at 19 of the 20 seconds, where the waiting view must still be up; the next step
    // reaches 21, past the deadline.
    ui_.advance(TDScanResultView::kPictureTimeout - 1);
    EXPECT_TRUE(prompts_->waiting());
    ui_.advance(2);
    EXPECT_FALSE(prompts_->waiting());
    EXPECT_FALSE(p->isLoadingPicture());
    fetcher_->waitForAsks(1);
    // Polled, because the stop need not show in the fetcher at once.
    EXPECT_TRUE(waitUntil([&] { return !fetcher_->isPending(url); }));  // the download was stopped
    ui_.runMain();
    EXPECT_TRUE(p->sendBtn()->isHidden());

    auto gone = panel();
    gone->showTDScanResultViewBySupVC(nullptr, picture("http://127.0.0.1:9/other.png"), "IM");
    EXPECT_TRUE(prompts_->waiting());
    // The window holds a reference, so the panel must leave it before reset can drop the last one.
    // This bypasses removeView, which leaves the destructor to end the waiting view.
    gone->removeFromSuperview();
    gone.reset();
    EXPECT_FALSE(prompts_->waiting());
}

}  // namespace
}  // namespace photos
