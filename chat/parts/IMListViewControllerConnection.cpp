// The messaging connection as the conversation list shows it (title, the
// not-connected row, a 60 s time-out on connecting), and the notifications
// that keep the list current.

#include "app/ListNewMessage.h"
#include "app/MySingleton.h"
#include "chat/parts/ConnectionTitleView.h"
#include "chat/parts/IMListViewController.h"
#include "chat/parts/TextValue.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "store/messages/IMDBAction.h"

using foundation::Json;
using foundation::Notification;

namespace {

// Turns a number of seconds, which may have a fraction, into the clock's own duration for the
// timers and delays below.
constexpr auto seconds(double s) {
    return std::chrono::duration_cast<foundation::Clock::Duration>(
        std::chrono::duration<double>(s));
}

// Anything but a string reads as empty, so a notice with an unexpected payload is treated by the
// handlers like one without any.
std::string jsonText(const Json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Every handler changes the screen: one arriving on another thread goes to the
// main queue first, and none runs once the screen is gone.
foundation::NotificationCenter::Callback onMain(
    ui::Alive<IMListViewController> screen,
    std::function<void(IMListViewController&, const Notification&)> handler) {
    // The returned callback holds only the Alive handle, not the screen, so an observer does not
    // keep the screen in memory.
    return [screen = std::move(screen), handler = std::move(handler)](const Notification& n) {
        // The block takes copies of the handle, the handler and the notification, because it may
        // run after the callback has returned.
        auto run = [screen, handler, n] {
            // The handle is locked when the block runs, not when it is queued: the screen may go
            // away in between. The locked pointer keeps it alive until the handler ends.
            if (auto self = screen.lock())
                handler(*self, n);
        };
        // On the main queue the handler runs at once, so the poster finds the screen already
        // updated when its post returns.
        if (foundation::DispatchQueue::main()->isCurrent())
            run();
        else
            foundation::DispatchQueue::main()->async(run);
    };
}

}  // namespace

std::string IMListViewController::titleText() const {
    return titleView_ ? titleView_->title() : std::string();
}

bool IMListViewController::isTitleIndicatorRunning() const {
    return titleView_ && titleView_->isIndicatorRunning();
}

// Brings title and not-connected row in line with the engine's present state. No engine counts as
// disconnected, and a status that is neither disconnected nor connecting counts as connected.
void IMListViewController::showWhichTableHeader() {
    auto engine = app().messagingEngine();
    const int status = engine ? engine->isXmppStatus() : kXmppStatusDisconnected;
    if (status == kXmppStatusDisconnected)
        showHeaderViewForIMDisconnect();
    else if (status == kXmppStatusConnecting)
        showHeaderViewForIMConnecting();
    else
        showHeaderViewForIMConnected();
}

// Like its two siblings, does nothing in expert mode or before the title view exists.
void IMListViewController::showHeaderViewForIMConnected() {
    if (isShowQuestionMsg_ || !titleView_)
        return;
    titleView_->setTitleString("专家", false);
    deleteCell0();
}

void IMListViewController::showHeaderViewForIMConnecting() {
    if (isShowQuestionMsg_ || !titleView_)
        return;
    titleView_->setTitleString(foundation::localizedString("连接中..."), true);
    deleteCell0();
}

void IMListViewController::showHeaderViewForIMDisconnect() {
    if (isShowQuestionMsg_ || !titleView_)
        return;
    titleView_->setTitleString("专家(未连接)", false);
    // Any present row is taken out before a new one goes in, so repeated calls leave exactly one
    // not-connected row.
    deleteCell0();
    insertNoConnectRow();
}

// Puts the row at the front, the place where deleteCell0 looks for it. Before the view is loaded
// only the array changes.
void IMListViewController::insertNoConnectRow() {
    // The array changes before the table is told, because the table asks for its rows again while
    // inserting and the counts must agree.
    listArray_.insert(listArray_.begin(), Row(std::string(kNoConnectRow)));
    if (isViewLoaded()) {
        // The row must show even when the list is empty.
        listTableView_->setHidden(false);
        tableBGView_->setHidden(true);
        listTableView_->insertRows({ui::IndexPath(0, 0)}, ui::RowAnimation::None);
    }
}

// Removes the not-connected row if there is one. Only the front entry is looked at, and a
// conversation standing there is left alone, so the call may be repeated freely.
void IMListViewController::deleteCell0() {
    if (listArray_.empty() || !std::holds_alternative<std::string>(listArray_.front()))
        return;
    listArray_.erase(listArray_.begin());
    if (isViewLoaded()) {
        listTableView_->deleteRows({ui::IndexPath(0, 0)}, ui::RowAnimation::None);
        // With the last row gone, the layout must decide anew what an empty list shows.
        if (listArray_.empty())
            LayoutListView();
    }
}

// Starts the time-out of a connection attempt. A timer already running is kept, so a second
// connecting notice does not lengthen the wait.
void IMListViewController::startImConnectingTimer() {
    if (isShowQuestionMsg_ || isConnectingTimerRunning())
        return;
    // The timer repeats, so it goes on until someone invalidates it: its own handler, a status
    // notice or a failed start.
    ICTimer_ = foundation::Timer::scheduled(
        seconds(kConnectTimeoutSeconds), true,
        ui::whileAlive(this, [](IMListViewController& self, foundation::Timer&) {
            self.handleImConnectingTimer();
        }));
}

// Gives up an attempt that took too long: closes the connection, stops the timer and corrects the
// title where no status notice will do it.
void IMListViewController::handleImConnectingTimer() {
    if (isShowQuestionMsg_)
        return;
    auto engine = app().messagingEngine();
    // The status must be read before disconnectXMPP, after which it could no longer tell whether
    // an attempt was under way.
    const bool wasDisconnected = !engine || engine->isXmppStatus() == kXmppStatusDisconnected;
    if (engine)
        engine->disconnectXMPP();
    if (ICTimer_)
        ICTimer_->invalidate();
    // An engine that never started connecting sends no status notice: the
    // title shows the real state now.
    if (wasDisconnected)
        showWhichTableHeader();
}

// Shows the connecting state first and starts the engine a little later, with the time-out already
// running.
void IMListViewController::gotoConnectXMPP() {
    showHeaderViewForIMConnecting();
    startImConnectingTimer();
    foundation::DispatchQueue::main()->asyncAfter(
        seconds(kStateDelaySeconds), ui::whileAlive(this, [](IMListViewController& self) {
            auto engine = self.app().messagingEngine();
            // Without an engine the time-out started above ends the attempt: its handler finds no
            // engine either and shows the disconnected header.
            if (!engine)
                return;
            engine->xmppInit();
            // Nothing was started (the engine waits for a store that can keep
            // messages, or has no account): the title does not claim otherwise.
            if (engine->isXmppStatus() == kXmppStatusDisconnected) {
                // The attempt is already over, so its time-out must not fire later and disconnect
                // a newer one.
                if (self.ICTimer_)
                    self.ICTimer_->invalidate();
                self.showWhichTableHeader();
            }
        }));
}

// Reads one conversation again and redraws only its row. It stops at the first match the table has
// a cell for; an empty jid or an unloaded view does nothing.
void IMListViewController::reloadCellByJid(const std::string& jid) {
    if (jid.empty() || !isViewLoaded())
        return;
    for (std::size_t i = 0; i < listArray_.size(); ++i) {
        const auto* record = std::get_if<ConversationRow>(&listArray_[i]);
        if (!record)
            continue;
        const std::string_view mode = record->mode();
        // A room is known by its roomJID and a chat by its phoneJID. Other modes, such as group
        // sends, do not match here.
        const bool matches = (mode == "room" && record->roomJID() == jid) ||
                             (mode == "chat" && record->phoneJID() == jid);
        if (!matches)
            continue;
        const ui::IndexPath path(0, static_cast<int>(i));
        // A matching row without a cell in the table is passed over, which also saves reading the
        // store for it.
        if (!listTableView_->cellForRow(path))
            continue;
        // The array gets the new record before the reload below, as the table fills the cell from
        // it. Without a store the row is redrawn from the old record.
        if (auto db = store())
            listArray_[i] =
                ConversationRow::of(db->GetOneListInfoByModeAndJID(std::string(mode), jid));
        listTableView_->beginUpdates();
        listTableView_->reloadRows({path}, ui::RowAnimation::None);
        listTableView_->endUpdates();
        return;
    }
}

// --- Observers ---

void IMListViewController::addNotificationInIMList() {
    const auto alive = ui::alive(this);
    using Self = IMListViewController;
    center().addObserver(
        this, "ListXMPPStatus",
        onMain(alive, [](Self& self, const Notification& n) { self.onListXMPPStatus(n); }));
    // Covers attempts that did not start in gotoConnectXMPP, so they get the same title and
    // time-out.
    center().addObserver(this, "xmppStatusConnecttingNotice",
                         onMain(alive, [](Self& self, const Notification&) {
                             self.showHeaderViewForIMConnecting();
                             self.startImConnectingTimer();
                         }));
    center().addObserver(
        this, "modifyIsSetAvatarNotice",
        onMain(alive, [](Self& self, const Notification&) { self.showWhichTableHeader(); }));
    center().addObserver(this, "ReloadMsgListCellByJid",
                         onMain(alive, [](Self& self, const Notification& n) {
                             if (self.isOnScreen())
                                 self.reloadCellByJid(jsonText(n.object));
                         }));
    center().addObserver(this, "CleanMsgCacheData",
                         onMain(alive, [](Self& self, const Notification&) {
                             if (!self.isOnScreen())
                                 return;
                             self.createListArray();
                             self.listTableView_->reloadData();
                         }));
}

void IMListViewController::addNotificationForTD() {
    // Dropping the former set first means a second call does not register each handler twice,
    // which would reload the list twice for one message.
    removeNotificationForTD();
    const auto alive = ui::alive(this);
    using Self = IMListViewController;
    visibleObservers_ = {
        center().addObserver(
            this, "ListNewMessage",
            onMain(alive, [](Self& self, const Notification& n) { self.onListNewMessage(n); })),
        center().addObserver(
            this, "IMListTableViewReloadDataNotice",
            onMain(alive, [](Self& self, const Notification&) { self.onReloadData(); })),
        center().addObserver(
            this, "JsonDownloadOthersPictureNotice",
            onMain(alive,
                   [](Self& self, const Notification& n) { self.onDownloadOthersPicture(n); })),
        center().addObserver(
            this, "gotoInfoFromMyGuoupsView",
            onMain(alive, [](Self& self,
                             const Notification& n) { self.gotoInfoFromMyGuoupsView(n.object); })),
    };
}

// Clearing the tokens after removal lets this be called again, or before any were added, without
// effect.
void IMListViewController::removeNotificationForTD() {
    for (auto token : visibleObservers_)
        center().removeObserver(token);
    visibleObservers_.clear();
}

// Any status notice ends the time-out. "1" is shown at once, while "0" waits and then asks the
// engine; another value only stops the timer.
void IMListViewController::onListXMPPStatus(const Notification& n) {
    if (ICTimer_ && ICTimer_->isValid())
        ICTimer_->invalidate();
    const std::string state = jsonText(n.object);
    if (state == "1") {
        showHeaderViewForIMConnected();
    } else if (state == "0") {
        // What the engine is by then: a session that came back meanwhile is
        // not shown as lost.
        foundation::DispatchQueue::main()->asyncAfter(
            seconds(kStateDelaySeconds),
            ui::whileAlive(this, [](IMListViewController& self) { self.showWhichTableHeader(); }));
    }
}

void IMListViewController::onListNewMessage(const Notification& n) {
    // One reload for the whole post; each room it names (a gathered burst
    // names several) gets its members read again.
    std::vector<std::string> rooms;
    bool listed = false;
    for (const auto& object : app::listNewMessageObjects(n)) {
        std::string mode;
        std::string jid;
        // An object that is not a pair of mode and jid leaves both texts empty. It still counts as
        // listed below, so the list is reloaded, but no room is read again.
        if (object.is_array() && object.size() >= 2) {
            mode = jsonText(object[0]);
            jid = jsonText(object[1]);
        }
        // Conversations with this prefix do not appear as news here: a post that names only such
        // ones causes no reload at all.
        if (jid.starts_with(kShortProRoomIDPreStr))
            continue;
        listed = true;
        if (mode == "room")
            rooms.push_back(jid);
    }
    if (!listed)
        return;
    createListArray();
    // The members must be renewed before reloadData, because the cells draw their faces from
    // memberDic_. Without a store the old members stay.
    if (auto db = store(); db) {
        for (const auto& jid : rooms)
            memberDic_[jid] = db->getRoomMemberAndRole(jid);
    }
    listTableView_->reloadData();
    // Comes after the list is rebuilt, so that the not-connected row stands in front of the new
    // rows if the engine is disconnected.
    showWhichTableHeader();
}

// Rebuilds rows and members as a whole, in contrast to a new message, which renews only the rooms
// it names.
void IMListViewController::onReloadData() {
    createListArray();
    createMemberDic();
    listTableView_->reloadData();
    showWhichTableHeader();
}

// Redraws the list when a picture arrives for a number that it shows in some row. A payload that
// is no object, or has no number, is ignored.
void IMListViewController::onDownloadOthersPicture(const Notification& n) {
    const std::string mobile =
        n.object.is_object() ? jsonText(n.object.value("Json_notice_phoneNum", Json())) : "";
    if (mobile.empty())
        return;
    for (const auto& row : listArray_) {
        const auto* record = std::get_if<ConversationRow>(&row);
        if (record && record->phoneJID() == mobile) {
            // One reload covers the whole table, so the search ends at the first match.
            listTableView_->reloadData();
            return;
        }
    }
}
