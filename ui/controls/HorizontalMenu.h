#pragma once
// The circle-action bar: a white bar 60 points high of actions (an icon and
// a title side by side) that slides down from the top edge over a dimmed
// background. The data source may grey actions out; taps go to the
// delegate with the action's item type. The first opening shows the app's
// one-time guide for the bar.

#include <memory>
#include <string>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

inline constexpr const char* ItemType_Post = "ItemType_Post";
inline constexpr const char* ItemType_Space = "ItemType_Space";

class HorizontalMenu;

class HorizontalMenuDelegate {
  public:
    virtual ~HorizontalMenuDelegate() = default;
    virtual void HorizontalMenuItemSelected(const std::string& itemType) = 0;
    // Sent as the menu starts to move: true when it was open (it is closing).
    virtual void HorizontalMenuAnimated(bool wasOpen) = 0;
};

class HorizontalMenuDataSource {
  public:
    virtual ~HorizontalMenuDataSource() = default;
    // False greys the action out.
    virtual bool HorizontalMenuIsEnabledMenuItem(HorizontalMenu& menu,
                                                 const std::string& itemType) = 0;
};

class HorizontalMenu : public ui::View, public ui::GestureRecognizerDelegate {
  public:
    static constexpr double kBarHeight = 60;
    static constexpr int kItemTagBase = 100;
    static constexpr const char* kGuideKey = "key_guide_3";

    // Closed: hidden, one screen height above its place.
    HorizontalMenu();

    ui::View* mainView() const { return mainView_.get(); }
    ui::View* bgView() const { return bgView_.get(); }
    // Neither is owned.
    HorizontalMenuDelegate* delegate() const { return delegate_; }
    void setDelegate(HorizontalMenuDelegate* delegate) { delegate_ = delegate; }
    HorizontalMenuDataSource* dataSource() const { return dataSource_; }
    void setDataSource(HorizontalMenuDataSource* dataSource) { dataSource_ = dataSource; }
    bool isOpen() const { return isOpen_; }
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }

    // Lays the actions out in the bar, asking the data source which are enabled.
    void createMainView();
    // Opens a closed menu or closes an open one.
    void animateOpen();
    // Closes at once, telling nobody.
    void reSet();

    void tapbg(ui::GestureRecognizer& recognizer);
    void handleTapAppEvent(ui::GestureRecognizer& recognizer);

  private:
    std::shared_ptr<ui::View> mainView_;
    std::shared_ptr<ui::View> bgView_;
    HorizontalMenuDelegate* delegate_ = nullptr;
    HorizontalMenuDataSource* dataSource_ = nullptr;
    bool isOpen_ = false;
    double animationDuration_ = 0.3;
};

using HorizontalMenuPtr = std::shared_ptr<HorizontalMenu>;
