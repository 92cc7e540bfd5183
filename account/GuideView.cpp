#include "account/GuideView.h"

#include <algorithm>

#include "account/AccountResources.h"
#include "app/MySingleton.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GestureRecognizer.h"

namespace account {

GuideView::GuideView(MySingleton* app)
    : ui::View(ui::Rect{0, 0, 320, 568}),
      app_(app ? *app : MySingleton::instance()),
      RecordDic_{{"key_guide_1", "guide-image-1.png"},
                 {"key_guide_2", "guide-image-2.png"},
                 {"key_guide_3", "guide-image-3.png"}} {
    setTag(kGuideViewTag);
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    gImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 320, 568});
    addSubview(gImageView_);
    auto tap = std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer&) { tapMainView(); });
    addGestureRecognizer(tap);
}

bool GuideView::isDisplayWithKey(const std::string& key) {
    const std::string version = app_.getCurrAppVersion();
    if (version != kGuideVersion || key.empty())
        return false;
    const std::string entry = version + "##" + key;
    auto& defaults = app_.userDefaults();
    foundation::Json record = defaults.object(kGuideDisplayRecordKey).value_or(foundation::Json());
    if (!record.is_array())
        record = foundation::Json::array();
    if (std::find(record.begin(), record.end(), foundation::Json(entry)) != record.end())
        return false;
    auto name = RecordDic_.find(key);
    if (name == RecordDic_.end())
        return false;
    ui::Image picture = accountImage(name->second);
    if (picture.isNull())
        return false;
    gImageView_->setImage(picture);
    record.push_back(entry);
    defaults.set(kGuideDisplayRecordKey, record);
    defaults.synchronize();
    return true;
}

void GuideView::tapMainView() {
    // The tap's recognizer belongs to this view: the view is let go only
    // after the recognizer has returned.
    auto keep = sharedView();
    removeFromSuperview();
    foundation::DispatchQueue::main()->async([keep] {});
}

std::shared_ptr<GuideView> GuideView::makeIfDue(const std::string& key, MySingleton* app) {
    auto guide = std::make_shared<GuideView>(app);
    return guide->isDisplayWithKey(key) ? guide : nullptr;
}

}  // namespace account
