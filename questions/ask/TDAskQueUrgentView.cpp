/*
 * Builds the urgent panel, asks the server for the urgent information and moves between a working
 * toggle and a countdown. The child views are created before the request goes out, since the reply
 * handler writes to them. A good reply fills timeLeft_, urgentPersons_ and urgentRule_ first, and
 * updateUrgentViewByStatus then picks the state. The timer and the first direct call both go
 * through handleUrgentTime, which uses up timeLeft_ and ends in stopUrgentTimer. The user's own
 * choice lives apart in urgentStatus_, which no reply changes.
 */
#include "questions/ask/TDAskQueUrgentView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "questions/ask/AskSlots.h"
#include "questions/ask/TDUrgentListViewController.h"

namespace questions {

using foundation::Json;
using namespace std::chrono_literals;

namespace {

// A wait longer than this is no wait the server meant; it still counts down.
constexpr double kMaxWaitSeconds = 1e9;

// The fraction is cut off, so 3.9 gives 3. An absent or non-finite number gives nullopt, which
// handleUrgentTime treats like a wait that is over.
std::optional<std::int64_t> secondsOf(const Json& reply) {
    const auto number = foundation::jsonMemberNumber(reply, "time_left");
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    // The clamp comes before the cast, because casting a double beyond the int64 range is
    // undefined behaviour.
    return static_cast<std::int64_t>(std::clamp(*number, -kMaxWaitSeconds, kMaxWaitSeconds));
}

}  // namespace

TDAskQueUrgentView::TDAskQueUrgentView(std::shared_ptr<AskServer> server)
    : server_(server ? std::move(server) : AskServer::jsonRpc()) {}

TDAskQueUrgentView::~TDAskQueUrgentView() {
    if (urgentTimer_)
        urgentTimer_->invalidate();
}

// The panel must already be held by a shared_ptr, since shared_from_this is used below; this work
// cannot move into the constructor.
void TDAskQueUrgentView::initWithBySupView(ui::View& supView, ui::ViewController* topVC) {
    topVC_ = topVC ? topVC->weak_from_this() : std::weak_ptr<ui::ViewController>();
    const double W = supView.bounds().width();
    const double H = supView.bounds().height();
    setFrame({0, 0, W, H});
    setBackgroundColor(ui::Color::white());
    logoImageView_ = std::make_shared<ui::ImageView>(ui::Rect{15, (H - 24) / 2, 24, 24});
    logoImageView_->setImage(askPicture(kAllowedIcon));
    addSubview(logoImageView_);
    tapUrgentBtn_ = std::make_shared<ui::Button>(ui::Rect{10, 0, 150, H});
    tapUrgentBtn_->setTitle(foundation::localizedString("加急"));
    tapUrgentBtn_->titleLabel()->setFont(ui::Font::system(15));
    tapUrgentBtn_->setTitleColor(ui::Color::rgb255(60, 60, 60));
    tapUrgentBtn_->setTitleColor(ui::Color::rgb255(180, 180, 180), ui::ControlState::Disabled);
    tapUrgentBtn_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    // The button starts at x 10, so the title begins at 48, clear of the icon that spans 15 to 39.
    tapUrgentBtn_->setTitleEdgeInsets({0, 38, 0, 0});
    tapUrgentBtn_->addAction(ui::ControlEvent::TouchUpInside,
                             [this](ui::Control&) { tapUrgentBtnAction(); });
    addSubview(tapUrgentBtn_);
    timerView_ = std::make_shared<ui::View>(ui::Rect{W - 150, 0, 140, H});
    timerLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, 140, H});
    timerLabel_->setTextAlignment(ui::TextAlignment::Right);
    timerLabel_->setFont(ui::Font::boldSystem(16));
    timerLabel_->setTextColor(ui::Color::rgb255(230, 70, 60));
    timerView_->addSubview(timerLabel_);
    timerView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer&) { tapTimerViewAction(); }));
    timerView_->setHidden(true);
    addSubview(timerView_);
    // A failed or refused request returns early and the countdown branch does not touch the
    // toggle, so both rely on this line to keep it off.
    tapUrgentBtn_->setEnabled(false);
    supView.addSubview(shared_from_this());
    loadUrgentStatus();
}

void TDAskQueUrgentView::setIcon(const char* name) {
    logoImageView_->setImage(askPicture(name));
}

void TDAskQueUrgentView::loadUrgentStatus() {
    auto weak = ui::alive(this);
    server_->urgentInfo([weak](const Json& reply, const foundation::Status& error) {
        if (auto s = weak.lock())
            s->urgentInfoArrived(reply, error);
    });
}

void TDAskQueUrgentView::urgentInfoArrived(const Json& reply, const foundation::Status& error) {
    // Despite its name, error tests true when the request succeeded, so !error is the failure
    // case.
    if (!error || foundation::jsonMemberText(reply, "status") != "0")
        return;
    timeLeft_ = secondsOf(reply);
    // Starting from an empty array makes a second reply replace the records instead of adding to
    // them.
    urgentPersons_ = Json::array();
    // A record that is no object is no record.
    for (const Json& person : foundation::jsonMemberArray(reply, "urgent_persons"))
        if (person.is_object())
            urgentPersons_.push_back(person);
    urgentRule_ = foundation::jsonMemberString(reply, "urgent_rule").value_or("");
    updateUrgentViewByStatus(foundation::jsonMemberTextOr(reply, "is_urgent", ""));
}

void TDAskQueUrgentView::updateUrgentViewByStatus(const std::string& isUrgent) {
    if (isUrgent == "Y") {
        timerView_->setHidden(true);
        tapUrgentBtn_->setEnabled(true);
        setIcon(kAllowedIcon);
    } else {
        timerView_->setHidden(false);
        setIcon(kChosenIcon);
        startUrgentTimer();
    }
}

void TDAskQueUrgentView::startUrgentTimer() {
    // Two running timers would take two seconds off the wait per second.
    if (urgentTimer_)
        urgentTimer_->invalidate();
    auto weak = ui::alive(this);
    urgentTimer_ = foundation::Timer::scheduled(1s, true, [weak](foundation::Timer&) {
        if (auto s = weak.lock())
            s->handleUrgentTime();
    });
    // Shows the first value at once instead of a second later. It must follow the assignment
    // above: with no wait left it calls stopUrgentTimer, which has to find the new timer to end
    // it.
    handleUrgentTime();
}

void TDAskQueUrgentView::handleUrgentTime() {
    if (!timeLeft_ || *timeLeft_ <= 0) {
        stopUrgentTimer();
        return;
    }
    timerLabel_->setText(clockText(*timeLeft_));
    // The text is set before the second is taken off: a wait of 3 shows 03 now, 02 and 01 on the
    // next two ticks, and the third tick stops.
    timeLeft_ = *timeLeft_ - 1;
}

void TDAskQueUrgentView::stopUrgentTimer() {
    if (urgentTimer_) {
        urgentTimer_->invalidate();
        urgentTimer_.reset();
    }
    timerView_->setHidden(true);
    tapUrgentBtn_->setEnabled(true);
    setIcon(kAllowedIcon);
}

void TDAskQueUrgentView::freeUrgentView() {
    if (urgentTimer_) {
        urgentTimer_->invalidate();
        urgentTimer_.reset();
    }
    removeFromSuperview();
}

void TDAskQueUrgentView::tapUrgentBtnAction() {
    // Before the first tap the optional is empty and compares unequal to "Y", so that tap chooses
    // urgent.
    if (urgentStatus_ == "Y") {
        urgentStatus_ = "N";
        setIcon(kAllowedIcon);
    } else {
        urgentStatus_ = "Y";
        setIcon(kChosenIcon);
    }
}

void TDAskQueUrgentView::tapTimerViewAction() {
    auto top = topVC_.lock();
    auto* nav = top ? top->navigationController() : nullptr;
    if (!nav)
        return;
    auto list = std::make_shared<TDUrgentListViewController>();
    list->setDataSource(urgentPersons_);
    list->setUrgentRule(urgentRule_);
    nav->pushViewController(list, true);
}

std::string TDAskQueUrgentView::clockText(std::int64_t s) {
    char text[48];
    // For 3725 this gives h = 1, m = 125 / 60 = 2 and x = 5, shown as 01:02:05. Hours do not roll
    // over into days, so 360000 gives 100:00:00.
    const long long h = s / 3600, m = (s % 3600) / 60, x = s % 60;
    if (s < 60)
        std::snprintf(text, sizeof text, "%02lld", x);
    else if (s < 3600)
        std::snprintf(text, sizeof text, "%02lld:%02lld", m, x);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", h, m, x);
    return text;
}

}  // namespace questions
