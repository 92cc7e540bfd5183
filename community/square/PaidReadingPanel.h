#pragma once
// The notice panel of paid reading, over the whole window: "此篇为精选知识，
// 查看需减扣<cost>积分" with the cost in red, a close button and "确定".

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace community {

class PaidReadingPanel : public ui::View {
  public:
    static constexpr int kTag = 1937;

    static std::shared_ptr<PaidReadingPanel> make(const ui::Rect& bounds, const std::string& cost,
                                                  std::function<void()> onCancel,
                                                  std::function<void()> onConfirm);
    explicit PaidReadingPanel(const ui::Rect& bounds) : ui::View(bounds) {}

    ui::Label* messageLabel() const { return message_.get(); }
    ui::Button* closeButton() const { return close_.get(); }
    ui::Button* confirmButton() const { return confirm_.get(); }

  private:
    std::shared_ptr<ui::Label> message_;
    std::shared_ptr<ui::Button> close_, confirm_;
};

}  // namespace community
