#pragma once
// The status screen of one short process for its submitter: the state as an
// icon and a text, the handler, the handling opinion and the need, the
// attachments on three tabs with a fourth for the wished day, the state
// button that closes the process with a rating (or, while it waits, offers
// the withdrawal), the bar button with the room's unread count that opens
// the room, and the title that drops the type's description down.
//
// It shows the kept detail at once, asks the server for the current one,
// and asks again on every later appearance and on each process notice in
// the room.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "chat/parts/IMChatOpening.h"
#include "chat/screen/QueDetailRows.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "questions/detail/TDQuestionContentView.h"
#include "ui/controls/BarTitleView.h"

class IMDBAction;
class KRAlbumActionSheet;
namespace ui {
class ActionSheet;
}
class MySingleton;

namespace processes {

class ProcessServer;
class TDShortProIMProcess;

// How a state shows: the head's icon and text, and the state button.
struct ShortProStateLook {
    bool textShown = false;
    std::string icon;
    std::string text;
    bool buttonShown = false;
    int buttonTag = 0;
    bool buttonEnabled = false;
    std::string buttonTitle;
};
ShortProStateLook shortProStateLook(const std::string& status, const std::string& handler);

// The titled text block of the question detail, with the process's own
// "5" (处理意见) and its smaller margins.
class TDShortProContentView : public questions::TDQuestionContentView {
  public:
    explicit TDShortProContentView(double width) : questions::TDQuestionContentView(width, 25) {}

  protected:
    const char* titleOf(const std::string& type, bool& red) const override;
};

// The bar button with an unread badge.
class TDShortProDetailRightView : public ui::View {
  public:
    TDShortProDetailRightView();
    ui::Button* rightBtn() const { return rightBtn_.get(); }
    ui::Label* titleLabel() const { return titleLabel_.get(); }
    ui::View* badgeView() const { return badgeView_.get(); }
    ui::Label* badgeLabel() const { return badgeLabel_.get(); }
    std::function<void()> handleTapRightBtnEvent;

    // The title under the badge's row, so a count never covers it.
    void setTitle(const std::string& title, double fontSize);
    void setBadegeNum(std::int64_t count);
    // "add" or "reduce" the count shown ("99+" reads as 99).
    void setBadegeNum(std::int64_t count, const std::string& actionType);
    void tapRightBtnAction();

  private:
    static constexpr double kTitleTop = 13;

    std::shared_ptr<ui::Button> rightBtn_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> badgeView_;
    std::shared_ptr<ui::ImageView> badgeImageView_;
    std::shared_ptr<ui::Label> badgeLabel_;
};

// The drop-down with the description of a process type over the upper half
// of its host; a tap below it closes it.
class TDShortProDetailView : public ui::View {
  public:
    explicit TDShortProDetailView(std::shared_ptr<ProcessServer> server);
    void setProDetailStr(const std::string& text) { proDetailStr_ = text; }
    void initWithShortProDetailViewById(const std::string& id, ui::View& host);
    void showOrHiddenShortProDetailView();
    bool isOpen() const { return frame().y() >= 0; }
    void getShortProInfoById(const std::string& id);
    void tapGesViewAction();
    std::function<void()> handleHiddenViewEvent;
    ui::TextView* textView() const { return textView_.get(); }
    ui::Label* loadingLabel() const { return loadingLabel_.get(); }

  private:
    std::shared_ptr<ProcessServer> server_;
    std::string shortProId_;
    std::string proDetailStr_;
    std::shared_ptr<ui::View> loadingView_;
    std::shared_ptr<ui::ActivityIndicatorView> loadingActivityView_;
    std::shared_ptr<ui::Label> loadingLabel_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::View> gesView_;
    ui::Lifetime lifetime_;
};

struct StatusContext {
    MySingleton* app = nullptr;                          // default MySingleton::instance()
    foundation::NotificationCenter* center = nullptr;    // default the default centre
    std::function<std::shared_ptr<IMDBAction>()> store;  // default IMDBAction::instance
    std::shared_ptr<ProcessServer> server;               // default the app's client
    // The chat screen for the process room.
    std::function<std::shared_ptr<ui::ViewController>(const IMChatOpening&)> makeChat;
    std::function<void(std::int64_t count, const std::string& jid)> reduceBadge;
    std::function<void(const std::string& jid, const std::string& mode)> reportRead;
    std::string placeholderHandler;
    // The question detail's attachment rows (pictures, videos and codes;
    // voice clips); default the app's, over its file server and clip cache.
    chatscreen::QueDetailRowMaker rows;
};

class TDShortProStatusViewController : public ui::ViewController, public BarTitleViewDelegate {
  public:
    enum Tab { kCameraTab, kVoiceTab, kScanTab, kTimeLineTab };

    TDShortProStatusViewController(StatusContext context, foundation::Json proInfo);
    ~TDShortProStatusViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void loadShortProDetailInfo();
    void reloadShortProDetailInfo();
    void reloadAllControlsContent();
    void showTab(Tab tab);
    void changeStatusBtnAction();
    void pushToIMInfoVC();
    void reloadMsgInfoAndUnLook();
    void resetSelfMsgUnLook();
    void barbtnAction() override;
    void endShortProAction();
    void backAction();
    // The waiting process's button: a sheet whose "撤单" withdraws it.
    void offerWithdrawal();
    std::shared_ptr<ui::ActionSheet> withdrawalSheet() const;

    const foundation::Json& proInfo() const { return proInfo_; }
    const foundation::Json& resResultInfo() const { return resResultInfo_; }
    ui::View* loadingView() const { return loadingView_.get(); }
    ui::Label* loadingLabel() const { return loadingLabel_.get(); }
    ui::View* contentView() const { return contentView_.get(); }
    ui::Label* statusLabel() const { return statusLabel_.get(); }
    ui::ImageView* statusImageView() const { return statusImageView_.get(); }
    ui::Label* statusNameLabel() const { return statusNameLabel_.get(); }
    ui::Button* changeStatusBtn() const { return changeStatusBtn_.get(); }
    ui::ScrollView* shortProScrollView() const { return shortProScrollView_.get(); }
    ui::View* attachSubFileView() const { return attachSubFileView_.get(); }
    // The attachment rows under the tabs: pictures, videos and codes; voice clips.
    chatscreen::QueAttachmentRow* detailCellView() const { return detailCellView_.get(); }
    chatscreen::QueVoiceRow* detailVoiceCellView() const { return detailVoiceCellView_.get(); }
    ui::Button* tabButton(Tab tab) const { return tabButtons_[tab].get(); }
    ui::Label* timeLineLabel() const { return timeLineLabel_.get(); }
    TDShortProDetailRightView* detailRightView() const { return detailRightView_.get(); }
    TDShortProDetailView* shortProDetailView() const { return shortProDetailView_.get(); }
    // The actions the state button runs (urge, close, withdraw) on the
    // process as shown, made on first use.
    TDShortProIMProcess* shortProIMProcess();
    Tab selectedTab() const { return tab_; }

  private:
    void layoutViews();
    std::shared_ptr<IMDBAction> store() const;
    TDShortProIMProcess& process();

    StatusContext context_;
    foundation::Json proInfo_;
    foundation::Json resResultInfo_ = foundation::Json::object();
    bool hasLoadedOne_ = false;
    Tab tab_ = kCameraTab;
    std::shared_ptr<TDShortProIMProcess> process_;
    std::shared_ptr<BarTitleView> barTitleView_;
    std::shared_ptr<TDShortProDetailView> shortProDetailView_;
    std::shared_ptr<TDShortProDetailRightView> detailRightView_;
    std::shared_ptr<ui::View> loadingView_;
    std::shared_ptr<ui::Label> loadingLabel_;
    std::shared_ptr<ui::ActivityIndicatorView> loadingActivityView_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::View> headStatusView_;
    std::shared_ptr<ui::ImageView> statusImageView_;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::Label> statusNameLabel_;
    std::shared_ptr<ui::ScrollView> shortProScrollView_;
    std::shared_ptr<ui::View> blocksView_;
    std::shared_ptr<ui::View> attachMainView_;
    std::shared_ptr<ui::Button> tabButtons_[4];
    std::shared_ptr<ui::View> attachSubFileView_;
    std::shared_ptr<chatscreen::QueAttachmentRow> detailCellView_;
    std::shared_ptr<chatscreen::QueVoiceRow> detailVoiceCellView_;
    std::shared_ptr<ui::Label> timeLineLabel_;
    std::shared_ptr<ui::Button> changeStatusBtn_;
    std::shared_ptr<KRAlbumActionSheet> withdrawalSheet_;
};

}  // namespace processes
