/*
 * Draws the award screen and sends the chosen reward. The controller builds the view from its
 * public fields, so these must be set before the view is first asked for. A tap on an amount marks
 * it, the button passes that amount to the controller, and the controller sends it to the server.
 * A successful reply stores the question id in the user defaults, which blocks a second reward,
 * and then closes the screen. The controller also recolours the shared navigation bar while it is
 * showing and puts the old look back when it leaves.
 */
#include "questions/chat/TDAwardViewController.h"

#include <charconv>
#include <cmath>

#include "app/MySingleton.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Path.h"
#include "questions/chat/QuestionChatServer.h"
#include "questions/chat/TDRewardViewController.h"

namespace questions {

namespace {

const ui::Color kRed = ui::Color::rgb255(200, 96, 77);
const ui::Color kGrey = ui::Color::rgb255(178, 178, 178);
constexpr const char* kRewardedKey = "TDRewardedQuestions";

// The integer value of a text ("15", "15.5"); 0 for what is no number.
long long integerValue(const std::string& text) {
    // from_chars stops at the first character that doesn't fit and leaves the value alone on
    // failure, so this 0 is also the result for an empty text, a leading space or a number too
    // large.
    long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

ui::Image picture(const std::string& name) {
    return media::ImageResources::shared().imageNamed(name);
}

void showAlert(MySingleton& app, const std::string& message) {
    // Without a prompts object the message is dropped.
    if (auto prompts = app.userPrompts())
        prompts->showAlert({"温馨提示", message, std::nullopt, {"确定"}, 0}, nullptr);
}

}  // namespace

// --- RewardedQuestions ---

std::string RewardedQuestions::key() const {
    // The mobile number is part of the key, so each user of the device has a separate list. It is
    // read on every call and so follows a change of user.
    return std::string(kRewardedKey) + "_" + app_.getUserMobile();
}

bool RewardedQuestions::contains(const std::string& questionId) const {
    const auto list = app_.userDefaults().array(key());
    // The type is checked first because get<std::string>() throws on an entry that isn't a string.
    for (const auto& id : list)
        if (id.is_string() && id.get<std::string>() == questionId)
            return true;
    return false;
}

void RewardedQuestions::add(const std::string& questionId) {
    // Keeps the list free of duplicates and of empty ids.
    if (questionId.empty() || contains(questionId))
        return;
    auto list = app_.userDefaults().array(key());
    list.push_back(questionId);
    app_.userDefaults().set(key(), std::move(list));
    app_.userDefaults().synchronize();
}

// --- TDAwardView ---

TDAwardView::TDAwardView(const ui::Rect& frame, const std::string& haveMoney,
                         const std::string& personPhone, const std::vector<std::string>& chooseArray,
                         MySingleton& app)
    : ui::View(frame), app_(app), receivePhone_(personPhone), haveMoney_(haveMoney),
      momeyArray_(chooseArray) {
    // The layout hangs on the width. With w = 300 the avatar is at y 20, the name at 80, the
    // amounts at 200 and the button at 340.
    const double w = frame.width();
    iconImageView_ = std::make_shared<ui::ImageView>(ui::Rect{(w - 60) / 2, (w / 3 - 60) / 2, 60, 60});
    // Half of the 60 point side, which makes the picture a circle.
    iconImageView_->setCornerRadius(30);
    iconImageView_->setClipsToBounds(true);
    iconImageView_->setBackgroundColor(ui::Color::black());
    app_.setImage(iconImageView_, receivePhone_);
    iconImageView_->setUserInteractionEnabled(true);
    iconImageView_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& r) {
            // The handler is assigned after construction, so it may still be empty.
            if (r.state() == ui::GestureState::Ended && handleIconTapEvent)
                handleIconTapEvent();
        }));
    addSubview(iconImageView_);

    nameLabel_ = std::make_shared<ui::Label>(ui::Rect{0, (w / 3 + 60) / 2, w, 60});
    nameLabel_->setFont(ui::Font::system(20));
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    nameLabel_->setText(app_.getNameByMobile(receivePhone_));
    addSubview(nameLabel_);

    createAwardNumLab();

    awqrdBtn_ = std::make_shared<ui::Button>(ui::Rect{(w - 60) / 2, (w / 3 + 60) / 2 + 260, 60, 60});
    awqrdBtn_->setCornerRadius(30);
    awqrdBtn_->setClipsToBounds(true);
    // Only the first amount is compared: a balance of 3 against 5 is short, 15 is not. An empty
    // list doesn't count as short; the button then stays enabled and a press asks for an amount.
    const bool short_ = !momeyArray_.empty() && integerValue(haveMoney_) < integerValue(momeyArray_[0]);
    if (short_) {
        awqrdBtn_->setBackgroundImage(picture("vokt_ds_over"));
        awqrdBtn_->setEnabled(false);
    } else {
        awqrdBtn_->setBackgroundImage(picture("vokt_ds_img_highlight"));
        awqrdBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { clickAwardBtn(); });
    }
    addSubview(awqrdBtn_);
}

void TDAwardView::createAwardNumLab() {
    const double w = bounds().width();
    const long long balance = integerValue(haveMoney_);
    // At most three amounts are shown; further entries are ignored.
    for (std::size_t i = 0; i < momeyArray_.size() && i < 3; ++i) {
        // With w = 300 the labels start at x 20, 110 and 200, each about 77 wide.
        const double x = static_cast<double>(i) * ((w - 60) / 3 + 10) + 20;
        auto label = std::make_shared<ui::Label>(
            ui::Rect{x, (w / 3 + 60) / 2 + 120, (w - 40) / 3 - 10, 60});
        // The tag carries the index, 1000 for the first amount; clickAwardBtn subtracts the base
        // to get it back.
        label->setTag(kAmountTagBase + static_cast<int>(i));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setCornerRadius(5);
        label->setClipsToBounds(true);
        label->setBorderWidth(2);
        const bool covered = balance >= integerValue(momeyArray_[i]);
        const ui::Color colour = covered ? kRed : kGrey;
        ui::TextAttributes amount;
        amount.font = ui::Font::named("Helvetica-Oblique", 25);
        amount.foregroundColor = colour;
        ui::TextAttributes unit;
        unit.font = ui::Font::system(14);
        unit.foregroundColor = colour;
        ui::AttributedString text(momeyArray_[i] + " ", amount);
        text.append("元", unit);
        label->setAttributedText(std::move(text));
        label->setBorderColor(colour);
        label->setBackgroundColor(ui::Color::white());
        if (covered) {
            label->setUserInteractionEnabled(true);
            // The label owns the recognizer, so the handler holds a raw pointer; a shared one
            // would make a cycle and keep the label alive.
            auto tap = std::make_shared<ui::TapGestureRecognizer>(
                [this, raw = label.get()](ui::GestureRecognizer& r) {
                    if (r.state() == ui::GestureState::Ended)
                        tapEvent(*raw);
                });
            label->addGestureRecognizer(tap);
        }
        // Added for uncovered amounts too, because isTappable uses one index for both lists.
        tappable_.push_back(covered);
        amountLabels_.push_back(label);
        addSubview(label);
    }
    // The same condition that disables the award button in the constructor; the two must stay in
    // step.
    if (!momeyArray_.empty() && balance < integerValue(momeyArray_[0])) {
        balanceLine_ = std::make_shared<ui::Label>(ui::Rect{20, (w / 3 + 60) / 2 + 90, w - 40, 20});
        balanceLine_->setText("对不起,您的余额不足,无法进行打赏");
        balanceLine_->setTextColor(kRed);
        balanceLine_->setFont(ui::Font::system(14));
        addSubview(balanceLine_);
    }
}

bool TDAwardView::isTappable(const ui::Label& label) const {
    // Labels are matched by address, so one that isn't an amount label of this view gives false.
    for (std::size_t i = 0; i < amountLabels_.size(); ++i)
        if (amountLabels_[i].get() == &label)
            return tappable_[i];
    return false;
}

void TDAwardView::tapEvent(ui::Label& label) {
    auto paint = [](ui::Label& l, const ui::Color& background, const ui::Color& ink) {
        l.setBackgroundColor(background);
        if (!l.attributedText())
            return;
        auto text = *l.attributedText();
        // The runs are gathered first and changed afterwards, so the text isn't altered while it
        // is being enumerated. Copying each run's attributes keeps the larger font of the amount
        // and the smaller one of the unit.
        std::vector<std::pair<ui::Range, ui::TextAttributes>> runs;
        text.enumerateRuns({0, text.length()}, [&](ui::Range range, const ui::TextAttributes& a) {
            ui::TextAttributes changed = a;
            changed.foregroundColor = ink;
            runs.emplace_back(range, changed);
        });
        for (const auto& [range, attributes] : runs)
            text.setAttributes(range, attributes);
        l.setAttributedText(std::move(text));
    };
    // The earlier choice goes back to red on white. When the same label is tapped again this is
    // skipped and it stays selected.
    if (selectLabel_ && selectLabel_ != &label)
        paint(*selectLabel_, ui::Color::white(), kRed);
    paint(label, kRed, ui::Color::white());
    // A raw pointer is enough, since amountLabels_ keeps the label alive.
    selectLabel_ = &label;
}

void TDAwardView::clickAwardBtn() {
    if (!selectLabel_) {
        showAlert(app_, "请选择打赏金额");
        return;
    }
    // Tag 1001 gives index 1. A tag below the base would wrap to a huge number and fail the range
    // check below.
    const auto index = static_cast<std::size_t>(selectLabel_->tag() - kAmountTagBase);
    if (handleAwardBtnEvent && index < momeyArray_.size()) {
        // The call goes through a copy, so the running function survives even if the handler
        // replaces or clears the member.
        auto handler = handleAwardBtnEvent;
        handler(momeyArray_[index]);
    }
}

void TDAwardView::draw(ui::GraphicsContext& context, const ui::Rect& rect) {
    ui::View::draw(context, rect);
    // The red arch: a quadratic curve from the top corners dipping to w / 3.
    const double w = bounds().width();
    const ui::Point start{0, 0};
    const ui::Point control{w / 2, w / 3};
    const ui::Point end{w, 0};
    // The path takes cubic curves, and a quadratic one becomes cubic when each control point lies
    // two thirds of the way from an end to the quadratic control. With w = 300 the control is
    // (150, 100), giving (100, 66.7) and (200, 66.7). The curve itself goes down to half the
    // control's depth, y 50, which is the avatar's centre.
    auto third = [](ui::Point from, ui::Point to) {
        return ui::Point{from.x + 2.0 / 3 * (to.x - from.x), from.y + 2.0 / 3 * (to.y - from.y)};
    };
    ui::Path arch;
    arch.moveTo(start);
    arch.curveTo(third(start, control), third(end, control), end);
    arch.close();
    context.fillPath(arch, kRed);
}

// --- TDAwardViewController ---

struct TDAwardViewController::BarLook {
    // The optionals keep "none set" apart from a value, so a bar without a tint or picture gets
    // none back.
    std::optional<ui::Color> tint;
    std::optional<ui::Image> background;
    std::optional<ui::Image> shadow;
    ui::TextAttributes title;
    bool translucent = true;
};

TDAwardViewController::TDAwardViewController(MySingleton& app, std::shared_ptr<QuestionChatServer> server)
    : app_(app), server_(std::move(server)) {
    setHidesBottomBarWhenPushed(true);
    // The content starts below the bar, so the red arch at the view's top edge meets the red bar.
    setExtendsUnderTopBar(false);
}

TDAwardView* TDAwardViewController::awardView() {
    // Built once, on first use. Changes to haveMoney, receiverPhone or chooseMoneyArray after that
    // don't reach the view.
    if (!awardView_) {
        awardView_ = std::make_shared<TDAwardView>(view()->bounds(), haveMoney, receiverPhone,
                                                   chooseMoneyArray, app_);
        awardView_->setBackgroundColor(ui::Color::white());
        // The controller owns the view and the view owns these handlers, so a strong pointer back
        // to the controller would be a cycle.
        const auto alive = ui::alive(this);
        awardView_->handleAwardBtnEvent = alive.bind([](TDAwardViewController& self, const std::string& money) {
            self.awardExpertWithMoney(money);
});
        // The expert's avatar opens the reward picture of that expert.
        awardView_->handleIconTapEvent = alive.bind([](TDAwardViewController& self) {
            auto* nav = self.navigationController();
            if (!nav)
                return;
            auto reward = std::make_shared<TDRewardViewController>(self.app_);
            reward->expertPhone = self.receiverPhone;
            nav->pushViewController(reward, true);
        });
    }
    return awardView_.get();
}

void TDAwardViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::white());
    // Called for its effect: awardView_ is null until this has run.
    awardView();
    view()->addSubview(awardView_);
}

void TDAwardViewController::viewWillAppear(bool) {
    setUpRewardBar(*this, app_, receiverPhone,
                   ui::whileAlive(this, [](TDAwardViewController& self) { self.gobackAction(); }));
    auto* nav = navigationController();
    if (!nav)
        return;
    auto* bar = nav->navigationBar();
    // Saved only when nothing is held, so a second appearance without a disappearance between
    // doesn't take the red bar for the earlier look.
    if (!previousBar_) {
        previousBar_ = std::make_shared<BarLook>(BarLook{bar->barTintColor(), bar->backgroundImage(),
                                                         bar->shadowImage(), bar->titleTextAttributes(),
                                                         bar->isTranslucent()});
    }
    ui::TextAttributes title;
    title.font = ui::Font::named("Helvetica-Bold", 18);
    title.foregroundColor = ui::Color::white();
    bar->setTitleTextAttributes(title);
    bar->setTranslucent(false);
    // A flat red bar: the tint over no picture of the app's, and no hairline.
    bar->setBarTintColor(kRed);
    bar->setBackgroundImage(std::nullopt);
    bar->setShadowImage(ui::Image{});
}

void TDAwardViewController::viewWillDisappear(bool) {
    // The screens below keep their own bar.
    auto* nav = navigationController();
    // Nothing was saved if the screen appeared without a navigation controller.
    if (!nav || !previousBar_)
        return;
    auto* bar = nav->navigationBar();
    bar->setBarTintColor(previousBar_->tint);
    bar->setBackgroundImage(previousBar_->background);
    bar->setShadowImage(previousBar_->shadow);
    bar->setTitleTextAttributes(previousBar_->title);
    bar->setTranslucent(previousBar_->translucent);
    // Emptied so that the next appearance, such as the return from the reward picture, saves the
    // bar afresh.
    previousBar_.reset();
}

void TDAwardViewController::awardExpertWithMoney(const std::string& money) {
    RewardedQuestions rewarded(app_);
    // One reward per question: a second tap while it is on its way, or a
    // question already rewarded, sends nothing.
    if (sending_ || rewarded.contains(awardQuestionId))
        return;
    // Set before the request, so a reply that arrives during the call can clear it without being
    // overwritten.
    sending_ = true;
    auto prompts = app_.userPrompts();
    if (prompts)
        prompts->appWaitingStart("打赏中...");
    const foundation::Json award = {{"operator", app_.getUserMobile()},
                                    {"receiver", receiverPhone},
                                    {"money", money},
                                    {"question_id", awardQuestionId}};
    // The app and the question id are captured apart from the screen, because a paid reward must
    // be recorded even if the screen has gone. The app object must outlive the request.
    server_->rewardOfRedPacket(award, [app = &app_, questionId = awardQuestionId, screen = ui::alive(this)](
                                          const foundation::Json& reply, const foundation::Status& error) {
        auto self = screen.lock();
        // Cleared on failure too, so the user can try again.
        if (self)
            self->sending_ = false;
        auto prompts = app->userPrompts();
        // Ended whether or not the screen still exists; otherwise the waiting display would stay
        // up.
        if (prompts)
            prompts->appWaitingEnd();
        // Both must hold: the request itself went through and the server reports STATUS "0".
        if (error.isOk() && foundation::jsonMemberText(reply, "STATUS") == "0") {
            // Paid: never offered again, whether or not the screen is still up.
            RewardedQuestions(*app).add(questionId);
            if (self)
                self->gobackAction();
            // The hint holds only the prompts object, so it still shows after the screen has
            // closed.
            foundation::DispatchQueue::main()->asyncAfter(std::chrono::milliseconds(200), [prompts] {
                if (prompts)
                    prompts->showHint("打赏成功");
            });
            return;
        }
        // Failed requests and refused rewards both end here; a missing or empty DESC gives the
        // general text.
        const auto desc = foundation::jsonMemberString(reply, "DESC");
        showAlert(*app, desc && !desc->empty() ? *desc : "打赏失败,请重试");
    });
}

void TDAwardViewController::gobackAction() {
    auto* nav = navigationController();
    // A late reply may find another screen on top, such as the reward picture; the check keeps
    // that one from being popped instead.
    if (nav && nav->topViewController() == this)
        nav->popViewController(true);
}

}  // namespace questions
