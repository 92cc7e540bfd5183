/*
 * Builds a two-page panel, emoticons on the first page and phrases on the second, inside one paged
 * scroll view with a band of dots and buttons below it. initWithExpViewBySupView() must run first,
 * since it creates the views the other methods work on. Taps end in the public handlers, and a
 * handler that is not set is skipped. The current page can change by a swipe, a band button or a
 * tap on the dots, and scrollingToPage_ keeps these from fighting over which dot is lit.
 */
#include "chat/screen/core/TDExpView.h"

#include <cmath>

#include "chat/screen/cells/TDExpCellView.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"

namespace {
constexpr double kPageControlBand = 22;
constexpr int kEmoticonColumns = 5;
constexpr int kPhraseColumns = 4;
}  // namespace

TDExpView::TDExpView() : ui::View(ui::Rect{}) {}

// The cell reports its name and description on a tap, but both are dropped here and the caller's
// closure decides what to send. A phrase cell needs this, because it shows an entry of one list
// and sends an entry of another.
std::shared_ptr<ui::View> TDExpView::makeCell(const ui::Rect& frame, const Entry& entry,
                                              const ui::Rect& pictureFrame, bool caption,
                                              std::function<void()> tap) {
    auto cell = std::make_shared<TDExpCellView>(frame);
    cell->expImageView()->setFrame(pictureFrame);
    cell->expImageView()->setImage(media::ImageResources::shared().imageNamed(entry.name));
    cell->expNameLabel()->setFrame({0, pictureFrame.maxY(), frame.width(), 20});
    cell->expNameLabel()->setText(entry.desc);
    cell->expNameLabel()->setHidden(!caption);
    cell->setExpNameStr(entry.name);
    cell->setExpDescStr(entry.desc);
    cell->setHandleSendCellExpEvent(
        [tap = std::move(tap)](const std::string&, const std::string&) { tap(); });
    return cell;
}

// The container is only measured; adding the panel to it is left to the caller. Meant for one call
// per panel, as a second call would add another set of views on top of the first.
void TDExpView::initWithExpViewBySupView(const ui::View& container, TDExpInfo info) {
    const double w = container.bounds().width();
    const double h = container.bounds().height();
    setFrame({0, 0, w, h});
    setBackgroundColor(ui::Color::rgb255(244, 244, 244));
    content_ = std::make_shared<ui::View>(ui::Rect{0, 0, w, h - kPageControlBand});
    addSubview(content_);
    scroll_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, w, h - kPageControlBand});
    scroll_->setPagingEnabled(true);
    scroll_->setShowsHorizontalScrollIndicator(false);
    scroll_->setDelegate(this);
    content_->addSubview(scroll_);

    pageControl_ = std::make_shared<ui::PageControl>();
    pageControl_->setPageIndicatorTintColor(ui::Color::white());
    pageControl_->setCurrentPageIndicatorTintColor(ui::Color::rgb255(188, 188, 188));
    pageControl_->setNumberOfPages(2);
    const auto size = ui::PageControl::sizeForNumberOfPages(2);
    // Centred across the panel, with the middle of the dots 10 below the scroll view's lower edge.
    pageControl_->setFrame({(w - size.width) / 2, scroll_->frame().maxY() + 10 - size.height / 2,
                            size.width, size.height});
    addSubview(pageControl_);
    pageControl_->addAction(ui::ControlEvent::ValueChanged, [this](ui::Control&) { pageControlClicked(); });
    loadBandButtons(w, scroll_->frame().maxY());

    // Emoticons: the delete key before the fifth, the send key last.
    const auto& exp = info.exp;
    expEntries_.clear();
    for (std::size_t i = 0; i < exp.size(); ++i) {
        // The delete key takes index 4, the end of the first row of five. Nine emoticons give 4 +
        // delete + 5 + send = 11 entries; with four or fewer the loop does not reach this index
        // and only the send key is added.
        if (i == 4)
            expEntries_.push_back({kDeleteName, kDeleteDesc});
        expEntries_.push_back(exp[i]);
    }
    expEntries_.push_back({kSendName, kSendDesc});

    const double sw = scroll_->bounds().width();
    const double sh = scroll_->bounds().height();
    // Gaps depend on the panel's width: g between columns, f between rows.
    const double g = w <= 320 ? 20 : (w <= 375 ? 25 : 35);
    const double f = w <= 320 ? 14 : (w <= 375 ? 11 : 15);
    expView_ = std::make_shared<ui::View>(ui::Rect{0, 0, sw, sh});
    scroll_->addSubview(expView_);
    // Five columns have six gaps, counting both edges. At a width of 320 that is (320 - 6 * 20) /
    // 5 = 40; entry 7 is then in column 2, row 1, at x = 40 * 2 + 20 * 3 = 140 and y = 40 + 14 * 2
    // = 68.
    const double side = (sw - 6 * g) / kEmoticonColumns;
    for (std::size_t k = 0; k < expEntries_.size(); ++k) {
        const int j = static_cast<int>(k % kEmoticonColumns);
        const int i = static_cast<int>(k / kEmoticonColumns);
        const ui::Rect frame{side * j + g * (j + 1), side * i + f * (i + 1), side, side};
        const Entry entry = expEntries_[k];
        // The description alone marks a key, as in tapExpression(). Keys get a 40 x 28 picture
        // centred in height, at y = 6 for a side of 40.
        const bool key = entry.desc == kDeleteDesc || entry.desc == kSendDesc;
        const ui::Rect picture = key ? ui::Rect{0, (side - 28) / 2, 40, 28} : ui::Rect{0, 0, side, side};
        // The entry is captured by value, so the tap does not depend on expEntries_ staying as it
        // is.
        expView_->addSubview(makeCell(frame, entry, picture, false, [this, entry] { tapExpression(entry); }));
    }

    // Phrases: button n sends element n of "phr".
    phrLogo_ = std::move(info.phrlogo);
    // Kept as a member because tapPhrase() looks the phrase up only when the button is tapped.
    phr_ = std::move(info.phr);
    const double d = w <= 375 ? 20 : 25;
    const double e = w <= 320 ? 10 : 5;
    // Four columns have five gaps: at a width of 320, (320 - 5 * 20) / 4 = 55. The picture keeps a
    // 99 to 48 shape, and 20 more are added for the caption.
    const double cellWidth = (w - 5 * d) / kPhraseColumns;
    const double pictureHeight = cellWidth * 48 / 99;
    const double cellHeight = pictureHeight + 20;
    // Rounds up, so a part-filled row counts: five pictures give (5 + 3) / 4 = 2 rows.
    const int rows = static_cast<int>((phrLogo_.size() + kPhraseColumns - 1) / kPhraseColumns);
    // Starting at x = sw puts the phrases on the second page.
    phrView_ = std::make_shared<ui::View>(ui::Rect{sw, 0, sw, cellHeight * rows + e * (rows + 1)});
    scroll_->addSubview(phrView_);
    for (std::size_t n = 0; n < phrLogo_.size(); ++n) {
        const int j = static_cast<int>(n % kPhraseColumns);
        const int i = static_cast<int>(n / kPhraseColumns);
        const ui::Rect frame{cellWidth * j + d * (j + 1), cellHeight * i + e * (i + 1), cellWidth,
                             cellHeight};
        // Only the index is captured, since pictures and phrases are separate lists matched by
        // position.
        phrView_->addSubview(makeCell(frame, phrLogo_[n], {0, 0, cellWidth, pictureHeight}, true,
                                      [this, n] { tapPhrase(n); }));
    }
    // Two pages wide but just as high as the view, so the pages scroll sideways only.
    scroll_->setContentSize({2 * sw, sh});
}

// The description is checked before anything is sent as an emoticon, so an item from the data that
// carries a key's description acts as that key.
void TDExpView::tapExpression(const Entry& entry) {
    if (entry.desc == kSendDesc) {
        if (handleSendIMExpEvent)
            handleSendIMExpEvent();
    } else if (entry.desc == kDeleteDesc) {
        if (handleDelIMExpEvent)
            handleDelIMExpEvent();
    } else if (handleDidSelectIMExpEvent) {
        handleDidSelectIMExpEvent(entry.name, entry.desc);
    }
}

void TDExpView::tapPhrase(std::size_t index) {
    // A button without its phrase (a short "phr" list) sends nothing.
    if (index >= phr_.size())
        return;
    if (handleSendPhrExpEvent)
        handleSendPhrExpEvent(phr_[index].name, phr_[index].desc);
}

void TDExpView::loadBandButtons(double width, double top) {
    auto button = [](const char* title) {
        auto b = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        b->setTitle(title);
        b->setTitleColor(ui::Color::rgb255(102, 102, 102));
        b->setTitleColor(ui::Color::rgb255(0, 160, 110), ui::ControlState::Highlighted);
        b->titleLabel()->setFont(ui::Font::system(12));
        return b;
    };
    constexpr double kButtonWidth = 40;
    // The page buttons at the band's left, the keys at its right, the dots between.
    switchView_ = std::make_shared<ui::View>(ui::Rect{4, top, 2 * kButtonWidth, kPageControlBand});
    expBtn_ = button("表情");
    expBtn_->setFrame({0, 0, kButtonWidth, kPageControlBand});
    expBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { expBtnAction(); });
    phrBtn_ = button("短语");
    phrBtn_->setFrame({kButtonWidth, 0, kButtonWidth, kPageControlBand});
    phrBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { phrBtnAction(); });
    switchView_->addSubview(expBtn_);
    switchView_->addSubview(phrBtn_);
    addSubview(switchView_);

    expEditView_ = std::make_shared<ui::View>(
        ui::Rect{width - 4 - 2 * kButtonWidth, top, 2 * kButtonWidth, kPageControlBand});
    expDelBtn_ = button("删除");
    expDelBtn_->setFrame({0, 0, kButtonWidth, kPageControlBand});
    expDelBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { expDelBtnAction(); });
    expSendBtn_ = button("发送");
    expSendBtn_->setFrame({kButtonWidth, 0, kButtonWidth, kPageControlBand});
    expSendBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { expSendBtnAction(); });
    expEditView_->addSubview(expDelBtn_);
    expEditView_->addSubview(expSendBtn_);
    addSubview(expEditView_);
}

// Both pages stay in the one paged scroll view, so a swipe still reaches
// the other page after a button chose one.
void TDExpView::showPage(int page) {
    if (!scroll_)
        return;
    // Drops a page-control scroll that is still under way. Otherwise scrollViewDidScroll() would
    // go on ignoring movement, and the end of the old animation would light the dot of the page
    // given up.
    scrollingToPage_ = -1;
    scroll_->setContentOffset({scroll_->bounds().width() * page, scroll_->contentOffset().y});
    if (pageControl_)
        pageControl_->setCurrentPage(page);
}

void TDExpView::expBtnAction() { showPage(0); }

void TDExpView::phrBtnAction() { showPage(1); }

// Calls the same handler as the delete cell among the emoticons, so the host need not tell the two
// apart.
void TDExpView::expDelBtnAction() {
    if (handleDelIMExpEvent)
        handleDelIMExpEvent();
}

void TDExpView::expSendBtnAction() {
    if (handleSendIMExpEvent)
        handleSendIMExpEvent();
}

void TDExpView::pageControlClicked() {
    if (!scroll_ || !pageControl_)
        return;
    // The control has already moved its dot to the tapped page, so the target must be read before
    // the dot is put back.
    const int target = pageControl_->currentPage();
    // The dot stays where the pages are until the scrolling ends.
    const double width = scroll_->bounds().width();
    // The page is worked out from the offset, not from the dot, and a zero width counts as page 0
    // to avoid dividing by it.
    const int shown = width > 0 ? static_cast<int>(std::round(scroll_->contentOffset().x / width)) : 0;
    pageControl_->setCurrentPage(shown);
    // With nothing to scroll, no animation end would come to clear scrollingToPage_, so it must
    // not be set.
    if (target == shown)
        return;
    // Set before the scrolling starts, so that scrollViewDidScroll() already leaves the dot alone
    // at the first movement. From page 0 at a width of 320, a tap on the second dot stores 1 and
    // scrolls to 320.
    scrollingToPage_ = target;
    scroll_->setContentOffset({width * target, scroll_->contentOffset().y}, true);
}

void TDExpView::scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) {
    (void)scrollView;
    // A value of -1 means no page-control tap is waiting, for instance after a band button took
    // over, and the dot stays as it is.
    if (scrollingToPage_ >= 0 && pageControl_)
        pageControl_->setCurrentPage(scrollingToPage_);
    scrollingToPage_ = -1;
}

// Answers 0 until the panel has been built. During a page-control scroll it is still the page
// being left.
int TDExpView::currentPage() const { return pageControl_ ? pageControl_->currentPage() : 0; }

void TDExpView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const double width = scrollView.bounds().width();
    if (width <= 0 || !pageControl_)
        return;
    if (scrollingToPage_ >= 0)
        return;  // a page-control tap: the dot moves when the pages are there
    // The dot changes halfway between pages: at a width of 320, an offset of 159 rounds to page 0
    // and 160 to page 1.
    const int page = static_cast<int>(std::round(static_cast<float>(scrollView.contentOffset().x / width)));
    if (page != pageControl_->currentPage())
        pageControl_->setCurrentPage(page);
}
