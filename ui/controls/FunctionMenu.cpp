#include "ui/controls/FunctionMenu.h"

#include <cmath>

#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/Screen.h"
#include "ui/controls/ViewLayout.h"

namespace {

constexpr ui::Color kLineGrey = ui::Color::rgb255(223, 223, 223);

struct Target {
    const char* key;
    const char* title;
    const char* image;
};

constexpr Target kTargets[] = {
    {Fun_WeiXin_HY, "微信好友", "FM_wechat_icon.png"},
    {Fun_WeiXin_PYQ, "微信朋友圈", "FM_wechat_icon.png"},
    {Fun_QQ_KJ, "QQ空间", "FM_Default_icon"},
    {Fun_Tencent_WB, "腾讯微博", "FM_tencent_icon.png"},
    {Fun_Sina_WB, "新浪微博", "FM_sina_icon.png"},
    {Fun_Kerul_HY, "我的好友", "FM_kerul_hy_icon.png"},
    {Fun_Kerul_PYQ, "人脉圈", "FM_kerul_rmq_icon.png"},
    {Fun_SMS, "短信", "FM_sms_icon.png"},
    {Fun_Email, "邮箱", "FM_email_icon.png"},
    {Fun_Report, "举报", "FM_report_icon.png"},
};

ui::Size screenSize() {
    return ui::Screen::main().applicationFrame().size;
}

std::string lookup(const std::map<std::string, std::string>& table, const std::string& key) {
    auto it = table.find(key);
    return it == table.end() ? std::string() : it->second;
}

}  // namespace

FunctionMenu::FunctionMenu() {
    const auto [w, h] = screenSize();
    setBackgroundColor(ui::Color::clear());
    setFrame({0, h, w, h});
    setHidden(true);
    // A sheet over the whole screen, its dimmed top closing it.
    ui::setOverlaysAnything(*this);

    bgView_ = std::make_shared<ui::View>(ui::Rect{0, 0, w, h});
    bgView_->setBackgroundColor(ui::Color::clear());
    bgView_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) { tapbg(g); }));
    addSubview(bgView_);

    mainView_ = std::make_shared<ui::View>();
    mainView_->setBackgroundColor(ui::Color::white());
    auto tap = std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer& g) { handleTapAppEvent(g); });
    tap->setNumberOfTouchesRequired(1);
    tap->setNumberOfTapsRequired(1);
    tap->setDelegate(this);
    mainView_->addGestureRecognizer(tap);
    addSubview(mainView_);

    for (const auto& target : kTargets) {
        titleDic_[target.key] = foundation::localizedString(target.title);
        iconDic_[target.key] = target.image;
    }
}

void FunctionMenu::createMainView() {
    layout::removeSubviews(*mainView_);
    if (functionItemsArray_.empty()) {
        functionItemsArray_ = {Fun_Kerul_HY,   Fun_Kerul_PYQ,  Fun_WeiXin_HY,
                               Fun_WeiXin_PYQ, Fun_Tencent_WB, Fun_Sina_WB};
    }
    const auto [w, h] = screenSize();
    const auto rows = static_cast<std::int64_t>((functionItemsArray_.size() + 3) / 4);
    const double gridHeight = static_cast<double>(rows) * kRowHeight;
    mainViewFrameH_ = static_cast<std::int64_t>(gridHeight + kCancelHeight);
    mainView_->setFrame({0, h, w, gridHeight + kCancelHeight});

    auto cancel = std::make_shared<ui::Button>(ui::Rect{(w - 200) / 2, gridHeight + 1, 200, 44},
                                               ui::ButtonType::Custom);
    cancel->setTitle(foundation::localizedString("取  消"));
    cancel->setTitleColor(ui::Color::blue());
    cancel->addAction(ui::ControlEvent::TouchUpInside,
                      [this](ui::Control& sender) { onClickCancel(sender); });
    mainView_->addSubview(cancel);

    const double columnWidth = std::floor(w / 4);
    for (std::size_t i = 0; i < functionItemsArray_.size(); ++i) {
        addItem(i, columnWidth);
    }
}

void FunctionMenu::addItem(std::size_t index, double k) {
    const std::string& key = functionItemsArray_[index];
    const double column = static_cast<double>(index % 4);
    const double row = static_cast<double>(index / 4);

    auto item = std::make_shared<ui::View>(ui::Rect{column * k, row * kRowHeight, k, kRowHeight});
    item->setBackgroundColor(ui::Color::clear());
    item->setTag(kItemTagBase + static_cast<int>(index));

    auto icon = std::make_shared<ui::ImageView>(ui::Rect{(k - 30) / 2, 15, 30, 30});
    icon->setImage(media::ImageResources::shared().imageNamed(lookup(iconDic_, key)));
    item->addSubview(icon);

    auto title = std::make_shared<ui::Label>(ui::Rect{0, 50, k, 35});
    title->setFont(ui::Font::system(13));
    title->setBackgroundColor(ui::Color::clear());
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setNumberOfLines(0);
    title->setText(lookup(titleDic_, key));
    item->addSubview(title);

    if (index % 4 != 3) {
        auto vertical = std::make_shared<ui::View>(ui::Rect{k, 0, 1, kRowHeight});
        vertical->setBackgroundColor(kLineGrey);
        item->addSubview(vertical);
    }
    auto horizontal = std::make_shared<ui::View>(ui::Rect{0, kRowHeight, k, 1});
    horizontal->setBackgroundColor(kLineGrey);
    item->addSubview(horizontal);

    mainView_->addSubview(item);
}

void FunctionMenu::animateOpen() {
    createMainView();
    const auto [w, h] = screenSize();
    if (!isOpen_) {
        setHidden(false);
        setFrame({0, 0, w, h});
    }
    const double half = static_cast<double>(mainViewFrameH_ / 2);
    auto weak = ui::alive(this);
    ui::Animator::animate(
        animationDuration_, 0, ui::Animator::Curve::EaseOut,
        [this, w = w, h = h, half] {
            if (isOpen_) {
                mainView_->setCenter({w / 2, h + half});
                bgView_->setBackgroundColor(ui::Color::clear());
                bgView_->setAlpha(1);
                isOpen_ = false;
            } else {
                mainView_->setCenter({w / 2, h - half - kBottomMargin});
                bgView_->setBackgroundColor(ui::Color::black());
                bgView_->setAlpha(0.6);
                isOpen_ = true;
            }
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self || self->isOpen_) {
                return;
            }
            const auto [w, h] = screenSize();
            self->setHidden(true);
            self->setFrame({0, h, w, h});
        });
}

void FunctionMenu::reset() {
    const auto [w, h] = screenSize();
    isOpen_ = false;
    setHidden(true);
    setFrame({0, h, w, h});
    mainView_->setCenter({w / 2, h + static_cast<double>(mainViewFrameH_ / 2)});
    bgView_->setBackgroundColor(ui::Color::clear());
    bgView_->setAlpha(1);
}

void FunctionMenu::onClickCancel(ui::Control& /*sender*/) {
    animateOpen();
}

void FunctionMenu::tapbg(ui::GestureRecognizer& /*recognizer*/) {
    animateOpen();
}

void FunctionMenu::handleTapAppEvent(ui::GestureRecognizer& recognizer) {
    ui::View* touched = mainView_->hitTest(recognizer.locationInView(mainView_.get()));
    if (!touched || touched->tag() < kItemTagBase) {
        return;
    }
    const auto index = static_cast<std::size_t>(touched->tag() - kItemTagBase);
    animateOpen();
    // The owner may have shortened the list since the grid was built.
    if (index < functionItemsArray_.size() && delegate_) {
        delegate_->menuItemSelected(functionItemsArray_[index]);
    }
}

bool FunctionMenu::shouldReceiveTouch(ui::GestureRecognizer& /*recognizer*/,
                                      const ui::Touch& touch) {
    return dynamic_cast<ui::Button*>(touch.view()) == nullptr;
}
