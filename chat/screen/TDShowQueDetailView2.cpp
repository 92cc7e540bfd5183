/*
 * Shows one question in a panel that slides over a chat: its text on top and, when a row maker was
 * given, three tabs that switch between attachment and voice rows. initWithQueDetailViewByQueId
 * lays the panel out above the host and starts the load; the load's handlers move it between a
 * waiting, a content and a failed state. The content state fills the text and opens a first tab
 * from the detail kept in queInfo_. A null detailCellView_ marks a panel without rows throughout.
 * The tap area below closes the panel, and the frame's y tells whether it is open.
 */
#include "chat/screen/TDShowQueDetailView2.h"

#include <algorithm>

#include "chat/screen/MemberPanelTable.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Overlay.h"

namespace {

// Gives an empty string for a value that is no object, a missing key or a member that is not a
// string, so callers can pass whatever the server sent. A question_desc of 12, for example, shows
// no text.
std::string textAt(const foundation::Json& object, const char* key) {
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const ui::Color kTabGreen = ui::Color::rgb255(52, 200, 148);

}  // namespace

TDShowQueDetailView2::TDShowQueDetailView2(std::shared_ptr<QuestionDetailSource> source,
                                           chatscreen::QueDetailRowMaker rows)
    : ui::View(ui::Rect{}), source_(std::move(source)) {
    contentView_ = std::make_shared<ui::View>(ui::Rect{});
    contentView_->setBackgroundColor(ui::Color::white());
    textView_ = std::make_shared<ui::TextView>(ui::Rect{});
    textView_->setEditable(false);
    textView_->setFont(ui::Font::system(15));
    textView_->setTextContainerInset({12, 12, 12, 12});
    contentView_->addSubview(textView_);

    showAttachView_ = std::make_shared<ui::View>(ui::Rect{});
    showAttachView_->setBackgroundColor(ui::Color::white(0.97));
    // Made in the constructor: the handles come from the view's lifetime.
    const auto panel = lifetime_.of(this);
    // The index stands for the Tab value throughout: caption, action and place in tabs_. The casts
    // rely on the three tabs being numbered 0 to 2.
    for (int i = 0; i < 3; ++i) {
        auto tab = std::make_shared<ui::Button>();
        tab->setTitle(chatscreen::queDetailTabCaption(static_cast<Tab>(i)));
        tab->setTitleColor(ui::Color::darkGray());
        tab->setTitleColor(kTabGreen, ui::ControlState::Selected);
        tab->setTitleEdgeInsets({0, 6, 0, 0});
        tab->addAction(ui::ControlEvent::TouchUpInside,
                       panel.bind([i](TDShowQueDetailView2& self, ui::Control&) {
                           self.showTab(static_cast<Tab>(i));
                       }));
        showAttachView_->addSubview(tab);
        tabs_[i] = std::move(tab);
    }
    attachSubFileView_ = std::make_shared<ui::View>(ui::Rect{});
    // Both row views are made together or not at all, so the other methods test detailCellView_
    // alone before they use either. Without a maker the tab bar and the rows' container stay
    // hidden for good.
    if (rows) {
        detailCellView_ = rows.attachmentRow();
        detailVoiceCellView_ = rows.voiceRow();
        detailCellView_->setHidden(true);
        detailVoiceCellView_->setHidden(true);
        attachSubFileView_->addSubview(detailCellView_);
        attachSubFileView_->addSubview(detailVoiceCellView_);
    } else {
        showAttachView_->setHidden(true);
        attachSubFileView_->setHidden(true);
    }
    contentView_->addSubview(showAttachView_);
    contentView_->addSubview(attachSubFileView_);

    loadingView_ = std::make_shared<ui::View>(ui::Rect{});
    loadingView_->setBackgroundColor(ui::Color::white());
    activityView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    hintLabel_ = std::make_shared<ui::Label>(ui::Rect{});
    hintLabel_->setText(foundation::localizedString("问题加载失败，点击重试"));
    hintLabel_->setFont(ui::Font::system(14));
    hintLabel_->setTextColor(ui::Color::gray());
    hintLabel_->setTextAlignment(ui::TextAlignment::Center);
    hintLabel_->setHidden(true);
    loadingView_->addSubview(activityView_);
    loadingView_->addSubview(hintLabel_);
    loadingView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(panel.bind(
        [](TDShowQueDetailView2& self, ui::GestureRecognizer&) { self.tapLoadingViewAction(); })));
    loadingView_->setHidden(true);
    // Added after the text, tabs and rows so that it lies over them while it is visible and takes
    // the taps for a retry.
    contentView_->addSubview(loadingView_);
    addSubview(contentView_);

    gesView_ = chatscreen::makePanelTapArea(
        panel.bind([](TDShowQueDetailView2& self) { self.tapGesViewAction(); }));
    addSubview(gesView_);
}

TDShowQueDetailView2::~TDShowQueDetailView2() {
    // Ended first, so that tap blocks and late load handlers no longer reach the view while its
    // members are destroyed.
    lifetime_.end();
}

void TDShowQueDetailView2::initWithQueDetailViewByQueId(const std::string& questionId, ui::View& host,
                                                       ui::ViewController* topVC) {
    // Kept for the retry, which asks for the same question again. The host is held as a bare
    // pointer and is read by later slides and hides, so it must outlive them.
    questionId_ = questionId;
    host_ = &host;
    const double w = host.bounds().width();
    const double h = host.bounds().height();
    setFrame({0, -h, w, h});
    // The content takes three quarters and the tap area the rest: on a host 800 high, 600 and 200.
    // The panel itself starts at y = -800, out of sight.
    const double content = h * 0.75;
    contentView_->setFrame({0, 0, w, content});
    // Without rows the text takes the whole upper part.
    const double rows = detailCellView_ ? kTabsHeight + kRowsHeight : 0;
    // On a host so low that the tabs and rows need more than the content's height, the text gets 0
    // instead of a negative height.
    const double text = std::max(0.0, content - rows);
    textView_->setFrame({0, 0, w, text});
    showAttachView_->setFrame({0, text, w, kTabsHeight});
    for (int i = 0; i < 3; ++i)
        tabs_[i]->setFrame({w / 3 * i, 0, w / 3, kTabsHeight});
    attachSubFileView_->setFrame({0, text + kTabsHeight, w, kRowsHeight});
    if (detailCellView_) {
        detailCellView_->setFrame({0, 0, w, kRowsHeight});
        detailCellView_->setCellViewTopVC(topVC);
        detailVoiceCellView_->setFrame({0, 0, w, kRowsHeight});
    }
    loadingView_->setFrame({0, 0, w, content});
    activityView_->setCenter({w / 2, content / 2});
    hintLabel_->setFrame({0, content / 2 - 12, w, 24});
    gesView_->setFrame({0, content, w, h - content});
    // Comes after the frames are set, because a kept copy is handed over at once and fills the
    // text and the rows before this call returns.
    getQuesiontInfoById(questionId);
    // A panel over the chat, the rest of it dimmed: it lies over whatever
    // is there until it is closed.
    ui::setOverlaysAnything(*this);
    // shared_from_this needs the panel to be owned by a shared_ptr already, so one made on the
    // stack cannot be used here.
    host.addSubview(shared_from_this());
}

void TDShowQueDetailView2::getQuesiontInfoById(const std::string& questionId) {
    const auto panel = lifetime_.of(this);
    // The handlers stand in the order of QuestionDetailLoad: waiting, shown, failed. A kept copy
    // skips the first, so the loading view never appears for it. After a failure the loading view
    // stays up with the hint in place of the spinner, ready to be tapped; a retry goes through
    // waiting again, which hides the hint.
    loadQuestionDetail(source_, questionId, panel.weak(),
                       {panel.bind([](TDShowQueDetailView2& self) {
                            self.loadingView_->setHidden(false);
                            self.activityView_->startAnimating();
                            self.hintLabel_->setHidden(true);
                            self.textView_->setHidden(true);
                            self.showAttachView_->setHidden(true);
                            self.attachSubFileView_->setHidden(true);
                        }),
                        panel.bind([](TDShowQueDetailView2& self, foundation::Json detail) {
                            self.queInfo_ = std::move(detail);
                            self.showContentToView();
                        }),
                        panel.bind([](TDShowQueDetailView2& self) {
                            self.activityView_->stopAnimating();
                            self.hintLabel_->setHidden(false);
                        })});
}

void TDShowQueDetailView2::showContentToView() {
    loadingView_->setHidden(true);
    activityView_->stopAnimating();
    textView_->setHidden(false);
    // A detail that is no object, or has no "question", becomes an empty object and so an empty
    // text. A "question" of another type passes through here and is caught in textAt.
    const auto question = queInfo_.is_object() ? queInfo_.value("question", foundation::Json::object())
                                               : foundation::Json::object();
    textView_->setText(textAt(question, "question_desc"));
    // Without rows the tabs and their container must stay hidden, so the method ends before they
    // are shown.
    if (!detailCellView_)
        return;
    showAttachView_->setHidden(false);
    attachSubFileView_->setHidden(false);
    showTab(chatscreen::firstQueDetailTab(queInfo_));
}

void TDShowQueDetailView2::showTab(Tab tab) {
    if (!detailCellView_)
        return;
    tab_ = tab;
    for (int i = 0; i < 3; ++i) {
        const bool chosen = static_cast<int>(tab) == i;
        tabs_[i]->setSelected(chosen);
        // Every tab gets its picture again on each switch, as the one left behind has to go back
        // to its unselected picture.
        tabs_[i]->setImage(
            media::ImageResources::shared().imageNamed(chatscreen::queDetailTabPicture(static_cast<Tab>(i), chosen)));
    }
    const bool voice = tab == Tab::kVoice;
    // The voice row is filled only while its tab is chosen and cleared on any other choice.
    // Choosing the voice tab again fills it anew from queInfo_.
    if (voice)
        detailVoiceCellView_->initWithVoiceList(foundation::jsonMemberArray(queInfo_, "voices"));
    else
        detailVoiceCellView_->removeDetailVoiceSubViews();
    // Camera and scan share one row view, told apart by the type text. That text is not always the
    // key of the list: "scan" reads its entries from "scanCodes".
    if (tab == Tab::kCamera)
        detailCellView_->updateQueDetailViewByType("camera", foundation::jsonMemberArray(queInfo_, "camera"));
    else if (tab == Tab::kScan)
        detailCellView_->updateQueDetailViewByType("scan", foundation::jsonMemberArray(queInfo_, "scanCodes"));
    // Switched after the lists are updated; exactly one of the two row views is visible
    // afterwards.
    detailVoiceCellView_->setHidden(!voice);
    detailCellView_->setHidden(voice);
}

void TDShowQueDetailView2::slide(double duration, bool down) {
    // Does nothing until a host is set, as the slide is measured against it.
    if (host_)
        chatscreen::slidePanelOverHost(*this, *host_, down, duration);
}

void TDShowQueDetailView2::showOrHiddenQueDetailView() {
    // Direction comes from the frame alone: a panel at y = -800 slides down, one at 0 slides up.
    if (frame().origin.y < 0)
        slide(kSlideInDuration, true);
    else
        slide(kSlideOutDuration, false);
}

void TDShowQueDetailView2::hiddenQueDetailView() {
    // Without a slide, and only for a panel that is showing. It goes back to the position it was
    // given at the start, so the next toggle slides it in.
    if (!host_ || !isShowingQueDetail())
        return;
    setFrame({0, -host_->bounds().height(), host_->bounds().width(), host_->bounds().height()});
}

void TDShowQueDetailView2::removeQueDetailView() {
    // Clears the voice row before the panel leaves the host; the row is null in a panel without
    // rows.
    if (detailVoiceCellView_)
        detailVoiceCellView_->removeDetailVoiceSubViews();
    removeFromSuperview();
}

void TDShowQueDetailView2::tapLoadingViewAction() {
    // One request at a time.
    if (activityView_->isAnimating())
        return;
    getQuesiontInfoById(questionId_);
}

void TDShowQueDetailView2::tapGesViewAction() {
    // The handler runs first and must not hide the panel itself: the toggle below reads the frame
    // it leaves behind, so a panel already put above the host would slide back in.
    if (handleHiddenViewEvent)
        handleHiddenViewEvent();
    showOrHiddenQueDetailView();
}
