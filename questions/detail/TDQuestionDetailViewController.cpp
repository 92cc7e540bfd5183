#include "questions/detail/TDQuestionDetailViewController.h"

#include <optional>

#include "app/ListNewMessage.h"
#include "app/MySingleton.h"
#include "app/MySingletonTDQuestion.h"
#include "chat/parts/IMListHost.h"
#include "chat/parts/TextValue.h"
#include "media/VoiceClipCache.h"
#include "net/AFNetworkManager.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alive.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "questions/ask/AskSlots.h"
#include "questions/chat/QuestionChatServer.h"
#include "questions/chat/QuestionStatus.h"
#include "questions/chat/UnSatisfiedView.h"
#include "questions/detail/QueDetailCellView2.h"
#include "questions/detail/QueDetailVoiceCellView.h"
#include "questions/lists/QuestionListServer.h"
#include "questions/lists/QuestionNotices.h"
#include "questions/lists/QuestionRoomOpening.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/KRAlbumActionSheet.h"
#include "ui/controls/NavigationBarStyle.h"

namespace questions {

using foundation::Json;
using foundation::jsonMemberTextOr;

namespace {

constexpr double kHeadHeight = 44;
constexpr double kTabsHeight = 36;
constexpr double kButtonHeight = 40;
constexpr double kCaptionHeight = 24;
const ui::Color kGreen = ui::Color::rgb255(52, 200, 148);

std::shared_ptr<ui::Label> makeLabel(double size, const ui::Color& color) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::system(size));
    label->setTextColor(color);
    return label;
}

std::shared_ptr<ui::Button> makeActionButton(const std::string& title) {
    auto button = std::make_shared<ui::Button>();
    button->setTitle(title);
    button->setBackgroundImage(askPicture("TDShortProDetailChangeStatusBgEnable.png"));
    button->setBackgroundImage(askPicture("TDShortProDetailChangeStatusBgUnEnable.png"),
                               ui::ControlState::Disabled);
    button->setBackgroundColor(kGreen);
    button->setCornerRadius(4);
    button->setTitleColor(ui::Color::white());
    button->setTitleColor(ui::Color::white(205.0 / 255), ui::ControlState::Disabled);
    button->setEnabled(false);
    return button;
}

}  // namespace

std::shared_ptr<media::VoiceClipCache> makeAppVoiceClipCache(MySingleton& app) {
    // One cache for every screen, so an address downloads once; a new user
    // (another audio folder) gets a cache of their own.
    static std::shared_ptr<media::VoiceClipCache> shared;
    const std::string folder = app.getTDQueAudioLocalFileDocument();
    if (shared && shared->folder() == std::filesystem::path(folder))
        return shared;
    shared = std::make_shared<media::VoiceClipCache>(
        folder, "VoiceClips.plist", JsonRpcMethods::instance().addresses().fileDownload(),
        [](const std::string& url, const std::string& into, const std::string& fileName,
           std::function<void(bool)> done) {
            net::AFNetworkManager::DownloadCallbacks callbacks;
            callbacks.success = [done](const http::Response&) { done(true); };
            callbacks.failure = [done](const foundation::Status&) { done(false); };
            net::AFNetworkManager::sharedDownloadManager().setDownloadWithURL(url, into, fileName,
                                                                             std::move(callbacks));
        });
    return shared;
}

chatscreen::QueDetailRowMaker makeAppQueDetailRows(MySingleton& app) {
    chatscreen::QueDetailRowMaker rows;
    rows.attachmentRow = [] {
        return std::make_shared<QueDetailCellView2>(JsonRpcMethods::instance().addresses().fileDownload());
    };
    rows.voiceRow = [&app] { return std::make_shared<QueDetailVoiceCellView>(makeAppVoiceClipCache(app)); };
    return rows;
}

DetailButtons detailButtonsFor(const std::string& status, const std::string& hasRcpj) {
    DetailButtons buttons;
    if (status == "6" || status == "4") {
        buttons.reopenShown = true;
        buttons.closeEnabled = true;
    } else if (status == "3") {
        buttons.closeEnabled = hasRcpj == "1";
        buttons.rateAgain = buttons.closeEnabled;
    } else {
        buttons.closeEnabled = status != "5";
    }
    return buttons;
}

TDQuestionDetailViewController::TDQuestionDetailViewController(Json row, QuestionDetailContext context)
    : context_(std::move(context)), queStatusInfo_(row.is_object() ? std::move(row) : Json::object()) {
    if (!context_.app)
        context_.app = &MySingleton::instance();
    if (!context_.store)
        context_.store = [] { return IMDBAction::instance(); };
    if (!context_.server)
        context_.server = makeAppQuestionListServer();
    if (!context_.chatServer)
        context_.chatServer = makeAppQuestionChatServer();
    if (!context_.center)
        context_.center = &foundation::NotificationCenter::defaultCenter();
    if (context_.downloadBase.empty())
        context_.downloadBase = JsonRpcMethods::instance().addresses().fileDownload();
    if (!context_.voices)
        context_.voices = makeAppVoiceClipCache(*context_.app);
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

TDQuestionDetailViewController::~TDQuestionDetailViewController() {
    context_.center->removeObserver(this);
    if (detailVoiceCellView_)
        detailVoiceCellView_->removeDetailVoiceSubViews();
}

MySingleton& TDQuestionDetailViewController::app() const { return *context_.app; }
std::shared_ptr<IMDBAction> TDQuestionDetailViewController::store() const { return context_.store(); }

void TDQuestionDetailViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle(jsonMemberTextOr(queStatusInfo_, "asker") + "[" +
             jsonMemberTextOr(queStatusInfo_, "serial_no") + "]");
    navstyle::setLeftBarButtonItem(navigationItem(), "RPW_back.png", "RPW_back_press.png",
                                   ui::whileAlive(this, [](TDQuestionDetailViewController& self) { self.backAction(); }),
                                   20, 20);
    buildViews();
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(chatButton_));
    loadQuestionDetailInfo();
}

void TDQuestionDetailViewController::buildViews() {
    view()->setBackgroundColor(ui::Color::white(0.95));
    contentView_ = std::make_shared<ui::View>();
    view()->addSubview(contentView_);

    headStatusView_ = std::make_shared<ui::View>();
    headStatusView_->setBackgroundColor(ui::Color::white());
    statusImageView_ = std::make_shared<ui::ImageView>();
    statusLabel_ = makeLabel(15, kGreen);
    statusNameLabel_ = makeLabel(13, ui::Color::darkGray());
    statusNameLabel_->setTextAlignment(ui::TextAlignment::Right);
    headStatusView_->addSubview(statusImageView_);
    headStatusView_->addSubview(statusLabel_);
    headStatusView_->addSubview(statusNameLabel_);
    contentView_->addSubview(headStatusView_);

    shortProScrollView_ = std::make_shared<ui::ScrollView>();
    shortProScrollView_->setBackgroundColor(ui::Color::white());
    reasonCaption_ = makeLabel(13, ui::Color::gray());
    reasonCaption_->setText("处理意见");
    reasonText_ = makeLabel(14, ui::Color::black());
    reasonText_->setNumberOfLines(0);
    questionCaption_ = makeLabel(13, ui::Color::gray());
    questionCaption_->setText("问题内容");
    questionText_ = makeLabel(14, ui::Color::black());
    questionText_->setNumberOfLines(0);
    questionText_->setUserInteractionEnabled(true);
    auto press = std::make_shared<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureState::Began)
            copyContent();
    });
    press->setMinimumPressDuration(0.6);
    questionText_->addGestureRecognizer(press);
    for (const auto& label : {reasonCaption_, reasonText_, questionCaption_, questionText_})
        shortProScrollView_->addSubview(label);
    contentView_->addSubview(shortProScrollView_);

    attachMainView_ = std::make_shared<ui::View>();
    attachMainView_->setBackgroundColor(ui::Color::white());
    using Self = TDQuestionDetailViewController;
    auto tab = [this](const char* title, void (Self::*action)()) {
        auto button = std::make_shared<ui::Button>();
        button->setTitle(title);
        button->setTitleColor(ui::Color::darkGray());
        button->setTitleColor(kGreen, ui::ControlState::Selected);
        button->setTitleEdgeInsets({0, 6, 0, 0});
        button->addAction(ui::ControlEvent::TouchUpInside,
                          ui::whileAlive(this, [action](Self& self, ui::Control&) { (self.*action)(); }));
        attachMainView_->addSubview(button);
        return button;
    };
    cameraTab_ = tab(chatscreen::queDetailTabCaption(Tab::kCamera), &Self::showCameraViewAction);
    voiceTab_ = tab(chatscreen::queDetailTabCaption(Tab::kVoice), &Self::showVoiceViewAction);
    scanTab_ = tab(chatscreen::queDetailTabCaption(Tab::kScan), &Self::showScanViewAction);
    attachSubFileView_ = std::make_shared<ui::View>();
    detailCellView_ = std::make_shared<QueDetailCellView2>(context_.downloadBase, context_.firstFrame);
    detailCellView_->setCellViewTopVC(this);
    detailCellView_->setHidden(true);
    detailVoiceCellView_ = std::make_shared<QueDetailVoiceCellView>(context_.voices, context_.center);
    detailVoiceCellView_->setHidden(true);
    attachSubFileView_->addSubview(detailCellView_);
    attachSubFileView_->addSubview(detailVoiceCellView_);
    attachMainView_->addSubview(attachSubFileView_);
    contentView_->addSubview(attachMainView_);

    changeStatusBtn_ = makeActionButton("结案");
    changeStatusBtn_->addAction(ui::ControlEvent::TouchUpInside,
                                ui::whileAlive(this, [](Self& self, ui::Control&) { self.changeStatusBtnAction(); }));
    againStatusBtn_ = makeActionButton("重开");
    againStatusBtn_->addAction(ui::ControlEvent::TouchUpInside,
                               ui::whileAlive(this, [](Self& self, ui::Control&) { self.againStatusBtnAction(); }));
    againStatusBtn_->setHidden(true);
    contentView_->addSubview(changeStatusBtn_);
    contentView_->addSubview(againStatusBtn_);

    chatButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 44, 30});
    chatButton_->setTitle("聊天");
    chatButton_->setTitleColor(ui::Color::white());
    chatButton_->addAction(ui::ControlEvent::TouchUpInside,
                           ui::whileAlive(this, [](Self& self, ui::Control&) { self.pushToIMInfoVC(); }));
    badgeLabel_ = makeLabel(10, ui::Color::white());
    badgeLabel_->setBackgroundColor(ui::Color::red());
    badgeLabel_->setTextAlignment(ui::TextAlignment::Center);
    badgeLabel_->setCornerRadius(8);
    badgeLabel_->setClipsToBounds(true);
    badgeLabel_->setFrame({32, -4, 16, 16});
    badgeLabel_->setHidden(true);
    chatButton_->addSubview(badgeLabel_);

    loadingView_ = std::make_shared<ui::View>();
    loadingView_->setBackgroundColor(ui::Color::white(0.95));
    loadingActivityView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    loadingLabel_ = makeLabel(14, ui::Color::gray());
    loadingLabel_->setText("加载失败，请稍后再试");
    loadingLabel_->setTextAlignment(ui::TextAlignment::Center);
    loadingView_->addSubview(loadingActivityView_);
    loadingView_->addSubview(loadingLabel_);
    view()->addSubview(loadingView_);
}

void TDQuestionDetailViewController::viewDidLayoutSubviews() { updateAllSubViewFrame(); }

void TDQuestionDetailViewController::updateAllSubViewFrame() {
    if (!contentView_)
        return;
    const double w = view()->bounds().width();
    const double h = view()->bounds().height();
    contentView_->setFrame({0, 0, w, h});
    loadingView_->setFrame({0, 0, w, h});
    loadingActivityView_->setFrame({w / 2 - 10, h / 2 - 30, 20, 20});
    loadingLabel_->setFrame({0, h / 2 - 10, w, 20});
    headStatusView_->setFrame({0, 0, w, kHeadHeight});
    statusImageView_->setFrame({15, (kHeadHeight - 24) / 2, 24, 24});
    statusLabel_->setFrame({15 + 24 + 5, 0, w / 2 - 44, kHeadHeight});
    statusNameLabel_->setFrame({w / 2, 0, w / 2 - 15, kHeadHeight});
    const double buttonsTop = h - 15 - kButtonHeight;
    const double attachHeight = kTabsHeight + QueDetailCellView2::kHeight;
    const double attachTop = buttonsTop - 10 - attachHeight;
    attachMainView_->setFrame({0, attachTop, w, attachHeight});
    const double third = w / 3;
    cameraTab_->setFrame({0, 0, third, kTabsHeight});
    voiceTab_->setFrame({third, 0, third, kTabsHeight});
    scanTab_->setFrame({2 * third, 0, third, kTabsHeight});
    attachSubFileView_->setFrame({0, kTabsHeight, w, QueDetailCellView2::kHeight});
    detailCellView_->setFrame({0, 0, w, QueDetailCellView2::kHeight});
    detailVoiceCellView_->setFrame({0, 0, w, QueDetailVoiceCellView::kHeight});
    shortProScrollView_->setFrame({0, kHeadHeight + 8, w, attachTop - kHeadHeight - 16});
    layoutContentText();
    layoutButtons();
}

void TDQuestionDetailViewController::layoutContentText() {
    const double w = view()->bounds().width();
    const double textWidth = w - 30;
    double y = 0;
    const bool hasReason = !reasonText_->text().empty();
    reasonCaption_->setHidden(!hasReason);
    reasonText_->setHidden(!hasReason);
    if (hasReason) {
        reasonCaption_->setFrame({15, y + 4, textWidth, kCaptionHeight});
        const double height = reasonText_->sizeThatFits({textWidth, 10000}).height;
        reasonText_->setFrame({15, y + 4 + kCaptionHeight, textWidth, height});
        y += 8 + kCaptionHeight + height;
    }
    questionCaption_->setFrame({15, y + 4, textWidth, kCaptionHeight});
    const double height = questionText_->sizeThatFits({textWidth, 10000}).height;
    questionText_->setFrame({15, y + 4 + kCaptionHeight, textWidth, std::max(height, 20.0)});
    y += 8 + kCaptionHeight + std::max(height, 20.0);
    shortProScrollView_->setContentSize({w, y});
}

void TDQuestionDetailViewController::layoutButtons() {
    const double w = view()->bounds().width();
    const double y = view()->bounds().height() - 15 - kButtonHeight;
    if (!againStatusBtn_->isHidden()) {
        const double width = (w - 36 - 10) / 2;
        changeStatusBtn_->setFrame({18, y, width, kButtonHeight});
        againStatusBtn_->setFrame({18 + width + 10, y, width, kButtonHeight});
    } else {
        changeStatusBtn_->setFrame({18, y, w - 36, kButtonHeight});
    }
}

void TDQuestionDetailViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    refreshList_.clear();
    context_.center->removeObserver(this, "ListNewMessage");
    context_.center->addObserver(this, "ListNewMessage",
                                 ui::whileAlive(this, [](TDQuestionDetailViewController& self,
                                                         const foundation::Notification& n) {
                                     for (const auto& object : app::listNewMessageObjects(n))
                                         self.ListNewMessage(object);
                                 }));
    reloadMsgInfoAndUnLook();
    updateAllSubViewFrame();
}

void TDQuestionDetailViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    reloadQuestionDetailData();
}

void TDQuestionDetailViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    context_.center->removeObserver(this, "ListNewMessage");
}

// --- Loading ---

bool TDQuestionDetailViewController::acceptReply(const Json& reply, const foundation::Status& error) {
    if (!error.isOk() || !reply.is_object() || foundation::jsonMemberText(reply, "status") != "0")
        return false;
    resResultInfo_ = app().stringValueFormDic(reply);
    return true;
}

void TDQuestionDetailViewController::loadQuestionDetailInfo() {
    contentView_->setHidden(true);
    loadingView_->setHidden(false);
    loadingLabel_->setHidden(true);
    loadingActivityView_->startAnimating();
    requestDetail(true);
}

void TDQuestionDetailViewController::reloadQuestionDetailData() {
    contentView_->setHidden(false);
    loadingView_->setHidden(true);
    requestDetail(false);
}

void TDQuestionDetailViewController::requestDetail(bool first) {
    ++detailRequestsInFlight_;
    context_.server->questionDetail(
        jsonMemberTextOr(queStatusInfo_, "question_id"),
        ui::whileAlive(this, [first](TDQuestionDetailViewController& self, const Json& reply,
                                     const foundation::Status& error) {
            --self.detailRequestsInFlight_;
            self.loadingActivityView_->stopAnimating();
            if (self.acceptReply(reply, error))
                self.reloadAllControlsContent();
            else if (first)  // a failed reload changes nothing on screen
                self.loadingLabel_->setHidden(false);
        }));
}

std::string TDQuestionDetailViewController::questionMember(const std::string& key) const {
    return jsonMemberTextOr(foundation::jsonMember(resResultInfo_, "question"), key);
}

void TDQuestionDetailViewController::reloadAllControlsContent() {
    loadingView_->setHidden(true);
    contentView_->setHidden(false);
    showTab(chatscreen::firstQueDetailTab(resResultInfo_));

    const std::string currentNo = questionMember("current_no");
    status_ = questionMember("status");
    queStatusInfo_["question_status"] = status_;
    queStatusInfo_["question_hasRcpj"] = questionMember("hasRcpj");
    queStatusInfo_["applyclose_expert"] = questionMember("applyclose_expert");
    queStatusInfo_["handler_phone"] = questionMember("current_phone_no");
    statusLabel_->setText(questionStatusDisplayText(status_, currentNo));
    statusNameLabel_->setText("办理人：" + (currentNo.empty() ? std::string("无") : currentNo));
    statusImageView_->setImage(askPicture(questionStatusPicture(status_, currentNo)));

    reasonText_->setText(questionMember("reason"));
    questionText_->setText(questionMember("question_desc"));

    const DetailButtons buttons =
        detailButtonsFor(status_, jsonMemberTextOr(queStatusInfo_, "question_hasRcpj"));
    againStatusBtn_->setHidden(!buttons.reopenShown);
    againStatusBtn_->setEnabled(buttons.reopenShown);
    changeStatusBtn_->setEnabled(buttons.closeEnabled);
    // Once a closed question may be rated again, the button says so for good.
    if (buttons.rateAgain)
        changeStatusBtn_->setTitle("评价");
    updateAllSubViewFrame();
}

void TDQuestionDetailViewController::copyContent() {
    ui::Pasteboard::general().setString(questionText_->text());
    if (auto prompts = app().userPrompts())
        prompts->showHint("问题内容已复制");
}

// --- Tabs ---

void TDQuestionDetailViewController::showTab(Tab tab) {
    tab_ = tab;
    cameraTab_->setSelected(tab == Tab::kCamera);
    voiceTab_->setSelected(tab == Tab::kVoice);
    scanTab_->setSelected(tab == Tab::kScan);
    cameraTab_->setImage(askPicture(chatscreen::queDetailTabPicture(Tab::kCamera, tab == Tab::kCamera)));
    voiceTab_->setImage(askPicture(chatscreen::queDetailTabPicture(Tab::kVoice, tab == Tab::kVoice)));
    scanTab_->setImage(askPicture(chatscreen::queDetailTabPicture(Tab::kScan, tab == Tab::kScan)));
    if (tab == Tab::kVoice) {
        detailVoiceCellView_->initWithVoiceList(foundation::jsonMemberArray(resResultInfo_, "voices"));
        detailVoiceCellView_->setHidden(false);
        detailCellView_->setHidden(true);
        return;
    }
    detailVoiceCellView_->removeDetailVoiceSubViews();
    if (tab == Tab::kCamera)
        detailCellView_->updateQueDetailViewByType("camera",
                                                   foundation::jsonMemberArray(resResultInfo_, "camera"));
    else
        detailCellView_->updateQueDetailViewByType(
            "scan", foundation::jsonMemberArray(resResultInfo_, "scanCodes"));
    detailCellView_->setHidden(false);
    detailVoiceCellView_->setHidden(true);
}

void TDQuestionDetailViewController::showCameraViewAction() { showTab(Tab::kCamera); }
void TDQuestionDetailViewController::showVoiceViewAction() { showTab(Tab::kVoice); }
void TDQuestionDetailViewController::showScanViewAction() { showTab(Tab::kScan); }

// --- The actions ---

void TDQuestionDetailViewController::alert(const std::string& message) {
    if (auto prompts = app().userPrompts())
        prompts->showAlert({"温馨提示", message, std::nullopt, {"确定"}, 0}, nullptr);
}

void TDQuestionDetailViewController::waitingStart(const std::string& text) {
    if (auto prompts = app().userPrompts())
        prompts->appWaitingStart(text);
}

void TDQuestionDetailViewController::waitingEnd() {
    if (auto prompts = app().userPrompts())
        prompts->appWaitingEnd();
}

void TDQuestionDetailViewController::changeStatusBtnAction() {
    if (questionMember("status") == "0") {
        alert("您的问题尚未分配给服务台，如果需要撤消提问，请在聊天界面下面的工具栏中（“+”号按钮），"
              "选择“撤单”操作。");
        return;
    }
    queryEndCaseRateList(questionMember("question_id"));
}

void TDQuestionDetailViewController::againStatusBtnAction() {
    auto sheet = std::make_shared<ui::ActionSheet>("您确认重开吗？");
    sheet->addButtonWithTitle("确定");
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle("取消"));
    tdActionSheet_ = std::make_shared<KRAlbumActionSheet>();
    tdActionSheet_->setActionSheet(sheet);
    tdActionSheet_->setHandleSelectEvent(ui::whileAlive(this, [](TDQuestionDetailViewController& self, int index) {
        if (index != 0)
            return;
        const Json params = {{"question_id", jsonMemberTextOr(self.queStatusInfo_, "question_id")},
                             {"question_operation", std::string(kOperationReopen)},
                             {"question_owner_id", self.app().getUserMobile()}};
        self.waitingStart("正在处理中...");
        // The reopen's outcome is told even when the screen was left: it
        // speaks through the app's prompts only.
        MySingleton* services = &self.app();
        // The question's conversation and the lists read the state from the
        // store, whether or not the screen is still there; the room's notice
        // may come before or after this reply. A notice that came first has
        // moved the stored state on from the one the reopen was asked in,
        // and the reply sets nothing back.
        const std::string questionId = jsonMemberTextOr(self.queStatusInfo_, "question_id");
        const std::string room = jsonMemberTextOr(self.queStatusInfo_, "group_id");
        auto storeOf = self.context_.store;
        std::optional<std::string> askedStored;
        if (auto db = storeOf ? storeOf() : nullptr; db && !room.empty())
            askedStored = db->TDGetQuestionsHandleStatusByJID(room, questionId);
        auto reopened =
            [storeOf, questionId, room, askedStored,
             weak = std::weak_ptr<ui::ViewController>(self.shared_from_this())](const Json& reply) {
                const auto status = foundation::jsonMemberText(reply, "question_status");
                const std::string state = status && !status->empty() ? *status : std::string("0");
                if (auto db = storeOf ? storeOf() : nullptr;
                    db && !room.empty() &&
                    db->TDGetQuestionsHandleStatusByJID(room, questionId) == askedStored)
                    db->TDUpdateHandleStatusForQuestions(questionId, state, room);
                auto screen = std::static_pointer_cast<TDQuestionDetailViewController>(weak.lock());
                if (screen && screen->navigationController())
                    screen->reloadQuestionDetailData();
            };
        self.context_.server->handleQuestion(params, [services, reopened](const Json& reply, const foundation::Status& error) {
            auto prompts = services->userPrompts();
            if (!prompts)
                return;
            prompts->appWaitingEnd();
            auto alert = [&](const std::string& message) {
                prompts->showAlert({"温馨提示", message, std::nullopt, {"确定"}, 0}, nullptr);
            };
            if (!error.isOk()) {
                alert("问题重开失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。");
                return;
            }
            const auto status = foundation::jsonMemberText(reply, "status");
            if (!status) {
                alert("问题重开失败，服务器异常。请稍后再试，或联系系统管理人员。");
                return;
            }
            if (*status == "0") {
                prompts->showHint("重开成功");
                reopened(reply);
                return;
            }
            const auto desc = foundation::jsonMemberString(reply, "desc");
            alert(desc && !desc->empty() ? *desc
                                         : "问题重开失败，服务器或网络异常。请稍后再试，或联系系统管理人员。");
        });
    }));
    tdActionSheet_->showInView(view());
}

void TDQuestionDetailViewController::removeUnSatisfiedView(bool animated) {
    auto panel = std::move(unSatisfiedView_);
    if (!panel)
        return;
    if (!animated) {
        panel->removeFromSuperview();
        return;
    }
    const double w = view()->bounds().width();
    const double h = view()->bounds().height();
    ui::Animator::animate(
        0.3, 0, ui::Animator::Curve::EaseOut, [panel, w, h] { panel->setFrame({0, h, w, h}); },
        [panel](bool) { panel->removeFromSuperview(); });
}

void TDQuestionDetailViewController::backAction() {
    if (unSatisfiedView_) {
        removeUnSatisfiedView(true);
        return;
    }
    detailVoiceCellView_->removeDetailVoiceSubViews();
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

void TDQuestionDetailViewController::pushToIMInfoVC() {
    auto opening = questionChatOpening(app(), queStatusInfo_);
    if (!opening)
        return;
    removeUnSatisfiedView(false);
    resetSelfMsgUnLook();
    IMListHost* host = imListHost();
    auto chat = host ? host->makeChatScreen(*opening) : nullptr;
    if (auto* nav = navigationController(); chat && nav)
        nav->pushViewController(chat, true);
}

// --- Unread count and the room's notices ---

void TDQuestionDetailViewController::reloadMsgInfoAndUnLook() {
    const std::string room = jsonMemberTextOr(queStatusInfo_, "group_id");
    auto db = store();
    std::int64_t unread = 0;
    if (!room.empty() && db)
        unread = chatparts::integerValue(
            db->GetOneQueListInfoByModeAndJID(std::string("room"), room).mLook);
    badgeLabel_->setText(unread > 99 ? "99+" : std::to_string(unread));
    badgeLabel_->setHidden(unread <= 0);
}

void TDQuestionDetailViewController::resetSelfMsgUnLook() {
    const std::string room = jsonMemberTextOr(queStatusInfo_, "group_id");
    auto db = store();
    if (!room.empty() && db)
        markRoomRead(app(), *db, room, jsonMemberTextOr(queStatusInfo_, "mode", "room"));
    reloadMsgInfoAndUnLook();
}

void TDQuestionDetailViewController::ListNewMessage(const Json& object) {
    const auto mode = foundation::jsonText(foundation::jsonElement(object, 0));
    const auto room = foundation::jsonText(foundation::jsonElement(object, 1));
    if (!mode || !room) {
        reloadMsgInfoAndUnLook();
        return;
    }
    if (*room != jsonMemberTextOr(queStatusInfo_, "group_id"))
        return;
    refreshList_.push_back(*mode);
    foundation::DispatchQueue::main()->asyncAfter(
        std::chrono::milliseconds(static_cast<int>(kRefreshDelaySeconds * 1000)),
        ui::whileAlive(this, [](TDQuestionDetailViewController& self) {
            if (!self.refreshList_.empty())
                self.refreshWhenQuestionStatusChanged();
        }));
}

void TDQuestionDetailViewController::refreshWhenQuestionStatusChanged() {
    const auto modes = std::move(refreshList_);
    refreshList_.clear();
    const std::string room = jsonMemberTextOr(queStatusInfo_, "group_id");
    auto db = store();
    for (const std::string& mode : modes) {
        if (db && isQuestionStatusChanged(*db, room, mode)) {
            reloadQuestionDetailData();
            break;
        }
    }
    reloadMsgInfoAndUnLook();
}

}  // namespace questions
