#pragma once
// The notice ticker: up to three notice titles side by side in a scroll
// view that moves on by itself (a 0.02 s step timer on the clock) and wraps
// around; a tap on a title tells the delegate its index.
//
// The step timer runs only while the ticker can be seen: it pauses when the
// ticker leaves its window (another tab, a pushed screen), when it or an
// ancestor is hidden, and resumes when it is shown or drawn again. A single
// title stands still and needs no timer at all.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace home {

class ScrollLabelViewDelegate {
  public:
    virtual ~ScrollLabelViewDelegate() = default;
    virtual void gotoNoticeDetail(long long index) = 0;
};

class ScrollLabelView : public ui::ScrollView {
  public:
    static constexpr std::size_t kMaxTitles = 3;

    ScrollLabelView(const ui::Rect& frame, const foundation::Json& notices);
    ~ScrollLabelView() override;

    // Stops the ticker and shows the titles of the first three notices
    // (none for null or an empty list).
    void changeTitleLabelWithNewTitles(const foundation::Json& notices);
    // (Re)starts scrolling while there is a title.
    void beginScroll();
    void stopScroll();
    // Asked to scroll (beginScroll() with a title, no stopScroll() since).
    bool isScrolling() const { return scrolling_; }
    // Its step timer is running: scrolling, two titles or more, and in sight.
    bool isStepping() const { return static_cast<bool>(timer_); }
    void setScrollLabelDelegate(std::weak_ptr<ScrollLabelViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::vector<std::string> titles() const;
    void layoutSubviews() override;
    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

  protected:
    void didMoveToWindow() override;
    void hiddenDidChange() override;

  private:
    void step();
    // In a shown window, with no hidden view from here up to it.
    bool isShowing() const;
    // Starts or stops the step timer to match isScrolling() and isShowing().
    void updateTimer();

    std::vector<std::shared_ptr<ui::Label>> labels_;
    std::shared_ptr<foundation::Timer> timer_;
    bool scrolling_ = false;
    std::weak_ptr<ScrollLabelViewDelegate> delegate_;
};

}  // namespace home
