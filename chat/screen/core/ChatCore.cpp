// The chat core: its parts, the table over the row window with its paging,
// the row-level notifications and mentions. The cells and the avatar taps
// are in ChatCoreCells.cpp, the message menu in ChatCoreMenu.cpp, the input
// bar and its panels in ChatCoreInput.cpp.

#include "chat/screen/core/ChatCore.h"

#include <charconv>
#include <limits>

#include "app/ChatDateLines.h"
#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "chat/screen/ChatWholeTextViewController.h"
#include "chat/screen/ShowGIFViewController.h"
#include "chat/screen/cells/IMExpCell.h"
#include "chat/screen/cells/IMFallbackCell.h"
#include "chat/screen/cells/IMLocationCell.h"
#include "chat/screen/cells/TDVideoCell.h"
#include "ui/controls/WebImageLoader.h"
#include "chat/screen/cells/IMFileCell.h"
#include "chat/screen/cells/IMRoomCell.h"
#include "chat/screen/cells/IMTextCell.h"
#include "chat/screen/core/ChatExpressionRows.h"
#include "chat/screen/core/ChatEngine.h"
#include "chat/screen/core/ChatFileTransfer.h"
#include "chat/screen/core/ChatLocation.h"
#include "chat/screen/core/ChatVideo.h"
#include "chat/screen/core/ChatVoice.h"
#include "chat/screen/core/ChatDocuments.h"
#include "chat/screen/core/ChatFileKinds.h"
#include "chat/screen/core/ChatResend.h"
#include "chat/screen/core/ChatSharing.h"
#include "chat/screen/core/ChatUploads.h"
#include "chat/screen/core/ChatMentions.h"
#include "chat/screen/core/ChatPictureRows.h"
#include "chat/screen/core/ChatRowStatus.h"
#include "chat/screen/core/IMMentionView.h"
#include "chat/screen/core/TDExpView.h"
#include "platform/foundation/HeapSetup.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "store/messages/IMDBAction.h"

namespace chatcore {

using chatparts::textOf;

namespace {

// Notification payloads are loose JSON: an id or count may come as a string or as an integer, so
// 42 and "42" both give "42". A fraction, a boolean, null, an array or an object gives nullopt,
// which the handlers treat as a payload that is not for them.
std::optional<std::string> jsonText(const foundation::Json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_integer())
        return std::to_string(value.get<long long>());
    return std::nullopt;
}

// Status "4" is red and "3" grey. Any other value, an empty or unknown one included, falls through
// to blue, so a new status shows blue until it gets a case here.
ui::Color statusColor(const std::string& status) {
    if (status == "4")
        return ui::Color::rgb255(230, 60, 50);
    if (status == "3")
        return ui::Color::rgb255(120, 120, 120);
    return ui::Color::rgb255(60, 140, 220);
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here.
// conversation_ has to come before config_, which moves the parameter away, and config_ before
// app_ and center_, which read it. The body then makes the parts in dependency order, as many take
// plain pointers to parts made earlier. No rows are read yet: that waits for start().
ChatCore::ChatCore(ChatCoreHost& host, ChatCoreConfig config)
    : host_(host),
      conversation_(config.conversation),
      config_(std::move(config)),
      app_(config_.app ? *config_.app : MySingleton::instance()),
      center_(config_.center ? *config_.center : foundation::NotificationCenter::defaultCenter()) {
    // Its helpers call back through the core's handle: what they finish
    // later finds the core gone rather than a dangling one.
    const auto core = lifetime_.of(this);
    // The source is dereferenced unchecked, so the config must carry one. The window calls back
    // for what it cannot do itself: setting the date lines of a run of rows, given the row above
    // them, and building a row's cell.
    window_ = std::make_unique<ChatRowWindow>(
        *config_.source,
        core.bind([](ChatCore& self, std::vector<MessageInfo>& rows, const MessageInfo* above) {
            chatdates::setDateLines(self.app_, self.app_.getUserMobile(), rows, above);
        }),
        core.bind([](ChatCore& self, const MessageInfo& row, int index) {
            return self.buildCell(row, index);
        }));
    factory_ = std::make_unique<ChatCellFactory>(ChatRowMetrics{&app_, config_.engine.get()});
    registerStandardKinds();
    // The id handed to the callback is not needed: addANewMessage takes up whatever the store
    // holds that the window does not show yet.
    sender_ = std::make_unique<ChatSender>(
        conversation_, config_.store, config_.engine, app_,
        core.bind([](ChatCore& self, const std::string&) { self.addANewMessage(); }));
    // Has to run before the video, picture and file parts below, which take uploads_ as a plain
    // pointer or a reference.
    makeUploads();
    layout_ = std::make_unique<ChatInputLayout>(ui::Screen::main().bounds().height());
    menu_ = std::make_unique<ChatMessageMenu>(conversation_, config_.store, app_, *window_);
    location_ = std::make_unique<ChatLocation>(
        conversation_, config_.store, *sender_, app_, center_,
        core.bind([](ChatCore& self) { return self.host_.chatNavigation(); }));
    {
        ChatVideoParts parts;
        parts.conversation = &conversation_;
        parts.store = config_.store;
        parts.sender = sender_.get();
        parts.app = &app_;
        parts.files = config_.files ? config_.files : managerTransfer();
        parts.uploads = uploads_.get();
        parts.navigation = core.bind([](ChatCore& self) { return self.host_.chatNavigation(); });
        parts.alert = core.bind(
            [](ChatCore& self, const std::string& text) { self.host_.chatShowAlert(text); });
        video_ = std::make_unique<ChatVideo>(std::move(parts));
    }
    registerVoiceKinds();
    auto files = config_.files ? config_.files : managerTransfer();
    pictureRows_ = std::make_unique<ChatPictureRows>(*this, app_, files);
    pictureRows_->registerKinds(*factory_);
    pictures_ = std::make_unique<ChatPictureSender>(conversation_, *sender_, *uploads_, app_);
    pictures_->onNotStored = core.bind([](ChatCore& self) {
        self.host_.chatShowAlert(ChatSender::alertText(ChatSender::Outcome::NotStored));
    });
    makeFileParts();
    // Made last, because the pointers to the menu, sender and voice parts are read here once: a
    // part made after this point would reach the sharing as null.
    ChatSharing::Parts sharing;
    sharing.conversation = &conversation_;
    sharing.store = config_.store;
    sharing.engine = config_.engine;
    sharing.app = &app_;
    sharing.menu = menu_.get();
    sharing.sender = sender_.get();
    sharing.voice = voice_.get();
    sharing.appendRow = core.bind([](ChatCore& self) { self.addANewMessage(); });
    sharing.reloadRow =
        core.bind([](ChatCore& self, const std::string& id) { self.reloadCellByMsgId(id); });
    sharing.alert =
        core.bind([](ChatCore& self, const std::string& text) { self.host_.chatShowAlert(text); });
    sharing_ = std::make_unique<ChatSharing>(std::move(sharing));
}

// The handle ends first, so a callback that fires while the parts are torn down finds no core. The
// sharing goes before the voice part because it holds a plain pointer to it.
ChatCore::~ChatCore() {
    lifetime_.end();
    sharing_.reset();
    voice_.reset();
    center_.removeObserver(this);
    // The expression taps are observed on the default centre even when the config names another
    // one, so both centres have to forget this core. When they are the same centre, this second
    // call finds nothing left to remove.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    if (table_) {
        // The table and the text view may still be held by the view tree after the core is gone.
        // Left set, their data source and delegates would point at a destroyed object.
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
        if (tableTap_)
            table_->removeGestureRecognizer(tableTap_.get());
    }
    if (textView_)
        textView_->setDelegate(nullptr);
}

// --- Files: uploads, resending, documents ---

void ChatCore::makeUploads() {
    // A status reported by an upload is packed as ["id", "status"] and takes the same path as the
    // notification, so the record, the cell and its read mark change in one place.
    uploads_ = std::make_unique<ChatUploads>(
        conversation_, config_.store, config_.fileService,
        config_.files ? config_.files : managerTransfer(), config_.engine,
        lifetime_.bind(this, [](ChatCore& self, const std::string& id, const std::string& status) {
            self.IMchangeMessageStatus(foundation::Json::array({id, status}));
        }));
}

// Needs sender_ and uploads_ to exist, since their plain pointers are copied into the parts here.
void ChatCore::makeFileParts() {
    const auto core = lifetime_.of(this);
    auto statusChanged =
        core.bind([](ChatCore& self, const std::string& id, const std::string& status) {
            self.IMchangeMessageStatus(foundation::Json::array({id, status}));
        });
    ChatResend::Parts resend;
    resend.conversation = &conversation_;
    resend.store = config_.store;
    resend.engine = config_.engine;
    resend.sender = sender_.get();
    resend.uploads = uploads_.get();
    resend.app = &app_;
    resend.view = core.bind([](ChatCore& self) { return self.root_; });
    // Gives null both for a message outside the window and for a row whose cell is not built. The
    // pointer owns nothing, so it is only good while the window keeps that cell.
    resend.cellOf = core.bind([](ChatCore& self, const std::string& id) -> ui::View* {
        auto index = self.window_->indexOf(id);
        return index ? self.window_->builtCellAt(*index).get() : nullptr;
    });
    resend.redraw = statusChanged;
    resend_ = std::make_unique<ChatResend>(std::move(resend));
    ChatDocuments::Parts documents;
    documents.conversation = &conversation_;
    documents.store = config_.store;
    documents.engine = config_.engine;
    documents.files = config_.fileService;
    documents.uploads = uploads_.get();
    documents.app = &app_;
    documents.alert = core.bind([](ChatCore& self, const std::string&, const std::string& message) {
        self.host_.chatShowAlert(message);
    });
    documents.stored = core.bind([](ChatCore& self, const std::string&) { self.addANewMessage(); });
    // Holds the app, not the core's handle, so a call with false that comes after the core has
    // ended still takes the waiting prompt away. Without a prompt service it does nothing.
    documents.waiting = [app = &app_](bool show) {
        auto prompts = app->userPrompts();
        if (!prompts)
            return;
        if (show)
            prompts->appWaitingStart(foundation::localizedString("下载中..."));
        else
            prompts->appWaitingEnd();
    };
    documents.inChat = core.bind([](ChatCore& self) { return !self.host_.chatIsBack(); });
    documents_ = std::make_unique<ChatDocuments>(std::move(documents));
}

// The taps keep the message id, not the row index: loading an older page or trimming the top
// shifts the indexes while the cell lives on. The id is looked up at the tap, and resending does
// nothing if the row has left the window.
void ChatCore::attachRowControls(ChatCell& cell, const std::string& messageId) {
    const auto core = lifetime_.of(this);
    if (auto* resend = cell.resendButton()) {
        resend->addAction(ui::ControlEvent::TouchUpInside,
                          core.bind([messageId](ChatCore& self, ui::Control&) {
                              if (auto index = self.window_->indexOf(messageId))
                                  self.resend_->onClickReSendMeg(self.window_->wholeRow(*index));
                          }));
    }
    if (auto* text = dynamic_cast<IMTextCell*>(&cell)) {
        text->wholeTextButton()->addAction(ui::ControlEvent::TouchUpInside,
                                           core.bind([messageId](ChatCore& self, ui::Control&) {
                                               self.openWholeText(messageId);
                                           }));
    }
    if (auto* file = dynamic_cast<IMFileCell*>(&cell)) {
        file->ifcClickBtn()->addAction(ui::ControlEvent::TouchUpInside,
                                       core.bind([messageId](ChatCore& self, ui::Control&) {
                                           self.documents_->clickDownFile(messageId);
                                       }));
    }
}

// --- Table ---

int ChatCore::numberOfRows(ui::TableView& table, int section) {
    (void)table;
    (void)section;
    return window_->size();
}

std::shared_ptr<ui::TableViewCell> ChatCore::cellForRow(ui::TableView& table,
                                                        const ui::IndexPath& path) {
    (void)table;
    // The window may have no cell for this path; an empty cell stands in, so the table is never
    // handed null.
    auto cell = window_->cellAt(path.row);
    return cell ? cell : std::make_shared<ui::TableViewCell>();
}

double ChatCore::heightForRow(ui::TableView& table, const ui::IndexPath& path) {
    (void)table;
    // loadOlderPage also calls this, for rows the table has not heard of yet, so the range is
    // checked against the window and not against the table's own row count.
    if (path.row < 0 || path.row >= window_->size())
        return 0;
    // The table asks for every row's height on each update: computed once per row.
    if (auto cached = window_->cachedHeight(path.row))
        return *cached;
    const double height = factory_->height(window_->row(path.row));
    window_->setCachedHeight(path.row, height);
    return height;
}

void ChatCore::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // Other scroll views can report here too, and their offsets must not reach lastOffsetY_ or
    // start a page load.
    if (&scrollView != table_.get() || scrollView.tag() == 2222)
        return;
    const double y = scrollView.contentOffset().y;
    // Only a move up of more than one point counts as leaving the newest row, so small corrections
    // of the offset do not. From 500, an offset of 499.5 keeps following and 498 stops it.
    // chatTableScrollToBottom turns it on again.
    if (y < lastOffsetY_ - 1)
        followsNewest_ = false;
    lastOffsetY_ = y;
    // At the top, whatever room the screen keeps above the first row.
    // Not while a clip is recorded: the rows stay as they are under the finger.
    if (scrollView.contentOffset().y <= -scrollView.contentInset().top && !window_->isLoading() &&
        window_->hasOlder() && !voice_->isRecording()) {
        // The content height before the page comes in: loadOlderPage sets the new offset from it.
        tableContentHeight_ = scrollView.contentSize().height;
        loadOlderPage();
    }
}

void ChatCore::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) {
    (void)willDecelerate;
    if (&scrollView == table_.get())
        ui::MenuController::shared().setMenuVisible(false);
}

void ChatCore::scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) {
    if (&scrollView == table_.get())
        putAway();
}

void ChatCore::tableTapped() {
    if (textView_ && textView_->internalTextView()->isFirstResponder())
        textView_->internalTextView()->resignFirstResponder();
}

// The header is settled first, so the reload already lays the rows out under the right one.
// loadOlderPage does not use this, because it has to move the offset before either step.
void ChatCore::reloadTable() {
    updateLoadingHeader();
    if (table_)
        table_->reloadData();
}

namespace {

// The spinner over the rows while older ones are left, made on first use.
const std::shared_ptr<ui::View>& loadingHeaderOf(std::shared_ptr<ui::View>& header, double width) {
    // The width counts on the first call only; later calls return the same view. Keeping one view
    // lets the callers tell by comparing pointers whether the table already has it. At width 320
    // the spinner starts at 150 and is 20 wide, so it is centred, with 6 points above and below in
    // the height of 32.
    if (!header) {
        header = std::make_shared<ui::View>(ui::Rect{0, 0, width, 32});
        auto spinner = std::make_shared<ui::ActivityIndicatorView>();
        spinner->setFrame({width / 2 - 10, 6, 20, 20});
        spinner->setColor(ui::Color::gray());
        spinner->startAnimating();
        header->addSubview(spinner);
    }
    return header;
}

}  // namespace

void ChatCore::updateLoadingHeader() {
    if (!table_)
        return;
    // Stays null when no older rows are left, and setting null takes the spinner away.
    std::shared_ptr<ui::View> wanted;
    if (window_->hasOlder())
        wanted = loadingHeaderOf(loadingHeader_, table_->bounds().width());
    // Setting a header lays the table out: only when it changes.
    if (table_->tableHeaderView() != wanted)
        table_->setTableHeaderView(wanted);
}

// Example from offset 0: the content is 1000 high, the header 32 and the first row 80, so oldTop
// is 112. Ten rows of 60 come in and the old first row loses its date line, now 60: newTop is 32 +
// 600 + 60 = 692. The new height is 1000 + 692 - 112 = 1580 and the offset 1580 - 1000 = 580. The
// old first row's lower edge moved from 112 to 692, so it and all below it stay put on screen.
void ChatCore::loadOlderPage() {
    if (!host_.chatCanLoadHistory())
        return;
    // Zero means that no height was taken by the scroll handler, so the table's present one is
    // used.
    if (tableContentHeight_ == 0 && table_)
        tableContentHeight_ = table_->contentSize().height;
    // What the page can change in the table's height: the header and the
    // first row (its date line), as the table has them now.
    double oldTop = 0;
    if (table_) {
        if (const auto& header = table_->tableHeaderView())
            oldTop += header->frame().height();
        if (table_->numberOfRows(0) > 0)
            oldTop += table_->rectForRow({0, 0}).height();
    }
    // The old heights had to be read before this call. From here on the window has the new rows
    // while the table still lays out the old ones, until reloadData below.
    const int added = window_->loadOlderPage();
    // Even when no rows came the window may have learned that none are left, so the spinner is
    // checked again. Clearing the height keeps a later call from using this one.
    if (added == 0 || !table_) {
        updateLoadingHeader();
        tableContentHeight_ = 0;
        return;
    }
    // The row that was at the top stays where it was. The offset that keeps
    // it there is worked out from the page's rows and set before the table
    // hears of them, so the table lays its rows out once, there, instead of
    // first at the old offset over the new rows (cells built for nothing)
    // and then again.
    std::shared_ptr<ui::View> header;
    if (window_->hasOlder())
        header = loadingHeaderOf(loadingHeader_, table_->bounds().width());
    double newTop = header ? header->frame().height() : 0;
    // The loop runs to `added` inclusive: that index is now the old first row, whose height can
    // differ since it has a row above it. With 10 rows added it sums rows 0 to 10. heightForRow
    // caches the results, so the reload does not compute them again.
    for (int i = 0; i <= added && i < window_->size(); ++i)
        newTop += heightForRow(*table_, {0, i});
    const double height = table_->contentSize().height + newTop - oldTop;
    const ui::Rect bounds = table_->bounds();
    // The origin of a scroll view's bounds is its content offset, so this moves the view without a
    // scroll animation.
    table_->setBounds({{bounds.x(), height - tableContentHeight_}, bounds.size});
    if (table_->tableHeaderView() != header)
        table_->setTableHeaderView(header);
    table_->reloadData();
    // A throw that brought the page in ends here; a finger still down goes
    // on from the offset the page left.
    table_->setContentOffset(table_->contentOffset(), false);
    // The next scroll is compared with the offset the page left. Measured against the old 0, a
    // move up from 580 to 570 would look like a move down.
    lastOffsetY_ = table_->contentOffset().y;
    tableContentHeight_ = 0;
}

// `indexes` are the window positions of rows already appended to it; the table only catches up
// here. The top is trimmed only when `scroll` is set: for a user reading further up, trimming
// would pull rows away from under the reader.
void ChatCore::insertRows(const std::vector<int>& indexes, bool scroll) {
    if (indexes.empty())
        return;
    // Following the newest in a chat left open long: the oldest rows go,
    // so memory stays with what is near the reader. Their records and cells
    // were small blocks among the newer rows' that stay, so the heap would
    // keep their pages; once every couple of hundred arrivals they go back.
    if (scroll && window_->size() > ChatRowWindow::kMaxRows &&
        window_->trimTop(ChatRowWindow::kKeptRows) > 0) {
        // Trimming the top shifts the positions, so `indexes` no longer names the new rows and an
        // insert would be wrong. The table is reloaded whole and put back at the bottom without
        // animation.
        updateLoadingHeader();
        if (table_) {
            table_->reloadData();
            chatTableScrollToBottom(false);
        }
        foundation::returnFreePagesToSystem();
        return;
    }
    if (table_) {
        std::vector<ui::IndexPath> paths;
        paths.reserve(indexes.size());
        for (int i : indexes)
            paths.push_back({0, i});
        table_->insertRows(paths, ui::RowAnimation::None);
        if (scroll)
            chatTableScrollToBottom(true);
    }
}

void ChatCore::openWholeText(const std::string& messageId) {
    const auto index = window_->indexOf(messageId);
    ui::NavigationController* nav = host_.chatNavigation();
    if (!index || !nav)
        return;
    auto text = IMTextCell::wholeText(window_->wholeRow(*index), chatCellServices());
    if (!text)
        return;
    putAway();
    nav->pushViewController(std::make_shared<ChatWholeTextViewController>(std::move(*text)), true);
}

// What the sender, the documents and the sharing have stored is shown through here. It asks for
// the scroll whatever the reader was looking at. If appendStored finds nothing new, insertRows
// gets an empty list and the view does not move.
void ChatCore::addANewMessage() {
    // Exactly the stored rows not shown yet: the one just stored and any
    // arrival announced later.
    insertRows(window_->appendStored(1), true);
}

void ChatCore::addNewMessageByNumber(int count) {
    // The user was reading the newest row: the new ones scroll into view;
    // otherwise the view stays where the user left it.
    bool atBottom = window_->size() == 0 || followsNewest_;
    // Has to be settled before appendStored: afterwards size() - 1 is a new row the table cannot
    // be showing yet, and a user at the bottom would seem to be elsewhere.
    if (table_ && !atBottom) {
        for (const auto& path : table_->indexPathsForVisibleRows())
            atBottom = atBottom || path.row == window_->size() - 1;
    }
    insertRows(window_->appendStored(count), atBottom);
}

// An id outside the window is passed over without effect. Callers rely on that: the notice of a
// finished pack download lists message ids without saying which chat they belong to.
void ChatCore::reloadCellByMsgId(const std::string& messageId) {
    if (auto index = window_->reloadById(messageId)) {
        if (table_)
            table_->reloadRows({{0, *index}}, ui::RowAnimation::None);
    }
}

void ChatCore::chatTableScrollToBottom(bool animated) {
    // Set even without a table or rows, so a chat that is still empty follows its first arrivals.
    followsNewest_ = true;
    if (table_ && window_->size() > 0)
        table_->scrollToRow({0, window_->size() - 1}, ui::TableViewScrollPosition::Bottom,
                            animated);
}

// Walks from the newest row back and stores the date of the first one that counts: from "2", or
// from "1" with status "1" or "2". With the newest rows being from "1" with status "4", then from
// "1" with "3", then from "2", the third row's date is used. If no row counts, the stored date is
// left alone.
void ChatCore::synLastMsgTimes() {
    const auto& rows = window_->rows();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const std::string& from = textOf(it->mFrom);
        const std::string& status = textOf(it->mMessageStatus);
        if (from == "2" || (from == "1" && (status == "1" || status == "2"))) {
            app_.setLastReadMsgDate(textOf(it->mDate), conversation_.jid);
            return;
        }
    }
}


// --- Notifications ---

void ChatCore::start() {
    // The observers come last, so no notice can change the window before its first page is loaded
    // and shown.
    window_->loadFirstPage();
    updateLoadingHeader();
    if (table_) {
        // The chat opens at its newest row: the table's first load is made
        // there (an offset past the end is brought back to the last row),
        // so the rows above are not built only to be scrolled away when the
        // screen appears.
        table_->setContentOffset({0, std::numeric_limits<double>::max() / 4});
        table_->reloadData();
    }
    observeRows();
    sharing_->observe(center_);
}

void ChatCore::observeRows() {
    // A second call would otherwise register each handler twice, and one arrival would be handled
    // two times.
    if (!rowObservers_.empty())
        return;
    const auto core = lifetime_.of(this);
    using Handler = std::function<void(ChatCore&, const foundation::Notification&)>;
    // Handler gives the generic lambdas below one signature to convert to. Binding through the
    // handle makes a notice that arrives after the core has ended do nothing.
    auto on = [&](const char* name, Handler handler) {
        rowObservers_.push_back(center_.addObserver(this, name, core.bind(std::move(handler))));
    };
    on("IMInfoNewMessage", [](ChatCore& self, const auto& n) { self.IMInfoNewMessage(n.object); });
    on("IMchangeMessageStatus",
       [](ChatCore& self, const auto& n) { self.IMchangeMessageStatus(n.object); });
    on("IMchangeMessageDate",
       [](ChatCore& self, const auto& n) { self.IMchangeMessageDate(n.object); });
    on("IMSynMessageReloadData",
       [](ChatCore& self, const auto& n) { self.IMSynMessageReloadData(n.object); });
    on("CleanMsgCacheData", [](ChatCore& self, const auto&) { self.CleanMsgCacheData(); });
    on("clearTable2Complete", [](ChatCore& self, const auto&) { self.clearTable2Complete(); });
    on("JsonDownloadOthersPictureNotice",
       [](ChatCore& self, const auto& n) { self.JsonDownloadOthersPictureNotice(n.object); });
    on("IMCollectMessage", [](ChatCore& self, const auto& n) { self.IMCollectMessage(n.object); });
    // Expression rows post their taps on the default centre.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kGotoShowGifNotice, core.bind([](ChatCore& self, const foundation::Notification& n) {
            self.gotoShowGifNotice(n.object);
        }));
    // A pack came: the rows that waited for it are drawn again.
    on("NewExpDownloadComplete", [](ChatCore& self, const auto& n) {
        // The payload is a list of message ids, as strings or integers; items of another kind are
        // skipped and the rest still redrawn.
        if (!n.object.is_array())
            return;
        for (const auto& item : n.object)
            if (auto id = jsonText(item))
                self.reloadCellByMsgId(*id);
    });
}

// The notice goes to every open chat, so one for another JID, or one without a JID or a count, is
// ignored here.
void ChatCore::IMInfoNewMessage(const foundation::Json& object) {
    if (!object.is_object())
        return;
    auto jid = object.find("RefreshMsgJID");
    auto count = object.find("RefreshMsgCount");
    if (jid == object.end() || count == object.end())
        return;
    const auto jidText = jsonText(*jid);
    const auto countText = jsonText(*count);
    if (!jidText || jidText->empty() || !countText || countText->empty() ||
        *jidText != conversation_.jid)
        return;
    // The count may have come as text. A word, or a number too large for int, leaves an error in
    // ec, and 0 or -2 fails the test on n, so only a positive count goes on.
    int n = 0;
    const auto [end, ec] = std::from_chars(countText->data(), countText->data() + countText->size(), n);
    if (ec != std::errc() || n <= 0)
        return;
    // The rows go in first, so that a mention just received can already be found in the window
    // when the bar offers to jump to it. The host is told last, when both are up to date.
    addNewMessageByNumber(n);
    checkMentionSelf();
    host_.chatMessagesArrived();
}

// The payload is ["id", "status"]. Notifications, uploads and resends all arrive here. The notice
// names no conversation: a message of another chat is told by changeStatus not finding its id.
void ChatCore::IMchangeMessageStatus(const foundation::Json& object) {
    if (!object.is_array() || object.size() < 2)
        return;
    const auto id = jsonText(object[0]);
    const auto status = jsonText(object[1]);
    if (!id || !status)
        return;
    // The record follows the status too, so a cell built later shows it.
    const auto index = window_->changeStatus(*id, *status);
    if (!index)
        return;
    // Without a built cell there is nothing to redraw: the record already has the new status for
    // when the cell is made.
    auto cell = window_->builtCellAt(*index);
    if (!cell)
        return;
    // Read after changeStatus, so the kind, the height rule's texts and the status line below all
    // see the new status.
    const MessageInfo& row = window_->row(*index);
    if (const ChatRowKind* kind = factory_->kindFor(row); kind && kind->rebuiltOnStatus) {
        reloadCellByMsgId(*id);
        return;
    }
    const std::string desc = factory_->metrics().statusText(row);
    redrawStatus(*cell, *status, desc, statusColor(*status));
    // Cells without a read mark give null here, as does a view with that tag that is not a label,
    // and both are passed over.
    if (auto* mark = dynamic_cast<ui::Label*>(cell->viewWithTag(kReadMarkTag)))
        mark->setText(desc);
}

void ChatCore::IMchangeMessageDate(const foundation::Json& object) {
    if (!object.is_array() || object.size() < 2)
        return;
    const auto id = jsonText(object[0]);
    const auto date = jsonText(object[1]);
    if (!id || !date || date->empty())
        return;
    // Taken before changeDate, which can move the newest row away from the end and so make the
    // test on the last index give another answer.
    bool atBottom = followsNewest_;
    if (table_ && !atBottom) {
        for (const auto& path : table_->indexPathsForVisibleRows())
            atBottom = atBottom || path.row == window_->size() - 1;
    }
    const auto move = window_->changeDate(*id, *date);
    if (!move || !table_)
        return;
    if (move->from == move->to) {
        // Only its own cell, and the one under it, can have changed.
        std::vector<ui::IndexPath> paths;
        // The row under it is checked too, as its date line depends on the date above it. A row is
        // reloaded only if the window has dropped its cell while the table still shows one; the
        // row past the end is skipped when the changed one is last.
        for (const int i : {move->to, move->to + 1}) {
            if (i < window_->size() && !window_->builtCellAt(i) && table_->cellForRow({0, i}))
                paths.push_back({0, i});
        }
        if (!paths.empty())
            table_->reloadRows(paths, ui::RowAnimation::None);
        return;
    }
    // The row changed places, so the rows between its old and new positions have shifted as well
    // and the whole table is loaded again.
    table_->reloadData();
    if (atBottom)
        chatTableScrollToBottom(false);
}

void ChatCore::IMSynMessageReloadData(const foundation::Json& object) {
    // Only the sync of this conversation concerns it.
    const auto jid = jsonText(object);
    if (!jid || *jid != conversation_.jid)
        return;
    // Only rooms are noted in the store. Without a store the note is skipped, but the rows are
    // still loaded again.
    if (conversation_.isRoom()) {
        if (auto db = config_.store ? config_.store() : nullptr)
            db->TDInsertIntoLoadAllTableJID(conversation_.jid, std::string("1"));
    }
    // Starts over from the first page, so older pages the user had loaded are given up, and the
    // view goes to the newest row.
    window_->loadFirstPage();
    reloadTable();
    chatTableScrollToBottom(false);
}

void ChatCore::gotoShowGifNotice(const foundation::Json& object) {
    if (!object.is_object())
        return;
    // A missing ID becomes an empty string, which the test below turns away.
    const std::string id = foundation::jsonMemberString(object, "ID").value_or("");
    auto* nav = host_.chatNavigation();
    // Only the chat on screen that shows the tapped row opens the viewer.
    if (id.empty() || !window_->indexOf(id) || !nav || !table_ || !table_->window() || host_.chatIsBack())
        return;
    ShowGIFViewController::Dependencies deps;
    deps.app = &app_;
    deps.store = config_.store;
    auto viewer = std::make_shared<ShowGIFViewController>(deps);
    viewer->gifName = foundation::jsonMemberString(object, "name").value_or("");
    viewer->gifDesc = foundation::jsonMemberString(object, "desc").value_or("");
    viewer->messageID = id;
    // Only the presence of the member counts, not its value. The id is kept so that this row can
    // be drawn again when the chat comes back from the viewer.
    if (object.contains("MessageInfo"))
        reloadOnAppear_ = id;
    putAway();
    nav->pushViewController(viewer, true);
}

// Reads the first page again like a sync does, but does not ask for a scroll to the bottom.
void ChatCore::CleanMsgCacheData() {
    window_->loadFirstPage();
    reloadTable();
}

void ChatCore::clearTable2Complete() {
    window_->clear();
    reloadTable();
}

void ChatCore::JsonDownloadOthersPictureNotice(const foundation::Json& object) {
    if (!object.is_object())
        return;
    auto phone = object.find("Json_notice_phoneNum");
    // A value that is neither text nor an integer gives nullopt, which never equals the JID, so
    // such a notice is ignored as well.
    if (phone == object.end() || jsonText(*phone) != conversation_.jid)
        return;
    // The records stay and only the built cells are dropped, so each row is built afresh when the
    // table next asks for it.
    window_->invalidateAllCells();
    reloadTable();
}

void ChatCore::IMCollectMessage(const foundation::Json& object) {
    if (!object.is_array() || object.empty() || !object[0].is_number_integer())
        return;
    // The payload carries a row position, not a message id, so it only means something for the
    // rows as they are now. The range is checked on the long long, before the cast to int could
    // cut a large value down to a valid index.
    const auto index = object[0].get<long long>();
    if (index < 0 || index >= window_->size())
        return;
    menu_->collect(window_->wholeRow(static_cast<int>(index)));
}

// --- Mentions ---

IMMentionView* ChatCore::mentionBar() {
    // Null until there is a root view to hold the bar, so callers have to test the result. At a
    // root width of 320 the bar is 300 wide, with 10 points on each side.
    if (!mentionBar_ && root_) {
        mentionBar_ = std::make_shared<IMMentionView>(
            ui::Rect{10, 1, root_->bounds().width() - 20, 30});
        mentionBar_->setBackgroundColor(ui::Color::clear());
        mentionBar_->mentionLb()->setHidden(false);
        mentionBar_->ishiddenBtn()->setHidden(false);
        mentionBar_->gotoMentionBtn()->setHidden(false);
        mentionBar_->gotoMentionBtn()->addAction(
            ui::ControlEvent::TouchUpInside,
            lifetime_.bind(this, [](ChatCore& self, ui::Control&) { self.gotoMentionPlace(); }));
        mentionBar_->setRoomJID(conversation_.jid);
        mentionBar_->setStore(config_.store);
        // Its "×" hides it (and forgets the mentions) by itself.
        mentionBar_->ishiddenBtn()->addAction(
            ui::ControlEvent::TouchUpInside,
            lifetime_.bind(this, [](ChatCore& self, ui::Control&) { self.host_.chatMentionBarShown(false); }));
        // Starts hidden: checkMentionSelf shows it once its text is set.
        mentionBar_->setHidden(true);
        root_->addSubview(mentionBar_);
        root_->bringSubviewToFront(mentionBar_.get());
    }
    return mentionBar_.get();
}

void ChatCore::checkMentionSelf() {
    // The bar is made for the first mention, not for every room opened.
    if (mentionBar_ && !mentionBar_->isHidden()) {
        // Hidden before the store is asked, so a bar whose mentions are gone does not stay up. The
        // host hears of each change and can keep its own layout in step.
        mentionBar_->setHidden(true);
        host_.chatMentionBarShown(false);
    }
    auto db = config_.store ? config_.store() : nullptr;
    if (!db)
        return;
    // Kept in the member because gotoMentionPlace reads its last entry when the bar is tapped.
    mentionArr_ = db->getAllMentionSelfByRoomJID(conversation_.jid);
    if (!mentionArr_.is_array() || mentionArr_.empty())
        return;
    auto* bar = mentionBar();
    if (!bar)
        return;
    bar->mentionLb()->setText(mentionBarText(mentionArr_, host_.chatRoomMembers()));
    bar->setHidden(false);
    if (root_)
        root_->bringSubviewToFront(bar);
    host_.chatMentionBarShown(true);
}

void ChatCore::gotoMentionPlace() {
    if (!mentionArr_.is_array() || mentionArr_.empty())
        return;
    const auto& last = mentionArr_.back();
    auto id = last.is_object() && last.contains("MessageID") ? jsonText(last["MessageID"]) : std::nullopt;
    if (!id)
        return;
    const auto index = window_->indexOf(*id);
    // If the row is not in the window, nothing is cleared: the bar and the mentions stay, and a
    // tap works once older pages have brought the row in.
    if (!index)
        return;
    if (table_)
        table_->scrollToRow({0, *index}, ui::TableViewScrollPosition::Bottom, true);
    if (mentionBar_) {
        mentionBar_->setHidden(true);
        host_.chatMentionBarShown(false);
    }
    // The call names only the room, so one jump settles all of its mentions, not just the one
    // shown. Emptying the array makes a further tap do nothing.
    if (auto db = config_.store ? config_.store() : nullptr)
        db->deleteMentionMessageByRoomJID(conversation_.jid);
    mentionArr_ = foundation::Json::array();
}

}  // namespace chatcore
