#pragma once
// The small pieces of interface the app lays over its window or bars: the
// blocking waiting view, the toast, the notification banner, the directory
// download panel, and the standard look of navigation bars and their image
// buttons. Each view operation returns a new view; the application delegate
// places, times and removes it by its tag.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/View.h"

class MySingleton;

namespace hintviews {

inline constexpr int kHintAlertTag = 112233;
inline constexpr int kWaitingViewTag = 4321;
inline constexpr int kToastTag = 4322;
inline constexpr int kDownloadPanelTag = 4323;
inline constexpr int kBannerTag = 4356;
// The banner's application name.
inline constexpr const char* kBannerAppName = "Kerul专家版";

// Covers the screen and takes every touch: a dark panel with a spinner and the text.
std::shared_ptr<ui::View> pleaseWaitingView(const std::string& text);
// Covers the screen and takes every touch: a dark strip with the text.
std::shared_ptr<ui::View> TDPleaseWaitingView(const std::string& text);
// The in-app banner of a local notification, across the top of the screen.
std::shared_ptr<ui::View> getWaiteView(const std::string& text);
// The directory download's panel around the caller's progress view.
std::shared_ptr<ui::View> downLoadViewTitle(const std::string& text,
                                            const std::shared_ptr<ui::ProgressView>& progress);

// One hint alert at a time: a new one dismisses the one still showing.
void showAlertViewByMsg(MySingleton& app, const std::string& message);

// The app's bar look: bold white 18-point titles on the bar picture.
void setNavigationBGImage(ui::NavigationBar& bar);
// An image button of the given size at the left (right) of the item; on a
// tablet the left one is left out.
void setLeftBarButtonItem(ui::NavigationItem& item, const std::string& image,
                          const std::string& highlightedImage, std::function<void()> action,
                          double width, double height);
void setRightBarButtonItem(ui::NavigationItem& item, const std::string& image,
                           const std::string& highlightedImage, std::function<void()> action,
                           double width, double height);

}  // namespace hintviews
