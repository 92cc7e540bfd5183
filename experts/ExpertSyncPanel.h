#pragma once
// The loading panel of the find-expert screen. While the enterprise
// directory is being synchronised in the background it covers the pages with
// a progress ring that follows the download's progress up to 0.8; after a
// good sync the ring runs on to 100% and the pages come back a second later
// with the model rebuilt; a failed sync brings the pages back at once with a
// toast.

#include <functional>
#include <memory>
#include <string>

#include "experts/ProgressLine.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

namespace experts {

class ExpertSyncPanel : public std::enable_shared_from_this<ExpertSyncPanel> {
  public:
    struct Hooks {
        // The download's progress as the application keeps it (0...0.8).
        std::function<double()> currentProgressPercent;
        // Rebuilds the screen's model from the cache, once the pages are back.
        std::function<void()> reload;
        std::function<void(const std::string&)> toast;
    };

    // `content` is the area the panel covers and hides while it shows.
    static std::shared_ptr<ExpertSyncPanel> create(foundation::NotificationCenter& center,
                                                   std::weak_ptr<ui::View> content, Hooks hooks);
    ~ExpertSyncPanel();
    ExpertSyncPanel(const ExpertSyncPanel&) = delete;
    ExpertSyncPanel& operator=(const ExpertSyncPanel&) = delete;

    // The panel's view; hidden until a sync starts.
    const std::shared_ptr<ui::View>& loadingContactView() const { return view_; }
    // Null until the first sync start.
    ProgressLine* progressLine() const { return progressLine_.get(); }
    double finishPrecent() const { return finishPrecent_; }
    bool isTimerRunning() const { return timer_ && timer_->isValid(); }

    // The nine notices of the background directory sync.
    void observe();
    void removeObservers();

    void JsonContactInfoBackSynStart();
    void contactInfoSuccess();
    void contactInfoError();
    // On each appearance: the panel while a sync runs, the pages otherwise.
    void appear(bool isContactLoading);
    // The panel over `frame` (in its superview), the ring inside it.
    void layout(const ui::Rect& frame);

  private:
    ExpertSyncPanel(foundation::NotificationCenter& center, std::weak_ptr<ui::View> content,
                    Hooks hooks);
    void going();
    void goingAgain();
    void stopTimer();
    void startTimer(double interval, void (ExpertSyncPanel::*tick)());
    void showPanel(bool shown);
    void layoutRing();

    foundation::NotificationCenter& center_;
    std::weak_ptr<ui::View> content_;
    Hooks hooks_;
    std::shared_ptr<ui::View> view_;
    std::shared_ptr<ProgressLine> progressLine_;
    std::shared_ptr<foundation::Timer> timer_;
    double finishPrecent_ = 0;
    // Counts sync starts and successes: the wait after a success does not end
    // a sync that started after it.
    unsigned generation_ = 0;
};

}  // namespace experts
