#pragma once
// The footer under a paged list: a load-more button, and a waiting state
// (indicator and text) that the owner shows while the next page loads. The
// owner switches the two states; a tap on the button runs the owner's block.
//
// The view is what its layout resource makes (loadFromLayout): a 320 x 44
// footer whose two states, 200 x 44 each, sit centred in it.

#include <functional>
#include <memory>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class KRAlbumFootView : public ui::View {
  public:
    static std::shared_ptr<KRAlbumFootView> loadFromLayout();

    // Null once removed from the footer.
    std::shared_ptr<ui::View> loadView() const { return loadView_.lock(); }
    std::shared_ptr<ui::Button> loadMoreBtn() const { return loadMoreBtn_.lock(); }
    std::shared_ptr<ui::View> waitView() const { return waitView_.lock(); }
    std::shared_ptr<ui::ActivityIndicatorView> waitActivityView() const {
        return waitActivityView_.lock();
    }
    std::shared_ptr<ui::Label> waitLabel() const { return waitLabel_.lock(); }

    void setHandleLoadMoreEvent(std::function<void()> block) {
        handleLoadMoreEvent_ = std::move(block);
    }

    // Puts the texts in: the button's title in both states, the waiting text.
    void awakeFromNib();
    // Centres both states in the footer.
    void layoutSubviews() override;
    // Runs the block, when there is one.
    void loadMoreBtnAction(ui::Control& sender);

  private:
    KRAlbumFootView() = default;
    void build();

    std::weak_ptr<ui::View> loadView_;
    std::weak_ptr<ui::Button> loadMoreBtn_;
    std::weak_ptr<ui::View> waitView_;
    std::weak_ptr<ui::ActivityIndicatorView> waitActivityView_;
    std::weak_ptr<ui::Label> waitLabel_;
    std::function<void()> handleLoadMoreEvent_;
};

using KRAlbumFootViewPtr = std::shared_ptr<KRAlbumFootView>;
