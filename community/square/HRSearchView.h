#pragma once
// The square's search bar: a rounded text field with a magnifier and a
// "确定" button. The magnifier and the button both give up the keyboard and
// hand the field's text, unchecked, to the owner's block; the return key
// searches nothing.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace community {

class HRSearchView : public ui::View {
  public:
    static std::shared_ptr<HRSearchView> creatViewWithFrame(const ui::Rect& frame);
    explicit HRSearchView(const ui::Rect& frame);

    void setHRGetTitle(std::function<void(const std::string&)> block) { getTitle_ = std::move(block); }
    ui::TextField* HRSearch() const { return field_.get(); }
    ui::Button* searchBtn() const { return searchBtn_.get(); }

    void searchTile();
    void clickSearch();

  private:
    void build();

    std::shared_ptr<ui::TextField> field_;
    std::shared_ptr<ui::Button> searchBtn_;
    std::function<void(const std::string&)> getTitle_;
};

}  // namespace community
