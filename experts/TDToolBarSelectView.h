#pragma once
// The selection bar of the find-expert screen: the ticked experts as tiles in
// the order of ticking, at most `selectMaxNum`; a tap on a tile unticks it,
// the enter button hands the list on. The lists read the same selection.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace experts {

class TDToolBarSelectView : public ui::View {
  public:
    explicit TDToolBarSelectView(const ui::Rect& frame);

    const std::vector<std::string>& selectMemberArray() const { return selected_; }
    void setSelectMaxNum(int max) { selectMaxNum_ = max; }
    int selectMaxNum() const { return selectMaxNum_; }

    // Ticks a new expert or unticks a ticked one; beyond the maximum the
    // alert handler gets "选专家不能多于<max>个" and nothing changes.
    void updateSelectCellStatusByMobile(const std::string& mobile);
    // The tile at a position (0-based) was tapped.
    void tapTile(std::size_t position);
    void enterBtnAction();
    void removeAllSelectedExpertView();

    std::function<void(const std::string& mobile)> handleDeleteCellEvent;
    std::function<void(const std::vector<std::string>& mobiles)> handleEnterBtnActionEvent;
    std::function<void()> handleUpdateSelectNumEvent;
    std::function<void(const std::string& message)> showAlert;
    std::function<std::string(const std::string& mobile)> nameOf;
    // Puts the expert's avatar into a tile's picture; without it the tile
    // shows the default face.
    std::function<void(const std::shared_ptr<ui::ImageView>& view, const std::string& mobile)>
        showAvatar;

    void layoutSubviews() override;

  private:
    void rebuildTiles();

    std::vector<std::string> selected_;
    int selectMaxNum_ = 100;
    std::shared_ptr<ui::Label> honourSpeLabel_;
    std::shared_ptr<ui::View> strip_;
    std::shared_ptr<ui::Button> enterBtn_;
};

}  // namespace experts
