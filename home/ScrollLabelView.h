#pragma once
// The notice ticker: the titles of up to three unread notices side by side,
// then the first once more, in a strip that moves two points to the left
// every 20 ms and jumps back to the start when the repeat reaches it (every
// title is at least as wide as the ticker, so the jump does not show). A tap
// on a title tells the delegate its index; without notices the ticker shows
// "暂无新的公告".
//
// The step timer runs only while the ticker can be seen: it pauses when the
// ticker leaves its window (another tab, a screen on top), when it or an
// ancestor is hidden, and while the app is in the background, and resumes
// when it is shown or drawn again. Each title is drawn from a picture of
// itself made once, so a step lays no text out.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Alive.h"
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
    static constexpr int kTitleTagBase = 10000;
    static constexpr double kStepPoints = 2;
    static constexpr double kStepSeconds = 0.02;
    static constexpr double kFontSize = 20;
    static constexpr const char* kEmptyText = "暂无新的公告";
    static ui::Color textColour() { return ui::Color::rgb255(88, 197, 199); }

    ScrollLabelView(const ui::Rect& frame, const foundation::Json& notices);
    ~ScrollLabelView() override;

    // Stops the ticker and shows the titles of the notices (all of them when
    // fewer than four, else the first three; the placeholder for none).
    void changeTitleLabelWithNewTitles(const foundation::Json& notices);
    // (Re)starts scrolling while there is a title.
    void beginScroll();
    void stopScroll();
    // One step of the strip.
    void refreshScrollLabel();
    // The app went to the background (true) or came back: no steps meanwhile.
    void setInBackground(bool background);

    // Asked to scroll (beginScroll() with a title, no stopScroll() since).
    bool isScrolling() const { return scrolling_; }
    // Its step timer is running: scrolling and in sight.
    bool isStepping() const { return static_cast<bool>(timer_); }
    void setScrollLabelDelegate(std::weak_ptr<ScrollLabelViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // The records kept (at most three).
    const std::vector<foundation::Json>& showLabelArr() const { return showLabelArr_; }
    // The placeholder label, made on first use.
    ui::Label* showLabel();
    // The texts of the title labels, the repeat of the first included.
    std::vector<std::string> titles() const;
    // The title label tagged kTitleTagBase + i, or null.
    ui::Label* titleLabel(std::size_t i) const;
    // Reports a tap on the title label tagged `tag`.
    void gotoNoticeDetail(int tag);

    void layoutSubviews() override;
    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

  protected:
    void didMoveToWindow() override;
    void hiddenDidChange() override;

  private:
    void buildLabels();
    // The title labels' frames for the ticker's width.
    void placeLabels();
    // In a shown window, with no hidden view from here up to it.
    bool isShowing() const;
    // Starts or stops the step timer to match isScrolling() and isShowing().
    void updateTimer();

    std::vector<foundation::Json> showLabelArr_;
    std::shared_ptr<ui::Label> showLabel_;
    std::vector<std::shared_ptr<ui::Label>> labels_;
    std::shared_ptr<foundation::Timer> timer_;
    bool scrolling_ = false;
    bool background_ = false;
    double placedWidth_ = -1;
    std::weak_ptr<ScrollLabelViewDelegate> delegate_;
    // The titles and the timer are made in the constructor too, before a
    // shared pointer owns the view: their handles come from here. Last, so
    // it ends first.
    ui::Lifetime lifetime_;
};

}  // namespace home
