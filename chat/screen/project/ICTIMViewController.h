#pragma once
// The project room: the XMPP room of a project circle ("dorva_5_..."). A
// second owner of the chat core next to the chat screen: the rows, the
// input bar, the panels, mentions, the menu and sending are the core's; this
// screen gives the room's own row source (every stored row of the room, the
// project-flow rows included), the project row kinds on top of the standard
// ones, the panel items by project state and role, the title's drop-down
// (the stage strip of a type "0" project, else the progress card), the
// task-list and item-detail buttons, the status bar with the end-item
// rating and the room's project notices. A finished project ("4") takes
// the input bar and the panels away, live.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chat/parts/ProjectRoomOpening.h"
#include "chat/screen/core/ChatCore.h"
#include "chat/screen/project/ProjectStageStrip.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/BarTitleView.h"

class BusinessPressView;
class ChatScreenMedia;
class IMDBAction;
class KRAlbumActionSheet;
class MySingleton;
class ProjectRoomRowSource;

namespace media {
class ImageDownloadCache;
class PhotoLibrary;
}  // namespace media
namespace ui {
class ActionSheet;
class Button;
class Label;
}  // namespace ui

// Where the room's buttons lead: the screens of the project module. Each
// makes the screen to push; the shell fills them.
struct ProjectRoomLinks {
    using Maker = std::function<std::shared_ptr<ui::ViewController>(const std::string& id)>;
    using StageMaker =
        std::function<std::shared_ptr<ui::ViewController>(const std::string& task, const std::string& stage)>;
    Maker makeTaskList;           // the circle's tasks (the task-list button)
    Maker makeItemDetail;         // the project's detail (the item-detail button, the status bar)
    StageMaker makeTaskDetail;    // a task-stage row's task, named with the row's stage
    Maker makeBusinessTaskDetail; // a business task
    Maker makeMonthlyFeedback;    // the project's monthly feedback
};

class ICTIMViewController : public ui::ViewController,
                            public chatcore::ChatCoreHost,
                            public BarTitleViewDelegate {
  public:
    // What an opener says about the room (one record for every opener).
    using Opening = ProjectRoomOpening;

    struct Dependencies {
        std::function<std::shared_ptr<IMDBAction>()> store;  // default IMDBAction::instance
        MySingleton* app = nullptr;                           // default MySingleton::instance()
        std::shared_ptr<chatcore::ChatEngine> engine;         // default the process's engine
        foundation::NotificationCenter* center = nullptr;
        // Where the engine's business flows say a project step
        // (applyForToEndItem); default the default center.
        foundation::NotificationCenter* projectNotices = nullptr;
        std::function<std::vector<foundation::Json>(const std::vector<std::string>&)> memberRecords;
        std::string expInfoPath;
        std::shared_ptr<chatcore::ChatFileTransfer> files;
        std::shared_ptr<chatcore::ChatFileService> fileService;
        std::shared_ptr<media::ImageDownloadCache> pictures;
        std::shared_ptr<media::PhotoLibrary> photoLibrary;
        // The person card behind an avatar; default the one the app installed.
        chatcore::PersonCardMaker personCard;
        // The room sync's member query and history sync; default none.
        std::function<void(const foundation::Json& query)> queryRoomMembers;
        std::function<void(const std::string& room)> syncRoomHistory;
        // The end-item request (applyClosureAndClosure): body, then the
        // reply or an error on the main queue.
        std::function<void(const foundation::Json& body,
                           std::function<void(const foundation::Json&, const foundation::Status&)>)>
            endItem;
        ProjectRoomLinks links;
        // The cell of a task-stage row (the project module's TDNPTaskCell):
        // the row, and what its open button calls with the row's task. Null:
        // the fallback cell draws those rows.
        std::function<std::shared_ptr<ui::TableViewCell>(
            const MessageInfo& row, std::function<void()> openTask)>
            taskStageCell;
        // The stage strip of a project of type "0" (the project module's
        // TDStatusView), made for a frame. Null: those rooms drop the
        // progress card instead.
        std::function<std::shared_ptr<ProjectStageStrip>(const ui::Rect&)> stageStrip;
    };

    static constexpr int kRatingSheetTag = 56700;

    ICTIMViewController(Opening opening, Dependencies dependencies);
    ~ICTIMViewController() override;

    const Opening& opening() const { return opening_; }
    const std::string& imCProjectState() const { return opening_.imCProjectState; }
    bool isShowStatusBtn() const { return isShowStatusBtn_; }
    bool isUser() const { return isUser_; }

    // --- Life ---
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void backAction();

    chatcore::ChatCore& core() { return *core_; }
    BarTitleView* titleView() const { return titleView_.get(); }
    BusinessPressView* pressView() const { return pressView_.get(); }
    ProjectStageStrip* statusView() const { return statusView_.get(); }
    // The stage strip is down.
    bool isShowStatusView() const { return isShowStatusView_; }
    const std::string& itemStatus() const { return opening_.itemStatus; }
    // Where the message list begins: under the status bar's toggle (at 20,
    // 40 high) and a small gap; an expanded bar taller than the toggle
    // pushes the list further down.
    static constexpr double kStatusBarRoom = 66;
    // The status bar's top: under the screen's top edge, or below the
    // mention bar (at 1, 30 high) while that shows.
    static constexpr double kStatusBarTop = 20;
    static constexpr double kStatusBarTopUnderMentions = 36;
    double statusBarTop() const { return statusBarTop_; }
    // The stage strip, down: under the screen's top edge, 80 high. The list
    // then begins under it, so that no row stands hidden behind it.
    static constexpr double kStageStripTop = 20;
    static constexpr double kStageStripHeight = 80;
    static constexpr double kStageStripListTop = kStageStripTop + kStageStripHeight + 6;

    // --- Title and buttons ---
    void barbtnAction() override;
    void pushToTaskListView();
    void pushToItemDetailView();
    void openTaskDetail(const std::string& taskId, const std::string& stage);

    // --- Status bar and end-item rating ---
    void chooseIsShowStatusBtn();
    void setProjectForStatusLabel();
    void showAnimateView(bool bySender);
    void onClickEvaluation();
    void endItem(const std::string& level);
    ui::Label* statusLabel() const { return statusLabel_.get(); }
    ui::Button* clickBtn() const { return clickBtn_.get(); }
    ui::Button* statusBtn() const { return statusBtn_.get(); }
    ui::View* animateView() const { return animateView_.get(); }
    std::shared_ptr<ui::ActionSheet> ratingSheet() const;

    // --- Notices ---
    void applyForToEndItem(const foundation::Json& info);
    // The function panel and the input follow the project state.
    void updateFunctionScrollView();

    // --- Chat core host ---
    ui::NavigationController* chatNavigation() override { return navigationController(); }
    void chatShowAlert(const std::string& message) override;
    foundation::Json chatRoomMembers() override;
    bool chatCanLoadHistory() override;
    bool chatIsBack() override { return isBack_; }
    ui::Responder& chatMenuResponder() override { return *this; }
    void chatPanelItemSelected(const std::string& key) override;
    void chatOpenPicture(const std::string& messageId) override;
    // New rows of the room stop the clip being played.
    void chatMessagesArrived() override;
    // The status bar moves below the mention bar while it shows.
    void chatMentionBarShown(bool shown) override;
    // The room's notices take the message menu only.
    bool chatNoticeTapRaisesPanel() override { return false; }

    // --- Message menu (copy, delete, delete all; favourites answered) ---
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(std::string_view action) const override;
    bool performAction(std::string_view action) override;

    // The panel items for a project state, role and rating offer.
    static std::vector<chatcore::ChatPanelItem> panelItemsFor(const std::string& projectState,
                                                             bool ratingOffered, bool isCreator);

  private:
    void registerProjectKinds();
    void observe();
    void addNaviBarButtonItems();
    void buildStatusBar();
    // The status bar's banner out (the text as it is now) or back to its toggle.
    void setStatusBarExpanded(bool expanded);
    void addPressLineView();
    void dropPressLineViewOnce();
    bool usesStageStrip() const;
    ProjectStageStrip& stageStrip();
    void dropStageStripOnce();
    void toggleStageStrip();
    void enableTitleTap();
    // False without a store.
    bool readStateFromStore();
    void refreshStateFromStore();
    void leaveRoom();
    void push(std::shared_ptr<ui::ViewController> screen);
    static void alertEndItem(const std::string& message);
    ChatScreenMedia& media();

    Opening opening_;
    Dependencies deps_;
    MySingleton& app_;
    foundation::NotificationCenter& center_;
    foundation::NotificationCenter& projectNotices_;
    std::shared_ptr<ProjectRoomRowSource> source_;
    std::unique_ptr<chatcore::ChatCore> core_;
    std::unique_ptr<ChatScreenMedia> media_;
    std::shared_ptr<BarTitleView> titleView_;
    std::shared_ptr<BusinessPressView> pressView_;
    std::shared_ptr<ProjectStageStrip> statusView_;
    bool isShowStatusView_ = false;
    std::shared_ptr<ui::View> animateView_;
    std::shared_ptr<ui::Button> statusBtn_;
    double statusBarTop_ = kStatusBarTop;
    // Where the list begins for the status bar as it is (expanded to a
    // height, or not).
    double statusListTop(bool expanded, double height) const;
    // Where the list begins for the status bar's band (statusListTop()) and
    // the stage strip, down or not.
    double listTopWith(double statusTop, bool stripDown) const;
    // The status bar's band as it was last laid out.
    double statusBand_ = kStatusBarRoom;
    // The stage strip is down or on its way down (isShowStatusView_ follows
    // only when it has arrived).
    bool stageStripDown_ = false;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::Button> clickBtn_;
    std::shared_ptr<KRAlbumActionSheet> ratingSheet_;
    std::vector<std::string> statusAry_;
    bool isShowStatusBtn_ = false;
    // The load read the project state; its first appearance need not again.
    bool stateReadOnLoad_ = false;
    bool isUser_ = false;
    bool isReload_ = false;
    bool isBack_ = false;
    bool activeRegistered_ = false;
    bool left_ = false;
};
