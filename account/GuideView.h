#pragma once
// A one-time hint picture laid over the whole window (tag 4322): shown at
// most once per app version and guide key, and only in version 4.3.6; a tap
// anywhere removes it.

#include <map>
#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class MySingleton;

namespace account {

inline constexpr int kGuideViewTag = 4322;
inline constexpr const char* kGuideDisplayRecordKey = "User_Guide_Display_Record";
inline constexpr const char* kGuideVersion = "4.3.6";

class GuideView : public ui::View {
  public:
    // `app` default: MySingleton::instance().
    explicit GuideView(MySingleton* app = nullptr);

    // Shows the picture of `key` and records it when it is due; false when
    // it is not (then the view has nothing to show).
    bool isDisplayWithKey(const std::string& key);
    void tapMainView();

    ui::ImageView* gImageView() const { return gImageView_.get(); }
    const std::map<std::string, std::string>& RecordDic() const { return RecordDic_; }

    // The overlay for `key`, or null when it is not to show.
    static std::shared_ptr<GuideView> makeIfDue(const std::string& key, MySingleton* app = nullptr);

  private:
    MySingleton& app_;
    std::shared_ptr<ui::ImageView> gImageView_;
    std::map<std::string, std::string> RecordDic_;
};

}  // namespace account
