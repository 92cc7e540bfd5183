#pragma once
// The pull control of a directory list, with the one minimum interval that
// every directory list shares: a pull is taken only when more than 300 s
// have passed since the last taken pull of any of them. The list owns one and
// forwards its scroll events; a taken pull stays refreshing until the list's
// host ends it.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ScrollView.h"
#include "ui/controls/PullRefreshView.h"

namespace experts {

class DirectoryPullRefresh {
  public:
    // `pulled` is the list's report of a released pull.
    explicit DirectoryPullRefresh(std::function<void()> pulled) : pulled_(std::move(pulled)) {}

    // Puts the control into the list on first use.
    void attach(ui::ScrollView& list, int refreshType);
    void setWidth(double width);
    // While loading, pulls are not reported.
    void loadingStart();
    void loadingEnd();
    // A released pull: taken (`refresh` with the type) or refused (the control
    // ends; `refused` is told, when given).
    void pull(const std::function<void(int refreshType)>& refresh,
              const std::function<void()>& refused);
    bool isLoading() const { return isLoading_; }
    int refreshType() const { return refreshType_; }
    PullRefreshView* view() const { return view_.get(); }

    void scrollViewDidScroll(ui::ScrollView& list);
    void scrollViewWillEndDragging(ui::ScrollView& list, ui::Point* target);

  private:
    std::function<void()> pulled_;
    std::shared_ptr<PullRefreshView> view_;
    bool isLoading_ = false;
    int refreshType_ = 0;
};

}  // namespace experts
