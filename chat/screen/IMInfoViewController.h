#pragma once
// The screen of one conversation: a one-to-one chat ("chat"), a room
// ("room"), a group send ("gs") or, in any of them, the messages of one
// expert question. Openers set who it shows and push it; while it is on the
// navigation stack its conversation key is active with the engine (read
// receipts go out, nothing counts as unread) and it is removed whenever the
// screen leaves the stack, whichever way.
//
// The rows, the input bar, the panels, mentions and the message menu are
// the chat core's; this screen configures it and answers its host questions
// (members, navigation, alerts).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/parts/IMListHost.h"
#include "chat/screen/QueDetailRows.h"
#include "chat/screen/core/ChatCore.h"
#include "chat/screen/core/ChatFileService.h"
#include "chat/screen/core/ChatWorkItem.h"
#include "chat/screen/core/IMExpressionView.h"
#include "media/TDImageEditorViewController.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/BarTitleView.h"

class ChatScreenMedia;
class IMDBAction;
class IMInfoRowSource;
class MySingleton;
class QuestionDetailSource;
class TDShowInfoMemberListView;
class TDShowQueDetailView2;
class TDShowRoomMemeberView;

namespace chatcore {
class ChatLocationReport;
}  // namespace chatcore
namespace media {
class ImageDownloadCache;
class PhotoLibrary;
}  // namespace media
namespace photos {
class IRAQPhotoPickerController;
class TDShowSysImagePicker;
}  // namespace photos

class KRAlbumActionSheet;
namespace ui {
class ActionSheet;
}  // namespace ui

// The opener's fields of the work item (imMode, imJID, queId, queState,
// firstExp, listQueInfo, imViewType, ...) are the screen's own members.
class IMInfoViewController : public ui::ViewController,
                             public chatcore::ChatWorkItem,
                             public chatcore::ChatCoreHost,
                             public chatcore::ChatWorkItemHost,
                             public BarTitleViewDelegate,
                             public IMInfoViewSendExpDelegate,
                             public photos::TDImageEditorDelegate {
  public:
    using PersonCardMaker = chatcore::PersonCardMaker;

    struct Dependencies {
        // The signed-in user's store; default IMDBAction::instance.
        std::function<std::shared_ptr<IMDBAction>()> store;
        // Where the viewer's large pictures come from; default the shared cache.
        std::shared_ptr<media::ImageDownloadCache> pictures;
        // The photo library the picker reads and the viewer saves to;
        // default the app's.
        std::shared_ptr<media::PhotoLibrary> photoLibrary;
        // Default MySingleton::instance().
        MySingleton* app = nullptr;
        // Default the process's engine.
        std::shared_ptr<chatcore::ChatEngine> engine;
        foundation::NotificationCenter* center = nullptr;
        // Member records for mobiles (the contacts store); default the shared one.
        std::function<std::vector<foundation::Json>(const std::vector<std::string>&)> memberRecords;
        // "TDExpInfo.plist"; empty: the app's resources.
        std::string expInfoPath;
        // Uploads and downloads of chat files; null: the app's managers.
        std::shared_ptr<chatcore::ChatFileTransfer> files;
        // The room sync's member query ({"roomJID", "toJid"}); default the
        // one the app installed (setRoomMemberQuery).
        std::function<void(const foundation::Json& query)> queryRoomMembers;
        // The history sync of a room (its server history, imported); default
        // the one the app installed (setRoomHistorySync).
        std::function<void(const std::string& room)> syncRoomHistory;
        // Documents, uploads and the open-in port; default the app's.
        std::shared_ptr<chatcore::ChatFileService> fileService;
        // Lets the user pick a document to send; the path, or nothing when
        // the user gave up. Default: the document folder picker.
        std::function<void(ui::ViewController& from, std::function<void(std::optional<std::string>)>)>
            pickDocument;
        // The person card of a mobile number; default the one the app
        // installed (setPersonCardMaker).
        PersonCardMaker personCard;
        // The question of a question chat (its drop-down); default the
        // user's kept copies and the server.
        std::shared_ptr<QuestionDetailSource> questionDetails;
        // The drop-down's attachment rows; default the ones the app
        // installed (setQuestionRowMaker), else the text only.
        chatscreen::QueDetailRowMaker questionRows;
        // The animated-expression panel's files and update; default the app's.
        std::shared_ptr<IMExpressionServices> expressionServices;
    };

    // The app's room sync, for every chat screen made without its own.
    static void setRoomMemberQuery(std::function<void(const foundation::Json& query)> query);
    // The app's history sync of a room, for every chat screen made without its own.
    static void setRoomHistorySync(std::function<void(const std::string& room)> sync);
    // The app's person card, for every chat screen made without its own.
    static void setPersonCardMaker(PersonCardMaker maker);
    // The question detail's rows, for every chat screen made without its own.
    static void setQuestionRowMaker(chatscreen::QueDetailRowMaker maker);
    // What the app installed, for the other room screens.
    static const std::function<void(const foundation::Json& query)>& roomMemberQuery();
    static const std::function<void(const std::string& room)>& roomHistorySync();

    IMInfoViewController();
    explicit IMInfoViewController(Dependencies dependencies);
    ~IMInfoViewController() override;

    // --- What openers set, before the view loads ---
    // Every opener goes through its opening record.
    void applyOpening(const IMChatOpening& opening);
    std::string otherName;
    std::string imComeFrom;
    std::function<void(bool)> isReloadTableView;
    // The user's own avatar, drawn on own rows; without one, the avatar
    // the user has now.
    ui::Image myAvatar;

    // --- Life ---
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didMoveToParentViewController(ui::ViewController* parent) override;

    void setIMInfoActiveJID();
    void removeIMInfoActiveJID();
    std::string activeKey() const;
    // The screen left the navigation stack: the key goes, the room's
    // mention rows go and the read is reported, once.
    void leaveConversation();
    void backAction();

    chatcore::ChatCore& core() { return *core_; }
    // Position reports to a service account (offered when its chat first appears).
    chatcore::ChatLocationReport* locationReport() const { return locationReport_.get(); }
    BarTitleView* titleView() const { return titleView_.get(); }

    // --- Members ---
    const std::vector<foundation::Json>& roomMemberInfo();
    // The member a call dials and a rating addresses: the drawer's choice,
    // else the last member who is neither the user nor the room's owner
    // (the one who asked), however the member rows were stored.
    const foundation::Json& currentExpertAccInfo() override;
    TDShowInfoMemberListView* showInfoMemberListView();
    TDShowRoomMemeberView* showRoommemberView();
    void barbtnAction() override;
    // A one-to-one chat with a member: the chat leaves for the conversation
    // list, which opens the member's chat.
    void openOneToOneChat(const std::string& mobile);
    // Slides the member drawer in or out (0.5 s in, 1 s out); nothing
    // while it slides.
    void showRoomMember();
    void callExpertAction();
    // A question chat's drop-down with its question, made on first use.
    TDShowQueDetailView2* queDetailView();
    // Slides the question down or up; an open member list closes at once.
    void showQueDetailAction();
    // Asks the room sync for this room's members ("queryData").
    void queryRoomMembers();

    // --- Chat core host ---
    ui::NavigationController* chatNavigation() override;
    void chatShowAlert(const std::string& message) override;
    foundation::Json chatRoomMembers() override;
    bool chatCanLoadHistory() override;
    // Back was pressed, or the screen left the stack some other way.
    bool chatIsBack() override { return isBack_ || left_; }
    ui::Responder& chatMenuResponder() override { return *this; }
    void chatPanelItemSelected(const std::string& key) override;
    void chatOpenPicture(const std::string& messageId) override;
    // New messages came: a work item's state and handler follow its rows.
    void chatMessagesArrived() override;
    void chatMentionBarShown(bool shown) override;
    bool chatNoticeTapRaisesPanel() override { return isQuestionChat(); }

    // --- The work item (the chat core's hooks act through these) ---
    chatcore::ChatWorkItem& workItem() override { return *this; }
    chatcore::ChatCore& workItemCore() override { return *core_; }
    ui::ViewController& workItemScreen() override { return *this; }
    void workItemClosed() override;
    void workItemChanged() override { actionsClosed_ = false; updateFunctionScrollView(); }
    void workItemRemoveMessage(const std::string& messageId) override;
    void setWorkItemPanel(std::shared_ptr<ui::View> panel) override { workItemPanel_ = std::move(panel); }
    std::shared_ptr<ui::View> workItemPanel() const override { return workItemPanel_; }

    // The items of the function panel and whether the bar shows, for the
    // work item's kind and state.
    void updateFunctionScrollView();
    // The action bar's buttons (urge, cancel, close) are on.
    bool actionButtonsEnabled() const { return !actionsClosed_; }
    // --- The work item's actions (function panel and bar) ---
    void onClickMakeSip();     // urge
    void onClickInterPhone();  // cancel, after its confirmation
    void onClickSendFile();    // close: rate, or a process's or business's own
    void onClickPost();        // rate
    void onClickFlashPic();    // reopen, after its confirmation
    // A room's video conference: off Wi-Fi the user is warned first.
    void onClickVideoConf();
    void startVideoConf(const std::string& confNo);
    // No conference is started from the chat; the number asked for is kept.
    void startVideoConfReal(const std::string& confNo);
    static constexpr int kVideoConfSheetTag = 3020;
    // The top of the list while the mention bar (1 point down, 30 high) shows.
    static constexpr double kMentionBarRoom = 35;
    std::shared_ptr<ui::ActionSheet> videoConfSheet() const;
    const std::optional<std::string>& lastVideoConfNo() const { return lastVideoConfNo_; }
    // The intercom's conference id: the room, or the two numbers of a chat
    // joined by "&", the lower first; none for other modes.
    std::optional<std::string> getInterPhoneConfnoID() const;
    // The trail of the work item.
    void gotoFlow();
    // Whether the bar offers the trail.
    bool hasFlow() const;
    // {question_id, question_operation, question_owner_id}
    foundation::Json questionsInfoByType(const std::string& code);
    // The confirmation sheet shown last, while it is up.
    std::shared_ptr<ui::ActionSheet> confirmationSheet() const;

    // --- Pictures (IMInfoViewControllerPictures.cpp) ---
    // The picture item: up to nine pictures from the library, compressed or
    // at original size.
    void onClickSendPic();
    // The camera item: the camera-or-album chooser; a picture goes through
    // the annotation editor ("发送"), a video is sent as a video.
    void onClickSendMedia();
    void presentImageEditor(const ui::Image& picture);
    void didEndEditImage(const ui::Image& image, const photos::EditorParams& params) override;
    void cancelEditImageWithParams(const photos::EditorParams& params) override { (void)params; }
    // The scan item: the code scanner; a scanned text or picture code is sent.
    void onClickUseCamear();
    photos::TDShowSysImagePicker& showSysImagePicker();
    // The chooser, the editor, the scanner and the viewer, made on first use.
    ChatScreenMedia& media();
    photos::IRAQPhotoPickerController* photoPicker() const { return picker_.get(); }

    // --- Animated expressions (IMInfoViewControllerExpressions.cpp) ---
    // The animated-expression item: the panel in the function panel's place.
    void onClickShowExp();
    // Made on first use; null before.
    IMExpressionView* imExpressionView() const { return imExpressionView_.get(); }
    // A picked expression goes out as an expression message.
    void sendIMExpWithName(const std::string& name, const std::string& desc) override;

    // --- The message menu through the responder chain ---
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(std::string_view action) const override;
    bool performAction(std::string_view action) override;

    // The panel items of the "+" grid.
    // A room's list has the conference where a chat's has the expressions.
    static std::vector<chatcore::ChatPanelItem> panelItems(const std::string& mode = {});

  private:
    void observe();
    void clearIMinfoView(const foundation::Json& object);
    void ThisRoomMemberChanged(const foundation::Json& object);
    void loadRoomMembers();
    foundation::Json expertAmongMembers();
    // The work item's state and handler from the store (new messages).
    void refreshWorkItemState();
    // At load: the stored handler of a question the chat was opened without one.
    void learnQuestionHandler();
    std::shared_ptr<KRAlbumActionSheet> videoConfSheet_;
    std::optional<std::string> lastVideoConfNo_;
    // Whether the server said in the room that the expert group ended.
    bool expertGroupEnded() const;
    // Asks before an operation: "确定" (index 0) runs it.
    void confirm(const std::string& title, std::function<void()> confirmed);
    foundation::Json processInfo() const;

    Dependencies deps_;
    MySingleton& app_;
    foundation::NotificationCenter& center_;
    std::shared_ptr<IMInfoRowSource> source_;
    chatcore::ChatConversation conversation_;
    std::unique_ptr<chatcore::ChatCore> core_;
    std::shared_ptr<BarTitleView> titleView_;
    std::shared_ptr<TDShowInfoMemberListView> memberList_;
    std::shared_ptr<photos::IRAQPhotoPickerController> picker_;
    std::unique_ptr<ChatScreenMedia> media_;
    std::shared_ptr<TDShowRoomMemeberView> memberDrawer_;
    std::shared_ptr<TDShowQueDetailView2> queDetailView_;
    std::shared_ptr<IMExpressionView> imExpressionView_;
    std::shared_ptr<chatcore::ChatLocationReport> locationReport_;
    bool locationSharingOffered_ = false;
    // The work item ended here: the input stays off.
    bool actionsClosed_ = false;
    std::shared_ptr<ui::View> workItemPanel_;
    std::shared_ptr<KRAlbumActionSheet> tdActionSheet_;
    std::optional<std::vector<foundation::Json>> roomMemberInfo_;
    std::optional<foundation::Json> currentExpertAccInfo_;
    bool isShowRoomViewAnimation_ = false;
    bool isBack_ = false;
    bool activeRegistered_ = false;
    bool left_ = false;
    std::string registeredKey_;
};
