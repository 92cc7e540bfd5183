#include "chat/screen/core/TDExpView.h"

#include <cmath>

#include "chat/screen/cells/TDExpCellView.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"

namespace {
constexpr double kPageControlBand = 22;
constexpr int kEmoticonColumns = 5;
constexpr int kPhraseColumns = 4;
}  // namespace

TDExpView::TDExpView() : ui::View(ui::Rect{}) {}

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
    pageControl_->setFrame({(w - size.width) / 2, scroll_->frame().maxY() + 10 - size.height / 2,
                            size.width, size.height});
    addSubview(pageControl_);

    // Emoticons: the delete key before the fifth, the send key last.
    const auto& exp = info.exp;
    expEntries_.clear();
    for (std::size_t i = 0; i < exp.size(); ++i) {
        if (i == 4)
            expEntries_.push_back({kDeleteName, kDeleteDesc});
        expEntries_.push_back(exp[i]);
    }
    expEntries_.push_back({kSendName, kSendDesc});

    const double sw = scroll_->bounds().width();
    const double sh = scroll_->bounds().height();
    const double g = w <= 320 ? 20 : (w <= 375 ? 25 : 35);
    const double f = w <= 320 ? 14 : (w <= 375 ? 11 : 15);
    expView_ = std::make_shared<ui::View>(ui::Rect{0, 0, sw, sh});
    scroll_->addSubview(expView_);
    const double side = (sw - 6 * g) / kEmoticonColumns;
    for (std::size_t k = 0; k < expEntries_.size(); ++k) {
        const int j = static_cast<int>(k % kEmoticonColumns);
        const int i = static_cast<int>(k / kEmoticonColumns);
        const ui::Rect frame{side * j + g * (j + 1), side * i + f * (i + 1), side, side};
        const Entry entry = expEntries_[k];
        const bool key = entry.desc == kDeleteDesc || entry.desc == kSendDesc;
        const ui::Rect picture = key ? ui::Rect{0, (side - 28) / 2, 40, 28} : ui::Rect{0, 0, side, side};
        expView_->addSubview(makeCell(frame, entry, picture, false, [this, entry] { tapExpression(entry); }));
    }

    // Phrases: button n sends element n of "phr".
    phrLogo_ = std::move(info.phrlogo);
    phr_ = std::move(info.phr);
    const double d = w <= 375 ? 20 : 25;
    const double e = w <= 320 ? 10 : 5;
    const double cellWidth = (w - 5 * d) / kPhraseColumns;
    const double pictureHeight = cellWidth * 48 / 99;
    const double cellHeight = pictureHeight + 20;
    const int rows = static_cast<int>((phrLogo_.size() + kPhraseColumns - 1) / kPhraseColumns);
    phrView_ = std::make_shared<ui::View>(ui::Rect{sw, 0, sw, cellHeight * rows + e * (rows + 1)});
    scroll_->addSubview(phrView_);
    for (std::size_t n = 0; n < phrLogo_.size(); ++n) {
        const int j = static_cast<int>(n % kPhraseColumns);
        const int i = static_cast<int>(n / kPhraseColumns);
        const ui::Rect frame{cellWidth * j + d * (j + 1), cellHeight * i + e * (i + 1), cellWidth,
                             cellHeight};
        phrView_->addSubview(makeCell(frame, phrLogo_[n], {0, 0, cellWidth, pictureHeight}, true,
                                      [this, n] { tapPhrase(n); }));
    }
    scroll_->setContentSize({2 * sw, sh});
}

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

void TDExpView::expBtnAction() {
    phrView_->setHidden(true);
    expView_->setHidden(false);
    scroll_->setContentOffset({0, 0});
}

void TDExpView::phrBtnAction() {
    expView_->setHidden(true);
    phrView_->setHidden(false);
    scroll_->setContentOffset({scroll_->bounds().width(), 0});
}

int TDExpView::currentPage() const { return pageControl_ ? pageControl_->currentPage() : 0; }

void TDExpView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const double width = scrollView.bounds().width();
    if (width <= 0 || !pageControl_)
        return;
    const int page = static_cast<int>(std::round(static_cast<float>(scrollView.contentOffset().x / width)));
    if (page != pageControl_->currentPage())
        pageControl_->setCurrentPage(page);
}
