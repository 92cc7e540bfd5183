#include "questions/detail/TDShowQueDetailView.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "app/avatar/AvatarLoader.h"
#include "app/neighbours/ContactsStore.h"
#include "chat/screen/MemberPanelTable.h"
#include "chat/screen/QuestionDetailSource.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/ViewController.h"
#include "questions/detail/QueDetailCellView2.h"
#include "questions/detail/QueDetailVoiceCellView.h"
#include "questions/detail/TDQuestionDetailViewController.h"

namespace questions {

namespace {

std::shared_ptr<ui::Label> makeLabel(double size, ui::Color colour) {
    auto label = std::make_shared<ui::Label>(ui::Rect{});
    label->setFont(ui::Font::system(size));
    label->setTextColor(colour);
    return label;
}

double rowHeight(const std::shared_ptr<ui::View>& row) {
    return row ? row->frame().height() : 0;
}

}  // namespace

TDShowQueDetailView::TDShowQueDetailView(MySingleton& app,
                                         std::shared_ptr<QuestionDetailSource> source,
                                         chatscreen::QueDetailRowMaker rows)
    : ui::View(ui::Rect{}), app_(app), source_(std::move(source)) {
    if (!source_)
        source_ = makeAppQuestionDetailSource(app_);
    if (!rows)
        rows = makeAppQueDetailRows(app_);
    setBackgroundColor(ui::Color::clear());

    scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{});
    scrollView_->setBackgroundColor(ui::Color::white());
    contentView_ = std::make_shared<ui::View>(ui::Rect{});
    scrollView_->addSubview(contentView_);

    headView_ = std::make_shared<ui::View>(ui::Rect{});
    avatarImageView_ = std::make_shared<ui::ImageView>(ui::Rect{kGap, 10, 40, 40});
    avatarImageView_->setCornerRadius(20);
    nameLabel_ = makeLabel(16, ui::Color::rgb255(51, 51, 51));
    deptLabel_ = makeLabel(13, ui::Color::gray());
    timesLabel_ = makeLabel(12, ui::Color::gray());
    timesLabel_->setTextAlignment(ui::TextAlignment::Right);
    for (const auto& view : {std::static_pointer_cast<ui::View>(avatarImageView_),
                             std::static_pointer_cast<ui::View>(nameLabel_),
                             std::static_pointer_cast<ui::View>(deptLabel_),
                             std::static_pointer_cast<ui::View>(timesLabel_)})
        headView_->addSubview(view);
    contentView_->addSubview(headView_);

    questionContentLabel_ = makeLabel(15, ui::Color::rgb255(51, 51, 51));
    questionContentLabel_->setNumberOfLines(0);
    contentView_->addSubview(questionContentLabel_);

    imagesView_ = rows.attachmentRow();
    voicesView_ = rows.voiceRow();
    imagesView_->setHidden(true);
    voicesView_->setHidden(true);
    contentView_->addSubview(imagesView_);
    contentView_->addSubview(voicesView_);
    addSubview(scrollView_);

    loadingView_ = std::make_shared<ui::View>(ui::Rect{});
    loadingView_->setBackgroundColor(ui::Color::white());
    activityView_ =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    hintLabel_ = makeLabel(14, ui::Color::gray());
    hintLabel_->setText(foundation::localizedString("问题加载失败，点击重试"));
    hintLabel_->setTextAlignment(ui::TextAlignment::Center);
    hintLabel_->setHidden(true);
    loadingView_->addSubview(activityView_);
    loadingView_->addSubview(hintLabel_);
    // Made in the constructor: the handles come from the view's lifetime.
    const auto panel = lifetime_.of(this);
    loadingView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(panel.bind(
        [](TDShowQueDetailView& self, ui::GestureRecognizer&) { self.tapLoadingViewAction(); })));
    loadingView_->setHidden(true);
    addSubview(loadingView_);

    gesView_ = chatscreen::makePanelTapArea(
        panel.bind([](TDShowQueDetailView& self) { self.tapGesViewAction(); }));
    addSubview(gesView_);
}

TDShowQueDetailView::~TDShowQueDetailView() {
    lifetime_.end();
}

void TDShowQueDetailView::initWithQueDetailViewByQueId(const std::string& questionId,
                                                       ui::ViewController& topVC) {
    questionId_ = questionId;
    topVC_ = topVC.weak_from_this();
    host_ = topVC.view();
    const double w = host_->bounds().width();
    const double h = host_->bounds().height();
    setFrame({0, -h, w, h});
    headView_->setFrame({0, 0, w, kHeadHeight});
    nameLabel_->setFrame({65, 10, w - 65 - 150, 20});
    timesLabel_->setFrame({w - 150 - kGap, 10, 150, 20});
    deptLabel_->setFrame({65, 32, w - 65 - kGap, 18});
    questionContentLabel_->setFrame({kGap, kHeadHeight + kGap, w - 2 * kGap, 0});
    imagesView_->setFrame({0, 0, w, QueDetailCellView2::kHeight});
    imagesView_->setCellViewTopVC(&topVC);
    voicesView_->setFrame({0, 0, w, QueDetailVoiceCellView::kHeight});
    getQuesiontInfoById(questionId);
    // A panel over the screen, the rest of it dimmed.
    ui::setOverlaysAnything(*this);
    host_->addSubview(shared_from_this());
}

void TDShowQueDetailView::getQuesiontInfoById(const std::string& questionId) {
    const auto panel = lifetime_.of(this);
    loadQuestionDetail(source_, questionId, panel.weak(),
                       {panel.bind([](TDShowQueDetailView& self) {
                            const double w = self.bounds().width();
                            const double h = self.bounds().height();
                            self.loadingView_->setFrame({0, 0, w, h * 2 / 3});
                            self.gesView_->setFrame({0, h * 2 / 3, w, h / 3});
                            self.activityView_->setCenter({w / 2, h / 3});
                            self.hintLabel_->setFrame({0, h / 3 - 12, w, 24});
                            self.hintLabel_->setHidden(true);
                            self.loadingView_->setHidden(false);
                            self.activityView_->startAnimating();
                            self.scrollView_->setHidden(true);
                        }),
                        panel.bind([](TDShowQueDetailView& self, foundation::Json detail) {
                            self.queInfo_ = std::move(detail);
                            self.showContentToView();
                        }),
                        panel.bind([](TDShowQueDetailView& self) {
                            self.activityView_->stopAnimating();
                            self.hintLabel_->setHidden(false);
                        })});
}

double TDShowQueDetailView::textHeight() const {
    const std::string text = foundation::jsonMemberTextOr(
        foundation::jsonMember(queInfo_, "question"), "question_desc", "");
    const double h =
        ui::TextMeasurer::current()
            .size(text, questionContentLabel_->font(), questionContentLabel_->frame().width())
            .height;
    return std::min(h, kMaxTextHeight);
}

foundation::Json TDShowQueDetailView::pictureList() const {
    foundation::Json pictures = foundation::Json::array();
    for (const auto& entry : foundation::jsonMemberArray(queInfo_, "images"))
        pictures.push_back({{"TYPE", "image"},
                            {"VALUE", foundation::jsonMemberTextOr(entry, "ATTACHMENT_URL", "")}});
    return pictures;
}

double TDShowQueDetailView::caclcuelContentViewHeight() const {
    double h = kHeadHeight + kGap + textHeight();
    if (!foundation::jsonMemberArray(queInfo_, "images").empty())
        h += kGap + rowHeight(imagesView_);
    if (!foundation::jsonMemberArray(queInfo_, "voices").empty())
        h += kGap + rowHeight(voicesView_);
    return h + kGap;
}

void TDShowQueDetailView::showContentToView() {
    loadingView_->setHidden(true);
    activityView_->stopAnimating();
    scrollView_->setHidden(false);
    const double w = bounds().width();
    const double H = bounds().height();
    const double h = caclcuelContentViewHeight();
    const double shown = std::min(h, H * 2 / 3);
    scrollView_->setFrame({0, 0, w, shown});
    gesView_->setFrame({0, shown, w, H - shown});
    contentView_->setFrame({0, 0, w, h});
    scrollView_->setContentSize({w, h});

    const foundation::Json question = foundation::jsonMember(queInfo_, "question");
    const std::string mobile = foundation::jsonMemberTextOr(question, "create_phone_no", "");
    timesLabel_->setText(foundation::jsonMemberTextOr(question, "create_date", ""));
    app_.avatarLoader().setImageWithID(avatarImageView_, mobile);
    std::string name;
    if (auto contacts = app_.contactsStore(); contacts && !mobile.empty())
        name = contacts->getTDNameByMobile(mobile).value_or("");
    nameLabel_->setText(name);
    deptLabel_->setText(foundation::jsonMemberTextOr(question, "creater_dept", ""));

    const double textH = textHeight();
    ui::Rect text = questionContentLabel_->frame();
    questionContentLabel_->setFrame({text.origin.x, kHeadHeight + kGap, text.width(), textH});
    questionContentLabel_->setText(foundation::jsonMemberTextOr(question, "question_desc", ""));

    double y = kHeadHeight + kGap + textH;
    const foundation::Json& images = foundation::jsonMemberArray(queInfo_, "images");
    imagesView_->setHidden(images.empty());
    if (!images.empty()) {
        imagesView_->setFrame({0, y + kGap, w, imagesView_->frame().height()});
        imagesView_->updateQueDetailViewByType("camera", pictureList());
        y = imagesView_->frame().maxY();
    }
    const foundation::Json& voices = foundation::jsonMemberArray(queInfo_, "voices");
    voicesView_->setHidden(voices.empty());
    if (!voices.empty()) {
        voicesView_->setFrame({0, y + kGap, w, voicesView_->frame().height()});
        voicesView_->initWithVoiceList(voices);
    } else {
        voicesView_->removeDetailVoiceSubViews();
    }
}

void TDShowQueDetailView::showOrHiddenQueDetailView() {
    if (!host_)
        return;
    const bool hidden = frame().origin.y < 0;
    chatscreen::slidePanelOverHost(*this, *host_, hidden,
                                   hidden ? kSlideInDuration : kSlideOutDuration);
}

void TDShowQueDetailView::hiddenQueDetailView() {
    if (!host_ || !isShowingQueDetail())
        return;
    setFrame({0, -host_->bounds().height(), host_->bounds().width(), host_->bounds().height()});
}

void TDShowQueDetailView::removeQueDetailView() {
    voicesView_->removeDetailVoiceSubViews();
    removeFromSuperview();
}

void TDShowQueDetailView::tapLoadingViewAction() {
    // One request at a time.
    if (activityView_->isAnimating())
        return;
    getQuesiontInfoById(questionId_);
}

void TDShowQueDetailView::tapGesViewAction() {
    if (handleHiddenViewEvent)
        handleHiddenViewEvent();
    showOrHiddenQueDetailView();
}

}  // namespace questions
