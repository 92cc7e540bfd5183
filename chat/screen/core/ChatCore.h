#pragma once
// The machinery of a chat, shared by the chat screen and the project room:
// the message table over a row window, the cell factory with the screen's
// table of row kinds, the sender, the input bar with its layout state
// machine, the function panel's grid of screen-given items, the expression
// panel, mentions, the message menu and the row-level notification
// handlers. A screen owns one core, configures it with tables and answers
// the few questions of ChatCoreHost; it never copies any of this.
//
// Everything runs on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/screen/core/ChatCellFactory.h"
#include "chat/screen/core/ChatConversation.h"
#include "chat/screen/core/ChatFileTransfer.h"
#include "chat/screen/core/ChatInputLayout.h"
#include "chat/screen/core/ChatMessageMenu.h"
#include "chat/screen/core/ChatPictureSender.h"
#include "chat/screen/core/ChatRowSource.h"
#include "chat/screen/core/ChatRowWindow.h"
#include "chat/screen/core/ChatSender.h"
#include "chat/screen/core/ChatVoice.h"
#include "chat/screen/core/TDMentionPersonViewController.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alive.h"
#include "platform/ui/GrowingTextView.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"

class ChatCell;
class IMDBAction;
class IMMentionView;
class MySingleton;
class TDExpView;
class TDVideoCell;

namespace ui {
class Button;
class GestureRecognizerDelegate;
class TapGestureRecognizer;
class ImageView;
class NavigationController;
class ScrollView;
class View;
class ViewController;
}  // namespace ui

namespace chatcore {

class ChatDocuments;
class ChatEngine;
class ChatPictureRows;
class ChatLocation;
class ChatVideo;
class ChatFileService;
class ChatResend;
class ChatSharing;
class ChatUploads;

// What a core asks of the screen that owns it. Every question is the
// screen's to answer: what both screens do alike (the message menu's
// actions, the person card behind an avatar, the taps and long presses of
// the rows) is the core's own and never asked here.
class ChatCoreHost {
  public:
    virtual ~ChatCoreHost() = default;
    // Where the mention picker and the person card are pushed.
    virtual ui::NavigationController* chatNavigation() = 0;
    // A hint alert with one button.
    virtual void chatShowAlert(const std::string& message) = 0;
    // The room's members ({"mobile", "name", "deptname"}); empty outside rooms.
    virtual foundation::Json chatRoomMembers() = 0;
    // The screen is on screen and not being left: older pages may load.
    virtual bool chatCanLoadHistory() = 0;
    // An item of the function panel was tapped.
    virtual void chatPanelItemSelected(const std::string& key) = 0;
    // The responder that owns the message menu (the screen): it becomes
    // first responder when the menu opens, as the menu asks the first
    // responder what it can show, and hands the menu's actions to the core
    // (canPerformMenuAction, performMenuAction).
    virtual ui::Responder& chatMenuResponder() = 0;
    // The screen is being left: late downloads leave its rows alone.
    virtual bool chatIsBack() = 0;
    // A picture row's thumbnail was tapped: the full-screen viewer opens on it.
    virtual void chatOpenPicture(const std::string& messageId) = 0;
    // New messages of the conversation were added (after the rows).
    virtual void chatMessagesArrived() = 0;
    // The mention bar across the top of the screen was shown or hidden:
    // what floats there too makes way for it.
    virtual void chatMentionBarShown(bool shown) = 0;
    // A tap on the notice of a question waiting for its asker's closing
    // raises the function panel, where closing and reopening are: in a
    // question's chat, the only one that offers them.
    virtual bool chatNoticeTapRaisesPanel() = 0;
};

// The person card behind an avatar, made for a mobile.
using PersonCardMaker = std::function<std::shared_ptr<ui::ViewController>(const std::string& mobile)>;

// An item of the function panel ("+").
struct ChatPanelItem {
    std::string key;
    std::string title;
    std::string image;
};

struct ChatCoreConfig {
    ChatConversation conversation;
    std::shared_ptr<ChatRowSource> source;
    std::function<std::shared_ptr<IMDBAction>()> store;
    std::shared_ptr<ChatEngine> engine;
    MySingleton* app = nullptr;
    foundation::NotificationCenter* center = nullptr;  // default: the default center
    std::vector<ChatPanelItem> panelItems;
    // "TDExpInfo.plist"; empty: the app's resources.
    std::string expInfoPath;
    // The user's own avatar on own rows.
    ui::Image myAvatar;
    // Uploads and downloads of chat files; null: the app's managers.
    std::shared_ptr<ChatFileTransfer> files;
    // Documents, uploads and the open-in port; without it file rows only show.
    std::shared_ptr<ChatFileService> fileService;
    PersonCardMaker personCard;
    // The message menu's actions that this chat answers, in the menu's
    // order (copy, delete, delete all, more); empty: all of them.
    std::vector<std::string> menuActions;
};

class ChatCore : public ui::TableViewDataSource,
                 public ui::TableViewDelegate,
                 public ui::GrowingTextViewDelegate,
                 public TDMentionPersonDelegate {
  public:
    static constexpr double kBarHeight = ChatInputLayout::kBarHeight;
    static constexpr double kPanelHeight = ChatInputLayout::kPanelHeight;
    // Input bar tags.
    static constexpr int kFieldBackgroundTag = 1002;
    static constexpr int kVoiceToggleTag = 1003;
    static constexpr int kHoldToTalkTag = 1004;
    static constexpr int kExpressionToggleTag = 1005;

    ChatCore(ChatCoreHost& host, ChatCoreConfig config);
    ~ChatCore() override;
    ChatCore(const ChatCore&) = delete;
    ChatCore& operator=(const ChatCore&) = delete;

    // --- Parts ---
    const ChatConversation& conversation() const { return conversation_; }
    ChatConversation& conversation() { return conversation_; }
    ChatRowWindow& rows() { return *window_; }
    ChatCellFactory& cells() { return *factory_; }
    ChatSender& sender() { return *sender_; }
    ChatInputLayout& layout() { return *layout_; }
    ChatMessageMenu& menu() { return *menu_; }
    ChatLocation& location() { return *location_; }
    ChatVideo& video() { return *video_; }
    ChatVoice& voice() { return *voice_; }
    ChatPictureSender& pictures() { return *pictures_; }
    ChatUploads& uploads() { return *uploads_; }
    ChatResend& resend() { return *resend_; }
    ChatDocuments& documents() { return *documents_; }
    // The share panel and the ways a message leaves the chat.
    ChatSharing& sharing() { return *sharing_; }
    ui::TableView* tableView() const { return table_.get(); }
    ui::GrowingTextView* textView() const { return textView_.get(); }
    ui::View* inputBar() const { return bar_.get(); }
    // The panels are made when first shown (or covered), not at the open.
    ui::View* functionPanel();
    TDExpView* expressionPanel();
    IMMentionView* mentionBar();
    ui::View* loadingHeader() const { return loadingHeader_.get(); }

    // --- Life of the screen ---
    // Builds the table, the input bar and the panels inside `root`.
    void buildViews(ui::View& root);
    // Where the message list begins inside `root`: a host that keeps its own
    // furniture above the list (the project room's status bar) moves it down,
    // so no row is drawn under that furniture. The newest row stays in sight.
    void setListTop(double top);
    double listTop() const { return listTop_; }
    // The first page of history, and the row-level observers for the
    // core's life.
    void start();
    // Appearing: keyboard observers, the layout resynchronised with the
    // keyboard, the mention check; the first appearance with rows shows
    // the newest row, later ones keep the reading position.
    void appear();
    // Leaving: keyboard observers off, the keyboard down.
    void disappear();
    // The screen's view changed height.
    void relayout();

    // --- Rows ---
    void reloadTable();
    void loadOlderPage();
    // After a send path stored its row.
    void addANewMessage();
    void addNewMessageByNumber(int count);
    void reloadCellByMsgId(const std::string& messageId);
    // Deletes a shown message (and its file) from the store and the table.
    void removeMessage(const std::string& messageId);
    void chatTableScrollToBottom(bool animated = true);
    // The newest row received or delivered, as the conversation's last-read date.
    void synLastMsgTimes();

    // Sets a chat cell up for its row (width code, record, height), lays it
    // out and wires its avatar: what a screen's own row kinds build with.
    std::shared_ptr<ChatCell> layOut(std::shared_ptr<ChatCell> cell, const MessageInfo& row);

    // Opens the viewer on a picture row (its thumbnail was tapped).
    void openPicture(const std::string& messageId);
    // A row's avatar was tapped: the sender's person card (the user's own
    // for an own row); nothing while a voice clip is being recorded.
    void onClickCellHead(const MessageInfo& row);
    // Pushes the person card of a mobile (a member of the room's lists too).
    void openPersonCard(const std::string& mobile);
    // Pushes the whole text of a row whose bubble shows its beginning.
    void openWholeText(const std::string& messageId);

    // --- Notifications (public so tests and hosts may deliver them) ---
    void IMInfoNewMessage(const foundation::Json& object);
    void IMchangeMessageStatus(const foundation::Json& object);
    // [id, date]: a sent message took the server's time; a resend's moves
    // its row below the ones sent meanwhile, as the store now orders them.
    void IMchangeMessageDate(const foundation::Json& object);
    void IMSynMessageReloadData(const foundation::Json& object);
    void CleanMsgCacheData();
    void clearTable2Complete();
    void JsonDownloadOthersPictureNotice(const foundation::Json& object);
    // [row index]: that row becomes a favourite.
    void IMCollectMessage(const foundation::Json& object);
    // An expression row was tapped ({name, desc, ID, MessageInfo}): the
    // chat on screen that shows it opens the viewer, and draws the row
    // again when it next appears.
    void gotoShowGifNotice(const foundation::Json& object);

    // --- Input ---
    // Sends the draft as the return key does.
    void sendDraft();
    void sendShake();
    void voiceToggle();
    void plusButton();
    void expressionToggle();
    void putAway();
    // Shows `cover` over the function panel's items, in the panel's place,
    // until the panel has been put away (a screen's own panel opened from
    // an item, as the animated expressions are).
    void coverFunctionPanel(std::shared_ptr<ui::View> cover);
    // The items of the function panel, again (a work item's state changed).
    void setPanelItems(std::vector<ChatPanelItem> items);
    const std::vector<ChatPanelItem>& panelItems() const { return config_.panelItems; }
    // The input bar and both panels go (or come back); whatever was raised
    // is put away first.
    void setInputOff(bool off);
    bool inputOff() const { return layout_ && layout_->inputOff(); }
    // A long press on a room member's avatar (or "reply"): "@name " into the draft.
    void mentionMember(const std::string& mobile);
    void didSelectedMentionPerson(const std::string& name) override;

    // --- Mentions ---
    void checkMentionSelf();
    void gotoMentionPlace();

    // --- Message menu ---
    // A long press on a row began: remembers it and shows the menu.
    void longPressRow(const std::string& messageId, ui::Point inTable);
    // What the menu's responder answers: nothing while the keyboard of the
    // input is up, else the actions this chat answers.
    bool canPerformMenuAction(std::string_view action) const;
    bool performMenuAction(std::string_view action);

    // --- Table ---
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) override;
    // A tap anywhere on the message list: the keyboard goes down.
    void tableTapped();

    // --- Growing text view ---
    bool growingTextViewShouldReturn(ui::GrowingTextView& view) override;
    void growingTextViewDidChange(ui::GrowingTextView& view) override;
    void willChangeHeight(ui::GrowingTextView& view, double height) override;

  private:
    friend class ChatPictureRows;  // lays its cells out as every kind's
    void observeRows();
    bool answersMenuAction(std::string_view action) const;
    void applyLayout(const InputLayoutEffects& effects);
    void keyboardWillShow(const foundation::Notification& n);
    void keyboardWillHide(const foundation::Notification& n);
    std::shared_ptr<ui::TableViewCell> buildCell(const MessageInfo& row, int index);
    // A video row without its own preview shows the server's thumbnail.
    void loadVideoThumbnail(const std::shared_ptr<TDVideoCell>& cell, const MessageInfo& row);
    void registerStandardKinds();
    // Voice rows and the speak button (ChatCoreVoice.cpp).
    void registerVoiceKinds();
    void connectSpeakButton();
    void makeUploads();
    void makeFileParts();
    // The resend button and the file button of a row.
    void attachRowControls(ChatCell& cell, const std::string& messageId);
    void updateLoadingHeader();
    void insertRows(const std::vector<int>& indexes, bool scroll);
    void removeRow(std::optional<int> index);
    // The expression panel's holder, made on first use.
    ui::View* expressionHolder();
    void fillFunctionPanel();
    void setDraft(const std::string& text);
    double screenHeight() const;

    ChatCoreHost& host_;
    ChatConversation conversation_;
    ChatCoreConfig config_;
    MySingleton& app_;
    foundation::NotificationCenter& center_;
    std::unique_ptr<ChatRowWindow> window_;
    std::unique_ptr<ChatCellFactory> factory_;
    std::unique_ptr<ChatSender> sender_;
    std::unique_ptr<ChatInputLayout> layout_;
    std::unique_ptr<ChatMessageMenu> menu_;
    std::unique_ptr<ChatLocation> location_;
    std::unique_ptr<ChatVideo> video_;
    std::unique_ptr<ChatVoice> voice_;
    std::unique_ptr<ChatPictureRows> pictureRows_;
    std::unique_ptr<ChatPictureSender> pictures_;
    std::unique_ptr<ChatUploads> uploads_;
    std::unique_ptr<ChatResend> resend_;
    std::unique_ptr<ChatDocuments> documents_;
    std::unique_ptr<ChatSharing> sharing_;

    ui::View* root_ = nullptr;
    double listTop_ = 0;
    std::shared_ptr<ui::TableView> table_;
    // The list's tap, and what lets it go along with the rows' own taps.
    std::shared_ptr<ui::TapGestureRecognizer> tableTap_;
    std::unique_ptr<ui::GestureRecognizerDelegate> tableTapAlongside_;
    std::shared_ptr<ui::View> loadingHeader_;
    std::shared_ptr<ui::View> bar_;
    std::shared_ptr<ui::GrowingTextView> textView_;
    std::shared_ptr<ui::Button> voiceButton_;
    std::shared_ptr<ui::Button> holdToTalk_;
    std::shared_ptr<ui::Button> expressionButton_;
    std::shared_ptr<ui::Button> plusButton_;
    std::shared_ptr<ui::ImageView> fieldBackground_;
    std::shared_ptr<ui::View> functionPanel_;
    // Where the layout last put the panels, made or not: a panel made late
    // starts there and slides in as it always did.
    ui::Rect functionFrame_;
    bool functionHidden_ = false;
    ui::Rect expressionFrame_;
    bool expressionHidden_ = false;
    std::shared_ptr<ui::View> functionCover_;
    bool functionCoverLeaves_ = false;  // the panel went down since the cover came
    std::shared_ptr<ui::View> expressionHolder_;
    std::shared_ptr<TDExpView> expressionPanel_;
    std::shared_ptr<IMMentionView> mentionBar_;
    foundation::Json mentionArr_ = foundation::Json::array();
    std::string markStr_;
    std::string textStr_;
    double tableContentHeight_ = 0;
    // The list was last taken to its newest row and has not moved up since
    // (only the user moves it up): arrivals follow even while that scroll
    // is still under way.
    bool followsNewest_ = true;
    double lastOffsetY_ = 0;
    // The newest row was brought into view on an appearance.
    bool reloadTableViewFlag_ = false;
    // A row to draw again at the next appearance (the viewer played it).
    std::string reloadOnAppear_;
    std::vector<foundation::NotificationCenter::Token> rowObservers_;
    std::vector<foundation::NotificationCenter::Token> keyboardObservers_;
    // Last: later work finds the core gone before any of its parts goes.
    ui::Lifetime lifetime_;
};

}  // namespace chatcore
