#include "ui/controls/demo/ControlsGallery.h"

#include <chrono>
#include <iostream>

#include "platform/foundation/Timer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "ui/controls/AppDelegateHooks.h"
#include "ui/controls/BarTitleView.h"
#include "ui/controls/DropdownMenu.h"
#include "ui/controls/FunctionMenu.h"
#include "ui/controls/HorizontalMenu.h"
#include "ui/controls/KRAlbumActionSheet.h"
#include "ui/controls/KRAlbumAlertView.h"
#include "ui/controls/KRAlbumFootView.h"
#include "ui/controls/LSPaoMaView.h"
#include "ui/controls/ScrollDisplayController.h"
#include "ui/controls/TDSegmentView.h"
#include "ui/controls/TDSliderBtnView.h"
#include "ui/controls/TDYearAndMonth.h"
#include "ui/controls/UICheckbox.h"

namespace {

constexpr ui::Color kAccent = ui::Color::rgb255(48, 196, 144);

void say(const std::string& what) {
    std::cout << "demo: " << what << std::endl;
}

class Gallery final : public ui::ViewController,
                      public BarTitleViewDelegate,
                      public DropdownMenuDelegate,
                      public FunctionMenuDelegate,
                      public HorizontalMenuDelegate,
                      public HorizontalMenuDataSource,
                      public ScrollDisplayControllerDelegate {
  public:
    void viewDidLoad() override {
        ui::View& root = *view();
        root.setBackgroundColor(ui::Color::rgb255(240, 240, 244));
        setExtendsUnderTopBar(false);

        auto list = std::make_shared<ui::ScrollView>(root.bounds());
        list->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                  ui::Autoresizing::FlexibleHeight);
        root.addSubview(list);
        double y = 0;
        addSegment(*list, y);
        addMarquee(*list, y);
        addCarousel(*list, y);
        addButtons(*list, y);
        addCheckboxAndSlider(*list, y);
        addFooter(*list, y);
        list->setContentSize({root.bounds().width(), y + 20});

        dropdown_ = std::make_shared<DropdownMenu>();
        dropdown_->setMenuItems({"全部消息", "单聊", "群聊", "群发"});
        dropdown_->loadMenu();
        dropdown_->setDelegate(this);
        root.addSubview(dropdown_);

        share_ = std::make_shared<FunctionMenu>();
        share_->setDelegate(this);
        root.addSubview(share_);

        circle_ = std::make_shared<HorizontalMenu>();
        circle_->setDelegate(this);
        circle_->setDataSource(this);
        circle_->createMainView();
        root.addSubview(circle_);
    }

    void viewWillAppear(bool) override {
        if (!title_) {
            title_ = std::make_shared<BarTitleView>(
                std::static_pointer_cast<ui::ViewController>(shared_from_this()));
            title_->setIsTapEnabled(true);
            title_->setDelegate(this);
            title_->setTitleString("控件 (连接中...)", true);
        }
        title_->addToNavigationController();
        title_->setNewRotationAction(dropdown_->isFullyOpen());
    }

    void viewWillDisappear(bool) override {
        title_->removeFromNavigationController();
        dropdown_->resetDropDown();
        share_->reset();
        circle_->reSet();
    }

    // --- Callbacks of the controls ---
    void barbtnAction() override { dropdown_->animateDropDown(); }
    void dropdownAnimated(bool) override { title_->rotationAction(); }
    void menuItemSelected(const ui::IndexPath& path) override {
        title_->setTitleString(dropdown_->menuItems()[static_cast<std::size_t>(path.row)], false);
        dropdown_->animateDropDown();
    }
    void menuItemSelected(const std::string& key) override { say("share to " + key); }
    void HorizontalMenuItemSelected(const std::string& type) override {
        say("circle action " + type);
        circle_->animateOpen();
    }
    void HorizontalMenuAnimated(bool wasOpen) override {
        say(wasOpen ? "circle bar closing" : "circle bar opening");
    }
    bool HorizontalMenuIsEnabledMenuItem(HorizontalMenu&, const std::string& type) override {
        return type != ItemType_Space;
    }
    void scrollDisplayViewControllerDidSelectedIndex(ScrollDisplayController&, int i) override {
        say("picture " + std::to_string(i) + " tapped");
    }

  private:
    static std::shared_ptr<ui::Label> caption(ui::View& list, double& y, const char* text) {
        auto label = std::make_shared<ui::Label>(ui::Rect{12, y + 8, 296, 20});
        label->setText(text);
        label->setFont(ui::Font::system(13));
        label->setTextColor(ui::Color::rgb255(120, 120, 120));
        list.addSubview(label);
        y += 30;
        return label;
    }

    void addSegment(ui::View& list, double& y) {
        caption(list, y, "TDSegmentView");
        auto strip = std::make_shared<ui::View>(ui::Rect{0, y, 320, 41});
        list.addSubview(strip);
        segment_ = TDSegmentView::loadFromLayout();
        segment_->initSegmentViewBySuperView(*strip);
        segment_->setSegmentIndex([this](std::int32_t index) {
            segment_->setColorFromIndex(index);
            say("segment " + std::to_string(index));
        });
        y += 41;
    }

    void addMarquee(ui::View& list, double& y) {
        caption(list, y, "LSPaoMaView");
        auto back = std::make_shared<ui::View>(ui::Rect{0, y, 320, 30});
        back->setBackgroundColor(ui::Color::rgb255(40, 40, 40));
        list.addSubview(back);
        back->addSubview(LSPaoMaView::initWithFrame(
            {10, 0, 300, 30},
            "通知：系统将于今晚二十二点进行维护，届时消息可能延迟送达，敬请谅解。"));
        y += 30;
    }

    void addCarousel(ui::View& list, double& y) {
        caption(list, y, "ScrollDisplayController");
        carousel_ = ScrollDisplayController::initWithImgNames(
            {"carousel_page1", "carousel_page2", "error"});
        carousel_->setDelegate(std::static_pointer_cast<ScrollDisplayControllerDelegate>(
            std::dynamic_pointer_cast<Gallery>(shared_from_this())));
        addChildViewController(carousel_);
        carousel_->view()->setAutoresizingMask(ui::Autoresizing::None);
        carousel_->view()->setFrame({0, y, 320, 150});
        carousel_->view()->setBackgroundColor(ui::Color::rgb255(50, 50, 60));
        list.addSubview(carousel_->viewShared());
        carousel_->didMoveToParentViewController(this);
        y += 150;
    }

    std::shared_ptr<ui::Button> button(ui::View& list, double x, double y, const char* title,
                                       std::function<void()> action) {
        auto b = std::make_shared<ui::Button>(ui::Rect{x, y, 140, 36});
        b->setTitle(title);
        b->setTitleColor(ui::Color::white());
        b->setBackgroundColor(kAccent);
        b->setCornerRadius(6);
        b->addAction(ui::ControlEvent::TouchUpInside,
                     [action = std::move(action)](ui::Control&) { action(); });
        list.addSubview(b);
        return b;
    }

    void addButtons(ui::View& list, double& y) {
        caption(list, y, "FunctionMenu / HorizontalMenu / TDYearAndMonth / KRAlbum*");
        button(list, 12, y, "分享面板", [this] { share_->animateOpen(); });
        button(list, 168, y, "圈子操作", [this] { circle_->animateOpen(); });
        y += 46;
        button(list, 12, y, "选择年月", [this] { showYearAndMonth(); });
        button(list, 168, y, "提示框", [this] { showAlert(); });
        y += 46;
        button(list, 12, y, "操作表", [this] { showSheet(); });
        y += 46;
    }

    void addCheckboxAndSlider(ui::View& list, double& y) {
        caption(list, y, "UICheckbox / TDSliderBtnView");
        auto box = std::make_shared<UICheckbox>(ui::Rect{12, y, 120, 30});
        box->setTitle("☐ 记住我", ui::ControlState::Normal);
        box->setTitle("☑ 记住我", ui::ControlState::Selected);
        box->setTitleColor(ui::Color::black());
        list.addSubview(box);

        auto slider = std::make_shared<TDSliderBtnView>();
        slider->initViewWithFrame({200, y, 60, 30});
        slider->setBackgroundColor(kAccent);
        slider->setCornerRadius(15);
        auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 60, 30});
        label->setText("拖我");
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(ui::Color::white());
        slider->addSubview(label);
        slider->setSelectedPointLabel(label);
        list.addSubview(slider);
        y += 40;
    }

    void addFooter(ui::View& list, double& y) {
        caption(list, y, "KRAlbumFootView");
        footer_ = KRAlbumFootView::loadFromLayout();
        footer_->setFrame({0, y, 320, 44});
        footer_->waitView()->setHidden(true);
        footer_->setHandleLoadMoreEvent([this] {
            footer_->loadView()->setHidden(true);
            footer_->waitView()->setHidden(false);
            footer_->waitActivityView()->startAnimating();
            // The next page "arrives" two seconds later.
            std::weak_ptr<KRAlbumFootView> weak = footer_;
            loading_ = foundation::Timer::scheduled(
                std::chrono::seconds(2), false, [weak](foundation::Timer&) {
                    if (auto footer = weak.lock()) {
                        footer->waitActivityView()->stopAnimating();
                        footer->waitView()->setHidden(true);
                        footer->loadView()->setHidden(false);
                    }
                });
        });
        list.addSubview(footer_);
        y += 44;
    }

    void showYearAndMonth() {
        auto picker = TDYearAndMonth::loadFromLayout();
        std::weak_ptr<ui::View> weak = picker;
        picker->setCancelChoose([weak] {
            if (auto p = weak.lock()) {
                p->removeFromSuperview();
            }
        });
        picker->setSelectChoose([weak](const std::string& year, const std::string& month) {
            say("chose " + year + "." + month);
            if (auto p = weak.lock()) {
                p->removeFromSuperview();
            }
        });
        if (auto* window = view()->window()) {
            picker->setFrame(window->bounds());
            window->addSubview(picker);
        }
        picker->chooseDate("2016.3");
    }

    void showAlert() {
        alert_ = std::make_shared<KRAlbumAlertView>();
        alert_->setAlertView(std::make_shared<ui::AlertView>(
            "删除问题", "删除后不可恢复，确定删除吗？", std::weak_ptr<ui::AlertViewDelegate>{},
            "取消", std::vector<std::string>{"删除"}));
        alert_->setHandleSelectEvent(
            [](int index) { say("alert button " + std::to_string(index)); });
        alert_->show();
    }

    void showSheet() {
        sheet_ = std::make_shared<KRAlbumActionSheet>();
        sheet_->setActionSheet(std::make_shared<ui::ActionSheet>(
            "", std::weak_ptr<ui::ActionSheetDelegate>{}, "取消", "",
            std::vector<std::string>{"拍照", "从手机相册选择"}));
        sheet_->setHandleSelectEvent(
            [](int index) { say("sheet button " + std::to_string(index)); });
        sheet_->showInView(view());
    }

    std::shared_ptr<BarTitleView> title_;
    std::shared_ptr<DropdownMenu> dropdown_;
    std::shared_ptr<FunctionMenu> share_;
    std::shared_ptr<HorizontalMenu> circle_;
    std::shared_ptr<TDSegmentView> segment_;
    std::shared_ptr<ScrollDisplayController> carousel_;
    std::shared_ptr<KRAlbumFootView> footer_;
    std::shared_ptr<foundation::Timer> loading_;
    std::shared_ptr<KRAlbumAlertView> alert_;
    std::shared_ptr<KRAlbumActionSheet> sheet_;
};

}  // namespace

std::shared_ptr<ui::ViewController> makeControlsGallery() {
    auto gallery = std::make_shared<Gallery>();
    auto navigation = std::make_shared<ui::NavigationController>(gallery);
    navigation->navigationBar()->setBarTintColor(ui::Color::rgb255(40, 150, 110));
    return navigation;
}
