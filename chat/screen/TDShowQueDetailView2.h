#pragma once
// The drop-down of a question chat that shows the question the chat is
// about. It slides down over the whole chat (0.5 s) and back up (1 s); the
// question fills the upper three quarters, a tap on the dimmed quarter
// below closes it. The question comes from the user's kept copy or, the
// first time, from the server (spinner; on a failure a hint and a tap
// retries). Under the text three tabs show the question's pictures and
// videos, voice clips and scanned codes in the question detail's own rows
// (handed in by their maker), opening on the first tab that has any.

#include <functional>
#include <memory>
#include <string>

#include "chat/screen/QueDetailRows.h"
#include "chat/screen/QuestionDetailSource.h"
#include "platform/foundation/Json.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

class TDShowQueDetailView2 : public ui::View {
  public:
    static constexpr double kSlideInDuration = 0.5;
    static constexpr double kSlideOutDuration = 1.0;
    static constexpr double kReplyDelay = kQuestionReplyDelay;

    static constexpr double kTabsHeight = 36;
    static constexpr double kRowsHeight = 90;
    using Tab = chatscreen::QueDetailTab;

    explicit TDShowQueDetailView2(std::shared_ptr<QuestionDetailSource> source,
                                  chatscreen::QueDetailRowMaker rows = {});
    ~TDShowQueDetailView2() override;

    // Lays the panel out over `host`, hidden above it, starts loading the
    // question and puts the panel on the host. `topVC` presents what the
    // attachment rows open.
    void initWithQueDetailViewByQueId(const std::string& questionId, ui::View& host,
                                      ui::ViewController* topVC = nullptr);
    // Slides the panel down when hidden, up when shown.
    void showOrHiddenQueDetailView();
    // Puts a shown panel back above the host at once.
    void hiddenQueDetailView();
    // Stops the clips and takes the panel off its host.
    void removeQueDetailView();
    // Loads the question (kept copy, else the server) and shows it.
    void getQuesiontInfoById(const std::string& questionId);
    // The origin is at the host's top or below.
    bool isShowingQueDetail() const { return frame().origin.y >= 0; }

    // Runs before the panel closes through its lower area.
    std::function<void()> handleHiddenViewEvent;

    // The two taps.
    void tapLoadingViewAction();
    void tapGesViewAction();

    // The tabs; each fills its row again from the question.
    void showCameraView() { showTab(Tab::kCamera); }
    void showVoiceView() { showTab(Tab::kVoice); }
    void showScanView() { showTab(Tab::kScan); }
    Tab currentTab() const { return tab_; }

    const std::string& questionId() const { return questionId_; }
    const foundation::Json& queInfo() const { return queInfo_; }
    ui::TextView* textView() const { return textView_.get(); }
    ui::View* loadingView() const { return loadingView_.get(); }
    ui::ActivityIndicatorView* activityView() const { return activityView_.get(); }
    ui::Label* loadingViewHintLabel() const { return hintLabel_.get(); }
    ui::View* gesView() const { return gesView_.get(); }
    ui::View* showAttachView() const { return showAttachView_.get(); }
    ui::Button* cameraTab() const { return tabs_[0].get(); }
    ui::Button* voiceTab() const { return tabs_[1].get(); }
    ui::Button* scanTab() const { return tabs_[2].get(); }
    // The rows (null without a maker).
    chatscreen::QueAttachmentRow* detailCellView() const { return detailCellView_.get(); }
    chatscreen::QueVoiceRow* detailVoiceCellView() const { return detailVoiceCellView_.get(); }

  private:
    void showContentToView();
    void showTab(Tab tab);
    void slide(double duration, bool down);

    std::shared_ptr<QuestionDetailSource> source_;
    ui::View* host_ = nullptr;
    std::string questionId_;
    foundation::Json queInfo_ = foundation::Json::object();
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::View> loadingView_;
    std::shared_ptr<ui::ActivityIndicatorView> activityView_;
    std::shared_ptr<ui::Label> hintLabel_;
    std::shared_ptr<ui::View> gesView_;
    std::shared_ptr<ui::View> showAttachView_;
    std::shared_ptr<ui::Button> tabs_[3];
    std::shared_ptr<ui::View> attachSubFileView_;
    std::shared_ptr<chatscreen::QueAttachmentRow> detailCellView_;
    std::shared_ptr<chatscreen::QueVoiceRow> detailVoiceCellView_;
    Tab tab_ = Tab::kCamera;
    ui::Lifetime lifetime_;  // last: it ends first
};
