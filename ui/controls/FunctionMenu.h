#pragma once
// The share panel: a grid of share targets, four to a row, each an icon over
// a title, with a cancel button under the grid. It slides up from the bottom
// edge over a dimmed background; the key of the target tapped goes to the
// delegate. The owner fills the item keys before opening (an empty list
// shows the six default targets) and resets the panel when its screen goes.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

// Item keys.
inline constexpr const char* Fun_WeiXin_HY = "Fun_WeiXin_HY";
inline constexpr const char* Fun_WeiXin_PYQ = "Fun_WeiXin_PYQ";
inline constexpr const char* Fun_QQ_KJ = "Fun_QQ_KJ";
inline constexpr const char* Fun_Tencent_WB = "Fun_Tencent_WB";
inline constexpr const char* Fun_Sina_WB = "Fun_Sina_WB";
inline constexpr const char* Fun_Kerul_HY = "Fun_Kerul_HY";
inline constexpr const char* Fun_Kerul_PYQ = "Fun_Kerul_PYQ";
inline constexpr const char* Fun_SMS = "Fun_SMS";
inline constexpr const char* Fun_Email = "Fun_Email";
inline constexpr const char* Fun_Report = "Fun_Report";

class FunctionMenuDelegate {
  public:
    virtual ~FunctionMenuDelegate() = default;
    virtual void menuItemSelected(const std::string& itemKey) = 0;
};

class FunctionMenu : public ui::View, public ui::GestureRecognizerDelegate {
  public:
    static constexpr double kRowHeight = 85;
    static constexpr double kCancelHeight = 45;
    // Room left under the open panel.
    static constexpr double kBottomMargin = 44;
    static constexpr int kItemTagBase = 100;

    // Closed: hidden, one screen height below its place.
    FunctionMenu();

    std::vector<std::string>& functionItemsArray() { return functionItemsArray_; }
    void setFunctionItemsArray(std::vector<std::string> items) {
        functionItemsArray_ = std::move(items);
    }
    // Key to title (the localized text) and key to picture name.
    const std::map<std::string, std::string>& titleDic() const { return titleDic_; }
    const std::map<std::string, std::string>& iconDic() const { return iconDic_; }
    ui::View* mainView() const { return mainView_.get(); }
    ui::View* bgView() const { return bgView_.get(); }
    std::int64_t mainViewFrameH() const { return mainViewFrameH_; }
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    bool isOpen() const { return isOpen_; }
    // Not owned.
    FunctionMenuDelegate* delegate() const { return delegate_; }
    void setDelegate(FunctionMenuDelegate* delegate) { delegate_ = delegate; }

    // Rebuilds the grid from the item list.
    void createMainView();
    // Rebuilds the grid, then opens a closed panel or closes an open one.
    void animateOpen();
    // Closes at once.
    void reset();

    void onClickCancel(ui::Control& sender);
    void tapbg(ui::GestureRecognizer& recognizer);
    void handleTapAppEvent(ui::GestureRecognizer& recognizer);
    // The cancel button takes its own taps.
    bool shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

  private:
    void addItem(std::size_t index, double columnWidth);

    std::vector<std::string> functionItemsArray_;
    std::map<std::string, std::string> titleDic_;
    std::map<std::string, std::string> iconDic_;
    std::shared_ptr<ui::View> mainView_;
    std::shared_ptr<ui::View> bgView_;
    std::int64_t mainViewFrameH_ = 0;
    double animationDuration_ = 0.3;
    bool isOpen_ = false;
    FunctionMenuDelegate* delegate_ = nullptr;
};

using FunctionMenuPtr = std::shared_ptr<FunctionMenu>;
