#pragma once
// The conversation list's navigation title: the title text with an activity
// indicator to its left that runs while the messaging connection is being
// made. It takes no taps.

#include <memory>
#include <string>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace chatparts {

class ConnectionTitleView : public ui::View {
  public:
    static constexpr double kWidth = 200;
    static constexpr double kHeight = 44;

    ConnectionTitleView();

    void setTitleString(const std::string& title, bool isIndicatorRunning);
    const std::string& title() const { return label_->text(); }
    bool isIndicatorRunning() const { return indicator_->isAnimating(); }

    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::ActivityIndicatorView> indicator_;
};

}  // namespace chatparts
