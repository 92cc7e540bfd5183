#pragma once
// One of the user's questions: its status with a picture, the handler, the
// handling opinion and the question text (a long press copies it), its
// attachments under three tabs (pictures and videos, voice clips, scanned
// codes), a chat button with the room's unread count, and the asker's two
// actions: close (rating first; "评价" rates a closed question again) and
// reopen. Every appearance reloads the question; a question notice in its
// room reloads it 1.5 s later. The rating's steps live in
// TDQuestionDetailEvaluation.cpp.
//
// Main thread only; replies hold the screen weakly, except the reopen's.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chat/screen/QueDetailRows.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "platform/ui/ViewController.h"
#include "questions/detail/QueDetailCellView2.h"

class IMDBAction;
class KRAlbumActionSheet;
class MySingleton;

namespace foundation {
class NotificationCenter;
}
namespace media {
class VoiceClipCache;
}
namespace ui {
class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
class ScrollView;
class View;
}  // namespace ui

namespace questions {

class QueDetailCellView2;
class QueDetailVoiceCellView;
class QuestionChatServer;
class QuestionListServer;
class UnSatisfiedView;

struct QuestionDetailContext {
    MySingleton* app = nullptr;                           // default MySingleton::instance()
    std::function<std::shared_ptr<IMDBAction>()> store;   // default IMDBAction::instance
    std::shared_ptr<QuestionListServer> server;           // qryquestion, reopen; default the app's
    std::shared_ptr<QuestionChatServer> chatServer;       // rating and reward; default the app's
    foundation::NotificationCenter* center = nullptr;     // default the default center
    std::shared_ptr<media::VoiceClipCache> voices;        // default the app's
    std::string downloadBase;                             // default the file server's
    QueDetailCellView2::FirstFrame firstFrame;            // a video's first frame; default the app's
};

// The app's voice-clip cache: the user's audio folder, the file server's
// download path, the shared download manager.
std::shared_ptr<media::VoiceClipCache> makeAppVoiceClipCache(MySingleton& app);

// The detail's two attachment rows over the app's file server and voice-clip
// cache, for the chat's question drop-down.
chatscreen::QueDetailRowMaker makeAppQueDetailRows(MySingleton& app);

// What the action buttons show for a status ("3" also reads `hasRcpj`).
struct DetailButtons {
    bool reopenShown = false;
    bool closeEnabled = false;
    bool rateAgain = false;  // the close button reads "评价"
};
DetailButtons detailButtonsFor(const std::string& status, const std::string& hasRcpj);

class TDQuestionDetailViewController : public ui::ViewController {
  public:
    static constexpr double kRefreshDelaySeconds = 1.5;
    using Tab = chatscreen::QueDetailTab;

    TDQuestionDetailViewController(foundation::Json row, QuestionDetailContext context = {});
    ~TDQuestionDetailViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // --- Actions ---
    void backAction();
    void pushToIMInfoVC();
    void showCameraViewAction();
    void showVoiceViewAction();
    void showScanViewAction();
    void changeStatusBtnAction();
    void againStatusBtnAction();
    void copyContent();

    // --- Loading ---
    void loadQuestionDetailInfo();
    void reloadQuestionDetailData();
    void reloadAllControlsContent();
    void reloadMsgInfoAndUnLook();
    void resetSelfMsgUnLook();
    void ListNewMessage(const foundation::Json& object);
    void refreshWhenQuestionStatusChanged();

    // --- The rating (TDQuestionDetailEvaluation.cpp) ---
    void queryEndCaseRateList(const std::string& questionId);
    void showRateActionSheet(const foundation::Json& evaluations, const std::string& ruleScore);
    void getRestartGradeCauseOptions(const std::string& level, const std::string& ruleScore);
    void showReasonWhileEvaluationLevel(const std::string& level, const std::string& ruleScore);
    void submitEndRateType(const std::string& level, const std::string& solved,
                           const std::string& ruleScore, const std::string& content,
                           const std::string& option);
    void evaluationTwiceWithType(const std::string& level, const std::string& solved,
                                 const std::string& content, const std::string& option);
    void searchIsAbleAward();

    // --- State (tests and hosts look at it) ---
    const foundation::Json& queStatusInfo() const { return queStatusInfo_; }
    const foundation::Json& resResultInfo() const { return resResultInfo_; }
    Tab currentTab() const { return tab_; }
    std::size_t pendingRoomChanges() const { return refreshList_.size(); }
    // Detail requests sent and not yet answered: each answer draws the
    // detail again and picks its first attachment tab.
    int detailRequestsInFlight() const { return detailRequestsInFlight_; }
    ui::View* loadingView() const { return loadingView_.get(); }
    ui::Label* loadingLabel() const { return loadingLabel_.get(); }
    ui::View* contentView() const { return contentView_.get(); }
    ui::ImageView* statusImageView() const { return statusImageView_.get(); }
    ui::Label* statusLabel() const { return statusLabel_.get(); }
    ui::Label* statusNameLabel() const { return statusNameLabel_.get(); }
    ui::Label* reasonLabel() const { return reasonText_.get(); }
    ui::Label* questionLabel() const { return questionText_.get(); }
    ui::Button* changeStatusBtn() const { return changeStatusBtn_.get(); }
    ui::Button* againStatusBtn() const { return againStatusBtn_.get(); }
    ui::Label* badgeLabel() const { return badgeLabel_.get(); }
    QueDetailCellView2* detailCellView() const { return detailCellView_.get(); }
    QueDetailVoiceCellView* detailVoiceCellView() const { return detailVoiceCellView_.get(); }
    UnSatisfiedView* unSatisfiedView() const { return unSatisfiedView_.get(); }
    const std::shared_ptr<KRAlbumActionSheet>& tdActionSheet() const { return tdActionSheet_; }

  private:
    MySingleton& app() const;
    std::shared_ptr<IMDBAction> store() const;
    void buildViews();
    void updateAllSubViewFrame();
    void layoutButtons();
    void layoutContentText();
    void showTab(Tab tab);
    // qryquestion; only the first load's failure shows the loading hint.
    void requestDetail(bool first);
    // A detail reply: kept as text when its status is "0" (true).
    bool acceptReply(const foundation::Json& reply, const foundation::Status& error);
    std::string questionMember(const std::string& key) const;
    void alert(const std::string& message);
    void waitingStart(const std::string& text);
    void waitingEnd();
    void removeUnSatisfiedView(bool animated);

    QuestionDetailContext context_;
    foundation::Json queStatusInfo_;
    foundation::Json resResultInfo_ = foundation::Json::object();
    std::string status_;
    Tab tab_ = Tab::kCamera;
    int detailRequestsInFlight_ = 0;
    std::vector<std::string> refreshList_;
    bool buttonsShowBoth_ = false;

    std::shared_ptr<ui::View> loadingView_;
    std::shared_ptr<ui::Label> loadingLabel_;
    std::shared_ptr<ui::ActivityIndicatorView> loadingActivityView_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::View> headStatusView_;
    std::shared_ptr<ui::ImageView> statusImageView_;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::Label> statusNameLabel_;
    std::shared_ptr<ui::ScrollView> shortProScrollView_;
    std::shared_ptr<ui::Label> reasonCaption_;
    std::shared_ptr<ui::Label> reasonText_;
    std::shared_ptr<ui::Label> questionCaption_;
    std::shared_ptr<ui::Label> questionText_;
    std::shared_ptr<ui::View> attachMainView_;
    std::shared_ptr<ui::Button> cameraTab_;
    std::shared_ptr<ui::Button> voiceTab_;
    std::shared_ptr<ui::Button> scanTab_;
    std::shared_ptr<ui::View> attachSubFileView_;
    std::shared_ptr<QueDetailCellView2> detailCellView_;
    std::shared_ptr<QueDetailVoiceCellView> detailVoiceCellView_;
    std::shared_ptr<ui::Button> changeStatusBtn_;
    std::shared_ptr<ui::Button> againStatusBtn_;
    std::shared_ptr<ui::Button> chatButton_;
    std::shared_ptr<ui::Label> badgeLabel_;
    std::shared_ptr<UnSatisfiedView> unSatisfiedView_;
    std::shared_ptr<KRAlbumActionSheet> tdActionSheet_;
    foundation::Json gradeCauseOptions_ = foundation::Json::array();
};

}  // namespace questions
