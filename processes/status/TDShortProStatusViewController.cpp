#include "processes/status/TDShortProStatusViewController.h"

#include <algorithm>

#include "app/ListNewMessage.h"
#include "app/MySingleton.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "processes/ProcessServer.h"
#include "processes/ShortProRecord.h"
#include "processes/actions/TDShortProIMProcess.h"
#include "processes/found/FoundEntries.h"
#include "questions/detail/TDQuestionDetailViewController.h"
#include "store/messages/IMDBAction.h"
#include "platform/ui/ActionSheet.h"
#include "ui/controls/KRAlbumActionSheet.h"
#include "ui/controls/NavigationBarStyle.h"

namespace processes {

using foundation::Json;
using foundation::localizedString;
using ui::Color;
using ui::Rect;

namespace {

const Color kGreen = Color::rgb255(52, 200, 148);
const Color kDisabledTitle = Color::rgb255(205, 205, 205);

ui::Image picture(const std::string& name) {
    return media::ImageResources::shared().imageNamed(name);
}

std::shared_ptr<ui::Label> makeLabel(double size, Color colour) {
    auto l = std::make_shared<ui::Label>();
    l->setFont(ui::Font::system(size));
    l->setTextColor(colour);
    return l;
}

double screenWidth(const ui::View& view) {
    return view.bounds().width() > 0 ? view.bounds().width() : 320;
}

}  // namespace

ShortProStateLook shortProStateLook(const std::string& s, const std::string& handler) {
    ShortProStateLook look;
    struct Head {
        const char* code;
        const char* icon;
        const char* text;
    };
    static constexpr Head kHeads[] = {{"0", "TDShortProDetailStatus1.png", "待处理"},
                                      {"1", "TDShortProDetailStatus1.png", "处理中"},
                                      {"2", "TDShortProDetailStatus2.png", "申请办结"},
                                      {"3", "TDShortProDetailStatus3.png", "已结案"},
                                      {"4", "TDShortProDetailStatus3.png", "已撤单"}};
    for (const Head& h : kHeads) {
        if (s == h.code) {
            look.textShown = true;
            look.icon = h.icon;
            look.text = h.text;
        }
    }
    if (s == "5") {
        look.textShown = true;
        look.icon = handler.empty() ? "TDShortProDetailStatus2.png" : "TDShortProDetailStatus3.png";
        look.text = handler.empty() ? "退单待撤单" : "处理中";
    }
    if (s == "0")
        look = {look.textShown, look.icon, look.text, true, 1, true, "待处理"};
    else if (s == "1" || s == "2" || s == "5")
        look = {look.textShown, look.icon, look.text, true, 2, true, "结案"};
    else if (s == "3")
        look = {look.textShown, look.icon, look.text, true, 3, false, "已结案"};
    else if (s == "4")
        look = {look.textShown, look.icon, look.text, true, 4, false, "已撤单"};
    return look;
}

// ----- TDShortProContentView -----

const char* TDShortProContentView::titleOf(const std::string& type, bool& red) const {
    if (type == "5") {
        red = false;
        return "处理意见";
    }
    return questions::TDQuestionContentView::titleOf(type, red);
}

// ----- TDShortProDetailRightView -----

TDShortProDetailRightView::TDShortProDetailRightView() : ui::View(Rect{0, 0, 50, 44}) {
    titleLabel_ = makeLabel(15, Color::white());
    addSubview(titleLabel_);
    setTitle(localizedString("群聊"), 15);
    rightBtn_ = std::make_shared<ui::Button>(Rect{0, 0, 50, 44});
    rightBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { tapRightBtnAction(); });
    addSubview(rightBtn_);
    badgeView_ = std::make_shared<ui::View>();
    badgeImageView_ = std::make_shared<ui::ImageView>();
    badgeLabel_ = makeLabel(10, Color::white());
    badgeLabel_->setTextAlignment(ui::TextAlignment::Center);
    badgeView_->addSubview(badgeImageView_);
    badgeView_->addSubview(badgeLabel_);
    badgeView_->setHidden(true);
    addSubview(badgeView_);
}

void TDShortProDetailRightView::setTitle(const std::string& title, double fontSize) {
    titleLabel_->setText(title);
    titleLabel_->setFont(ui::Font::system(fontSize));
    // The badge keeps the top of the bar's height; the title fills the rest.
    titleLabel_->setFrame({0, kTitleTop, bounds().width(), bounds().height() - kTitleTop});
}

void TDShortProDetailRightView::setBadegeNum(std::int64_t count) {
    const CountBadge badge = countBadge(count);
    badgeView_->setHidden(badge.hidden);
    if (badge.hidden) {
        badgeLabel_->setText("0");
        return;
    }
    static constexpr Rect kFrames[] = {{28, 0, 18, 18}, {23, 0, 23, 18}, {20, 0, 26, 15}};
    const Rect frame = kFrames[badge.sizeClass];
    badgeView_->setFrame(frame);
    const Rect inner{0, 0, frame.width(), frame.height()};
    badgeImageView_->setFrame(inner);
    badgeLabel_->setFrame(inner);
    const ui::Image art = picture(badge.picture);
    badgeImageView_->setImage(art);
    badgeView_->setBackgroundColor(art.isNull() ? Color::rgb255(245, 59, 48) : Color::clear());
    badgeView_->setCornerRadius(art.isNull() ? frame.height() / 2 : 0);
    badgeLabel_->setText(badge.text);
}

void TDShortProDetailRightView::setBadegeNum(std::int64_t count, const std::string& actionType) {
    const std::string shown = badgeView_->isHidden() ? "0" : badgeLabel_->text();
    std::int64_t n = shown == "99+" ? 99 : std::atoll(shown.c_str());
    if (actionType == "add")
        n += count;
    else if (actionType == "reduce")
        n -= count;
    setBadegeNum(n);
}

void TDShortProDetailRightView::tapRightBtnAction() {
    if (handleTapRightBtnEvent)
        handleTapRightBtnEvent();
}

// ----- TDShortProDetailView -----

TDShortProDetailView::TDShortProDetailView(std::shared_ptr<ProcessServer> server)
    : server_(std::move(server)) {
    setBackgroundColor(Color::clear());
    loadingView_ = std::make_shared<ui::View>();
    loadingView_->setBackgroundColor(Color::white());
    loadingActivityView_ = std::make_shared<ui::ActivityIndicatorView>();
    loadingLabel_ = makeLabel(15, Color::gray());
    loadingLabel_->setText(localizedString("加载失败，点击重试"));
    loadingLabel_->setTextAlignment(ui::TextAlignment::Center);
    loadingView_->addSubview(loadingActivityView_);
    loadingView_->addSubview(loadingLabel_);
    const auto alive = lifetime_.of(this);
    loadingView_->setUserInteractionEnabled(true);
    loadingView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        alive.bind([](TDShortProDetailView& self, ui::GestureRecognizer&) {
            self.getShortProInfoById(self.shortProId_);
        })));
    contentView_ = std::make_shared<ui::View>();
    contentView_->setBackgroundColor(Color::white());
    textView_ = std::make_shared<ui::TextView>();
    textView_->setEditable(false);
    textView_->setFont(ui::Font::system(16));
    contentView_->addSubview(textView_);
    gesView_ = std::make_shared<ui::View>();
    gesView_->setBackgroundColor(Color(0, 0, 0, 0.3));
    gesView_->setUserInteractionEnabled(true);
    gesView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(alive.bind(
        [](TDShortProDetailView& self, ui::GestureRecognizer&) { self.tapGesViewAction(); })));
    addSubview(contentView_);
    addSubview(loadingView_);
    addSubview(gesView_);
}

void TDShortProDetailView::initWithShortProDetailViewById(const std::string& id, ui::View& host) {
    shortProId_ = id;
    const double W = host.bounds().width();
    const double H = host.bounds().height();
    setFrame({0, -H, W, H});
    loadingView_->setFrame({0, 0, W, H / 2});
    contentView_->setFrame({0, 0, W, H / 2});
    loadingActivityView_->setCenter({W / 2, H / 4 - 12});
    loadingLabel_->setFrame({0, H / 4, W, 24});
    textView_->setFrame({15, 10, W - 30, H / 2 - 10});
    gesView_->setFrame({0, H / 2, W, H / 2});
    getShortProInfoById(id);
    host.addSubview(shared_from_this());
}

void TDShortProDetailView::getShortProInfoById(const std::string& id) {
    if (!proDetailStr_.empty()) {
        textView_->setText(proDetailStr_);
        loadingView_->setHidden(true);
        contentView_->setHidden(false);
        return;
    }
    loadingView_->setHidden(false);
    loadingActivityView_->startAnimating();
    loadingLabel_->setHidden(true);
    contentView_->setHidden(true);
    auto weak = ui::alive(this);
    server_->processConfig(id, [weak](const Json& reply, const foundation::Status& error) {
        auto s = weak.lock();
        if (!s)
            return;
        s->loadingActivityView_->stopAnimating();
        if (error.isOk() && foundation::jsonMemberText(reply, "status").value_or("") == "0") {
            s->loadingView_->setHidden(true);
            s->contentView_->setHidden(false);
            s->textView_->setText(foundation::jsonMemberTextOr(reply, "sp_desc", ""));
            return;
        }
        s->loadingLabel_->setHidden(false);
    });
}

void TDShortProDetailView::showOrHiddenShortProDetailView() {
    const Rect f = frame();
    const bool open = isOpen();
    setFrame({0, open ? 0 : -f.height(), f.width(), f.height()});
    const double target = open ? -f.height() : 0;
    auto weak = ui::alive(this);
    ui::Animator::animate(open ? 1.0 : 0.5, [weak, target, f] {
        if (auto s = weak.lock())
            s->setFrame({0, target, f.width(), f.height()});
    });
}

void TDShortProDetailView::tapGesViewAction() {
    if (isOpen())
        showOrHiddenShortProDetailView();
    if (handleHiddenViewEvent)
        handleHiddenViewEvent();
}

// ----- The screen -----

TDShortProStatusViewController::TDShortProStatusViewController(StatusContext context, Json proInfo)
    : context_(std::move(context)), proInfo_(proInfo.is_object() ? std::move(proInfo) : Json::object()) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
    if (!context_.app)
        context_.app = &MySingleton::instance();
    if (!context_.center)
        context_.center = &foundation::NotificationCenter::defaultCenter();
    if (!context_.server)
        context_.server = ProcessServer::jsonRpc();
    if (!context_.rows)
        context_.rows = questions::makeAppQueDetailRows(*context_.app);
}

TDShortProStatusViewController::~TDShortProStatusViewController() {
    context_.center->removeObserver(this);
}

std::shared_ptr<IMDBAction> TDShortProStatusViewController::store() const {
    auto s = context_.store ? context_.store() : nullptr;
    return s ? s : IMDBAction::instance();
}

TDShortProIMProcess& TDShortProStatusViewController::process() {
    if (!process_) {
        auto weak = ui::alive(this);
        process_ = std::make_shared<TDShortProIMProcess>(
            *context_.app, context_.server,
            [weak]() -> ui::View* {
                auto s = weak.lock();
                return s ? s->view() : nullptr;
            },
            context_.placeholderHandler);
        process_->handleMethodResult = [weak](int kind, const Json&) {
            auto s = weak.lock();
            if (!s || kind == TDShortProIMProcess::kUrged)
                return;
            s->resetSelfMsgUnLook();
            s->reloadShortProDetailInfo();
        };
    }
    return *process_;
}

void TDShortProStatusViewController::loadView() {
    auto root = std::make_shared<ui::View>(Rect{0, 0, 320, 504});
    root->setBackgroundColor(Color::rgb255(242, 242, 242));

    loadingView_ = std::make_shared<ui::View>();
    loadingActivityView_ = std::make_shared<ui::ActivityIndicatorView>();
    loadingLabel_ = makeLabel(15, Color::gray());
    loadingLabel_->setText(localizedString("加载失败，请稍后再试"));
    loadingLabel_->setTextAlignment(ui::TextAlignment::Center);
    loadingView_->addSubview(loadingActivityView_);
    loadingView_->addSubview(loadingLabel_);
    root->addSubview(loadingView_);

    contentView_ = std::make_shared<ui::View>();
    headStatusView_ = std::make_shared<ui::View>();
    headStatusView_->setBackgroundColor(Color::white());
    statusImageView_ = std::make_shared<ui::ImageView>();
    statusLabel_ = makeLabel(17, Color::rgb255(51, 51, 51));
    statusNameLabel_ = makeLabel(14, Color::gray());
    statusNameLabel_->setTextAlignment(ui::TextAlignment::Right);
    for (auto v : std::initializer_list<std::shared_ptr<ui::View>>{statusImageView_, statusLabel_, statusNameLabel_})
        headStatusView_->addSubview(v);
    contentView_->addSubview(headStatusView_);

    shortProScrollView_ = std::make_shared<ui::ScrollView>();
    shortProScrollView_->setBackgroundColor(Color::white());
    contentView_->addSubview(shortProScrollView_);

    attachMainView_ = std::make_shared<ui::View>();
    attachMainView_->setBackgroundColor(Color::white());
    static const char* const kTabs[] = {"图片/视频", "语音", "扫码", "期望时间"};
    auto weak = ui::alive(this);
    for (int i = 0; i < 4; ++i) {
        tabButtons_[i] = std::make_shared<ui::Button>();
        tabButtons_[i]->setTitle(localizedString(kTabs[i]));
        tabButtons_[i]->titleLabel()->setFont(ui::Font::system(12));
        tabButtons_[i]->setTitleColor(Color::gray());
        tabButtons_[i]->setTitleColor(kGreen, ui::ControlState::Selected);
        tabButtons_[i]->setTitleEdgeInsets({0, 4, 0, 0});
        tabButtons_[i]->addAction(ui::ControlEvent::TouchUpInside, [weak, i](ui::Control&) {
            if (auto s = weak.lock())
                s->showTab(static_cast<Tab>(i));
        });
        attachMainView_->addSubview(tabButtons_[i]);
    }
    attachSubFileView_ = std::make_shared<ui::View>();
    // The question detail's own rows: thumbnails that open the browser,
    // videos and clips that play, codes that open their popup.
    detailCellView_ = context_.rows.attachmentRow();
    detailCellView_->setCellViewTopVC(this);  // the screen owns the row
    detailCellView_->setHidden(true);
    detailVoiceCellView_ = context_.rows.voiceRow();
    detailVoiceCellView_->setHidden(true);
    attachSubFileView_->addSubview(detailCellView_);
    attachSubFileView_->addSubview(detailVoiceCellView_);
    timeLineLabel_ = makeLabel(15, Color::white());
    timeLineLabel_->setTextAlignment(ui::TextAlignment::Center);
    timeLineLabel_->setBackgroundColor(kGreen);
    timeLineLabel_->setHidden(true);
    attachSubFileView_->addSubview(timeLineLabel_);
    attachMainView_->addSubview(attachSubFileView_);
    contentView_->addSubview(attachMainView_);

    changeStatusBtn_ = std::make_shared<ui::Button>();
    changeStatusBtn_->titleLabel()->setFont(ui::Font::system(17));
    changeStatusBtn_->setCornerRadius(5);
    changeStatusBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto s = weak.lock())
            s->changeStatusBtnAction();
    });
    contentView_->addSubview(changeStatusBtn_);
    root->addSubview(contentView_);
    setView(root);
}

void TDShortProStatusViewController::viewDidLoad() {
    hasLoadedOne_ = true;
    auto weak = ui::alive(this);
    auto self = [weak] { return weak.lock(); };
    navstyle::setLeftBarButtonItem(
        navigationItem(), "RPW_back.png", "RPW_back_press.png",
        [self] {
            if (auto s = self())
                s->backAction();
        },
        20, 20);
    detailRightView_ = std::make_shared<TDShortProDetailRightView>();
    detailRightView_->handleTapRightBtnEvent = [self] {
        if (auto s = self())
            s->pushToIMInfoVC();
    };
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(detailRightView_));
    layoutViews();
    if (auto cached = context_.app->getShortProDetailBySid(field(proInfo_, "sid"))) {
        loadingView_->setHidden(true);
        contentView_->setHidden(false);
        resResultInfo_ = *cached;
        reloadAllControlsContent();
        reloadShortProDetailInfo();
    } else {
        loadShortProDetailInfo();
    }
}

void TDShortProStatusViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    context_.center->removeObserver(this);
    auto weak = ui::alive(this);
    context_.center->addObserver(this, kListNewMessage, [weak](const foundation::Notification& n) {
        auto s = weak.lock();
        if (!s)
            return;
        for (const auto& object : app::listNewMessageObjects(n)) {
            const auto jid = foundation::jsonText(foundation::jsonElement(object, 1));
            if (!jid) {
                s->reloadMsgInfoAndUnLook();
                return;
            }
            const std::string room = field(s->proInfo_, "im_group_id");
            if (room.empty() || *jid != room)
                continue;
            auto db = s->store();
            const auto top = db ? db->getTopMessageJID(room, "room") : std::nullopt;
            if (top && top->mStyle.value_or("") == kShortProNoticeStyle)
                s->reloadShortProDetailInfo();
            else
                s->reloadMsgInfoAndUnLook();
            return;
        }
    });
    if (!barTitleView_) {
        barTitleView_ = std::make_shared<BarTitleView>(shared_from_this());
        barTitleView_->setDelegate(this);
        barTitleView_->setIsTapEnabled(true);
    }
    barTitleView_->setTitleString(shortProTitle(proInfo_), false);
    barTitleView_->addToNavigationController();
    layoutViews();
    if (!hasLoadedOne_)
        reloadShortProDetailInfo();
    hasLoadedOne_ = false;
    reloadMsgInfoAndUnLook();
}

void TDShortProStatusViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    layoutViews();
}

void TDShortProStatusViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    context_.center->removeObserver(this);
    if (barTitleView_)
        barTitleView_->removeFromNavigationController();
}

void TDShortProStatusViewController::layoutViews() {
    const Rect b = view()->bounds();
    const double W = b.width();
    const double H = b.height();
    loadingView_->setFrame(b);
    loadingActivityView_->setCenter({W / 2, H / 2 - 20});
    loadingLabel_->setFrame({0, H / 2, W, 24});
    contentView_->setFrame(b);
    headStatusView_->setFrame({0, 0, W, 50});
    statusImageView_->setFrame({15, 13, 24, 24});
    statusLabel_->setFrame({44, 0, 120, 50});
    statusNameLabel_->setFrame({W - 15 - 150, 0, 150, 50});
    changeStatusBtn_->setFrame({18, H - 15 - 44, W - 36, 44});
    const double attachHeight = 150;
    const double attachTop = changeStatusBtn_->frame().y() - 10 - attachHeight;
    attachMainView_->setFrame({0, attachTop, W, attachHeight});
    for (int i = 0; i < 4; ++i)
        tabButtons_[i]->setFrame({i * W / 4, 0, W / 4, 36});
    attachSubFileView_->setFrame({0, 36, W, attachHeight - 36});
    detailCellView_->setFrame({0, 0, W, attachHeight - 36});
    detailVoiceCellView_->setFrame({0, 0, W, attachHeight - 36});
    timeLineLabel_->setFrame({15, 30, W - 30, 40});
    shortProScrollView_->setFrame({0, 60, W, std::max(0.0, attachTop - 70)});
}

void TDShortProStatusViewController::loadShortProDetailInfo() {
    contentView_->setHidden(true);
    loadingView_->setHidden(false);
    loadingLabel_->setHidden(true);
    loadingActivityView_->startAnimating();
    auto weak = ui::alive(this);
    const std::string sid = field(proInfo_, "sid");
    context_.server->processDetail(sid, [weak, sid](const Json& reply, const foundation::Status& error) {
        auto s = weak.lock();
        if (!s)
            return;
        s->loadingActivityView_->stopAnimating();
        if (!error.isOk() || !reply.is_object() || foundation::jsonMemberText(reply, "status") != "0") {
            s->loadingLabel_->setHidden(false);
            return;
        }
        s->resResultInfo_ = reply;
        s->context_.app->synShortProDetailBySid(sid, reply);
        s->reloadAllControlsContent();
    });
}

void TDShortProStatusViewController::reloadShortProDetailInfo() {
    if (contentView_->isHidden())
        return;
    auto weak = ui::alive(this);
    const std::string sid = field(proInfo_, "sid");
    context_.server->processDetail(sid, [weak, sid](const Json& reply, const foundation::Status& error) {
        auto s = weak.lock();
        if (!s || !error.isOk() || !reply.is_object() || foundation::jsonMemberText(reply, "status") != "0")
            return;
        s->resResultInfo_ = reply;
        s->context_.app->synShortProDetailBySid(sid, reply);
        s->reloadAllControlsContent();
    });
}

void TDShortProStatusViewController::reloadAllControlsContent() {
    loadingView_->setHidden(true);
    contentView_->setHidden(false);
    const Json& d = resResultInfo_;
    const std::string s = field(d, "sp_status");
    const std::string handler = field(d, "current_handler_id");
    const ShortProStateLook look = shortProStateLook(s, handler);
    statusLabel_->setHidden(!look.textShown);
    if (look.textShown) {
        statusImageView_->setImage(picture(look.icon));
        statusLabel_->setText(localizedString(look.text));
    }
    proInfo_["sp_status"] = s;
    if (foundation::jsonMemberText(d, "current_handler_id"))
        proInfo_["current_handler_id"] = handler;
    else
        proInfo_.erase("current_handler_id");
    const std::string handlerName = field(d, "current_handler_name");
    statusNameLabel_->setText("办理人: " + (handlerName.empty() ? localizedString("无") : handlerName));

    if (blocksView_)
        blocksView_->removeFromSuperview();
    blocksView_ = std::make_shared<ui::View>();
    shortProScrollView_->addSubview(blocksView_);
    const double W = screenWidth(*view());
    double y = 0;
    auto addBlock = [&](const char* type, const std::string& text) {
        auto block = std::make_shared<TDShortProContentView>(W);
        block->initWithType(type, text);
        const double h = block->getHeightByContent(text);
        block->setFrame({0, y, W, h});
        blocksView_->addSubview(block);
        y += h;
    };
    if ((s == "2" || s == "3") && !field(d, "done_content").empty())
        addBlock("1", field(d, "done_content"));
    addBlock("3", field(d, "sp_content"));
    blocksView_->setFrame({0, 0, W, y});
    shortProScrollView_->setContentSize({W, y});

    if (!foundation::jsonMemberArray(d, "camera_list").empty())
        showTab(kCameraTab);
    else if (!foundation::jsonMemberArray(d, "voice_list").empty())
        showTab(kVoiceTab);
    else if (!foundation::jsonMemberArray(d, "scancode_list").empty())
        showTab(kScanTab);
    else
        showTab(kCameraTab);

    // The button is the submitter's: the process's own handler sees none.
    const bool handledByMe = !handler.empty() && handler == context_.app->getUserMobile();
    changeStatusBtn_->setHidden(!look.buttonShown || handledByMe);
    if (look.buttonShown) {
        changeStatusBtn_->setTag(look.buttonTag);
        changeStatusBtn_->setEnabled(look.buttonEnabled);
        changeStatusBtn_->setTitle(localizedString(look.buttonTitle));
        changeStatusBtn_->setTitleColor(look.buttonEnabled ? Color::white() : kDisabledTitle);
        // The toolkit stretches no picture by its caps: the rounded button
        // is drawn in the pictures' colours instead.
        changeStatusBtn_->setBackgroundColor(look.buttonEnabled ? kGreen : Color::rgb255(235, 235, 235));
    }

    timeLineLabel_->setText("");
    if (const auto day = foundation::jsonMemberText(d, "need_done_date")) {
        if (auto date = foundation::parseDate(*day, "yyyy-MM-dd"))
            timeLineLabel_->setText("我希望能在" + foundation::formatDate(*date, "yyyy年MM月dd日") + "前完成");
    }
    reloadMsgInfoAndUnLook();
}

void TDShortProStatusViewController::showTab(Tab tab) {
    tab_ = tab;
    static const char* const kPictures[4][2] = {
        {"TDAskDetailImageLogoDefault.png", "TDAskDetailImageLogoSelect.png"},
        {"TDAskDetailVoiceLogoDefault.png", "TDAskDetailVoiceLogoSelect.png"},
        {"TDAskDetailScanLogoDefault.png", "TDAskDetailScanLogoSelect.png"},
        {"timelineDetailSelect0", "timelineDetailSelect1"}};
    for (int i = 0; i < 4; ++i) {
        tabButtons_[i]->setSelected(i == tab);
        tabButtons_[i]->setImage(picture(kPictures[i][i == tab ? 1 : 0]));
    }
    timeLineLabel_->setHidden(tab != kTimeLineTab);
    detailCellView_->setHidden(tab != kCameraTab && tab != kScanTab);
    detailVoiceCellView_->setHidden(tab != kVoiceTab);
    if (tab == kVoiceTab) {
        detailVoiceCellView_->initWithVoiceList(foundation::jsonMemberArray(resResultInfo_, "voice_list"));
        return;
    }
    // A clip playing stops when its tab is left.
    detailVoiceCellView_->removeDetailVoiceSubViews();
    if (tab == kCameraTab)
        detailCellView_->updateQueDetailViewByType("camera", foundation::jsonMemberArray(resResultInfo_, "camera_list"));
    else if (tab == kScanTab)
        detailCellView_->updateQueDetailViewByType("scan", foundation::jsonMemberArray(resResultInfo_, "scancode_list"));
}

void TDShortProStatusViewController::changeStatusBtnAction() {
    const int tag = changeStatusBtn_->tag();
    if (tag == 1) {
        // The button shows the waiting state; what the submitter can do
        // while it waits is to withdraw it, offered as what it is.
        offerWithdrawal();
    } else if (tag == 2) {
        endShortProAction();
    }
}

void TDShortProStatusViewController::offerWithdrawal() {
    auto sheet = std::make_shared<ui::ActionSheet>(localizedString("流程正在等待处理"));
    sheet->setDestructiveButtonIndex(sheet->addButtonWithTitle(localizedString("撤单")));
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(localizedString("取消")));
    withdrawalSheet_ = std::make_shared<KRAlbumActionSheet>();
    withdrawalSheet_->setActionSheet(sheet);
    auto weak = ui::alive(this);
    std::weak_ptr<KRAlbumActionSheet> own = withdrawalSheet_;
    withdrawalSheet_->setHandleSelectEvent([weak, own](int index) {
        auto s = weak.lock();
        if (!s)
            return;
        // This block belongs to the sheet: keep it alive while the block
        // runs, and let go only of this sheet. A sheet dismissed late must
        // not take away the one offered after it.
        auto keep = own.lock();
        if (keep && s->withdrawalSheet_ == keep)
            s->withdrawalSheet_.reset();
        if (index != 0)
            return;
        // Chosen in the sheet: sent at once, without a reason.
        s->process().proInfo = s->proInfo_;
        s->process().RetreatShortProByContent("");
    });
    withdrawalSheet_->showInView(view());
}

std::shared_ptr<ui::ActionSheet> TDShortProStatusViewController::withdrawalSheet() const {
    return withdrawalSheet_ ? withdrawalSheet_->actionSheet() : nullptr;
}

TDShortProIMProcess* TDShortProStatusViewController::shortProIMProcess() {
    process().proInfo = proInfo_;
    return &process();
}

void TDShortProStatusViewController::endShortProAction() {
    process().proInfo = proInfo_;
    process().endShortProAction();
}

void TDShortProStatusViewController::reloadMsgInfoAndUnLook() {
    if (!detailRightView_)
        return;
    const std::string room = field(proInfo_, "im_group_id");
    auto db = store();
    std::int64_t look = 0;
    if (db && !room.empty())
        look = std::atoll(db->GetOneQueListInfoByModeAndJID(std::string("room"), room)
                              .mLook.value_or("0")
                              .c_str());
    detailRightView_->setBadegeNum(look);
}

void TDShortProStatusViewController::resetSelfMsgUnLook() {
    const std::string room = field(proInfo_, "im_group_id");
    auto db = store();
    if (room.empty() || !db)
        return;
    const MessageInfo row = db->GetOneQueListInfoByModeAndJID(std::string("room"), room);
    const std::int64_t n = std::atoll(row.mLook.value_or("0").c_str());
    if (n <= 0)
        return;
    if (context_.reduceBadge)
        context_.reduceBadge(n, room);
    if (context_.reportRead)
        context_.reportRead(room, row.mMode.value_or("room"));
    db->updateMEssageListForPhoneIdLook(row.mMode.value_or("room"), room, std::string("0"));
}

void TDShortProStatusViewController::pushToIMInfoVC() {
    if (!context_.makeChat || !navigationController())
        return;
    IMChatOpening chat;
    chat.imViewType = IMChatOpening::kShortProcess;
    chat.imMode = "room";
    chat.imJID = field(proInfo_, "im_group_id");
    chat.myAvatar = context_.app->getYouAvatar();
    chat.imComeFrom = "IM";
    chat.listQueInfo = proInfo_;
    chat.queState = field(proInfo_, "sp_status");
    chat.firstExp = field(proInfo_, "current_handler_id");
    chat.otherName = shortProTitle(proInfo_);
    resetSelfMsgUnLook();
    if (auto screen = context_.makeChat(chat))
        navigationController()->pushViewController(std::move(screen), true);
}

void TDShortProStatusViewController::barbtnAction() {
    if (!shortProDetailView_) {
        shortProDetailView_ = std::make_shared<TDShortProDetailView>(context_.server);
        if (const auto desc = foundation::jsonMemberText(resResultInfo_, "sp_desc"))
            shortProDetailView_->setProDetailStr(*desc);
        shortProDetailView_->initWithShortProDetailViewById(field(proInfo_, "sp_code"), *view());
        std::weak_ptr<BarTitleView> title = barTitleView_;
        shortProDetailView_->handleHiddenViewEvent = [title] {
            if (auto t = title.lock())
                t->rotationAction();
        };
    }
    shortProDetailView_->showOrHiddenShortProDetailView();
    if (barTitleView_)
        barTitleView_->rotationAction();
}

void TDShortProStatusViewController::backAction() {
    detailVoiceCellView_->removeDetailVoiceSubViews();
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

}  // namespace processes
