// The five unread counters of the main tab bar and the application icon's
// total: recomputed from the message store's unread sums, or adjusted by the
// counts callers add and take away, the conversation's JID choosing the
// counter by its room-id prefix. The engine adds a message's count before
// its row is committed, so every post that rows changed (the ones the home
// tab's count follows too) recounts them all from the store: a count that
// an adjustment got wrong never stands past the next one. The question
// counter is the unread sum of the rows the question tab lists, whoever
// made their rooms; the icon's total is the sum of the counters.

#include "app/UnreadCountNotices.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "shell/AppDelegate.h"
#include "store/messages/IMDBAction.h"

namespace {

enum Tab : int { kHomeTab = 0, kListTab = 1, kQuestionTab = 2, kShortProcessTab = 3, kMineTab = 4 };

}  // namespace

std::string AppDelegate::getBadgeNumStr(std::int64_t count) {
    return count < 100 ? std::to_string(count) : "99+";
}

void AppDelegate::setIconBadgeNumber(std::int64_t number) {
    ui::Application::shared().setIconBadgeNumber(static_cast<int>(number));
}

void AppDelegate::showTabBadge(int index, std::int64_t count) {
    setBadgeValue(count <= 0 ? std::string() : getBadgeNumStr(count), index);
}

void AppDelegate::changeBadgeMode(const std::string& mode, std::int64_t num,
                                  const std::optional<std::string>& fromJID) {
    auto db = store();
    const bool add = mode == "add";
    const bool reduce = mode == "reduce";

    if (mode == "initial" && !fromJID) {
        const std::int64_t expert = db ? db->getMsgListTotalLookValues() : 0;
        const std::int64_t question = db ? db->getTDQueMsgTotalLookValues() : 0;
        const std::int64_t shortProcess =
            db ? db->getAllICTMessageLookValues() +
                     db->get900ChatTotalLookValues(std::string(kInviteMessagePreStr),
                                                   std::string("3")) +
                     db->getAllBusinessItemLookValues() + db->getShortProMsgTotalLookValues()
               : 0;
        const std::int64_t redPackets =
            db ? db->get900ChatTotalLookValues(std::string(kRedPacketsRoomIDPreStr),
                                               std::string("1"))
               : 0;
        expertBadgeNum_ = expert;
        questionBadgeNum_ = question;
        shortProcessBadgeNum_ = shortProcess;
        redPacketsNum_ = redPackets;
        // The icon also counts the unread notices the home tab keeps.
        noticeUnreadNum_ = db ? db->getTDNoticeTotalLookValues() : 0;
        allBadgeNum_ = expert + question + shortProcess + redPackets + noticeUnreadNum_;
        onMain([](AppDelegate& self) {
            const std::int64_t all = self.allBadgeNum_.load();
            self.setIconBadgeNumber(all > 99 ? 99 : all);
            self.showTabBadge(kListTab, self.expertBadgeNum_.load());
            self.showTabBadge(kQuestionTab, self.questionBadgeNum_.load());
            self.showTabBadge(kShortProcessTab, self.shortProcessBadgeNum_.load());
            self.showTabBadge(kHomeTab, self.tdNoticeNum_.load());
            self.showTabBadge(kMineTab, self.redPacketsNum_.load());
        });
        return;
    }

    const std::string jid = fromJID.value_or("");
    // "reduce" of a conversation that is a one-to-one chat takes nothing
    // away from the room sums: its messages were never counted there.
    auto reduction = [&]() -> std::int64_t {
        if (fromJID && db) {
            const MessageInfo row = db->GetOneQueListInfoByJID(jid);
            if (row.mMode.value_or("") == "chat")
                return 0;
        }
        return num;
    };
    // The counter and the total move together by `by` (add: by the count).
    auto adjust = [&](std::atomic<std::int64_t>& counter, std::int64_t by) {
        if (add)
            counter += num;
        else if (reduce)
            counter -= by;
        allBadgeNum_ = expertBadgeNum_ + questionBadgeNum_ + shortProcessBadgeNum_ + redPacketsNum_ +
                       noticeUnreadNum_;
    };
    int tab = kListTab;
    if (fromJID && jid.starts_with(kQueRoomIDPreStr)) {
        questionBadgeNum_ = db ? db->getTDQueMsgTotalLookValues() : 0;
        adjust(questionBadgeNum_, reduce ? reduction() : num);
        tab = kQuestionTab;
    } else if (fromJID &&
               (jid.starts_with(kShortProRoomIDPreStr) || jid.starts_with(kICTRoomIDPreStr) ||
                jid.starts_with(kInviteMessagePreStr) || jid.starts_with(kBusinessItemRoomIDStr))) {
        adjust(shortProcessBadgeNum_, num);
        tab = kShortProcessTab;
    } else if (fromJID && jid == kRedPacketsRoomIDPreStr) {
        redPacketsNum_ = db ? db->get900ChatTotalLookValues(std::string(kRedPacketsRoomIDPreStr),
                                                            std::string("1"))
                            : 0;
        adjust(redPacketsNum_, num);
        tab = kMineTab;
    } else {
        expertBadgeNum_ = db ? db->getMsgListTotalLookValues() : 0;
        adjust(expertBadgeNum_, reduce ? reduction() : num);
        tab = kListTab;
    }
    onMain([tab](AppDelegate& self) { self.refreshBadges(tab); });
}

void AppDelegate::refreshBadges(int tab) {
    const std::int64_t all = allBadgeNum_.load();
    setIconBadgeNumber(all <= 0 ? 0 : all > 99 ? 99 : all);
    std::int64_t count = 0;
    switch (tab) {
        case kListTab:
            count = expertBadgeNum_.load();
            break;
        case kQuestionTab:
            count = questionBadgeNum_.load();
            break;
        case kShortProcessTab:
            count = shortProcessBadgeNum_.load();
            break;
        case kMineTab:
            count = redPacketsNum_.load();
            break;
        default:
            count = tdNoticeNum_.load();
            break;
    }
    showTabBadge(tab, count);
}

void AppDelegate::observeUnreadCounts() {
    auto weak = weak_from_this();
    for (const char* name : app::kUnreadCountNotifications) {
        center().removeObserver(this, name);
        center().addObserver(this, name, [weak](const foundation::Notification&) {
            if (auto self = weak.lock())
                self->recountBadgesSoon();
        });
    }
}

void AppDelegate::recountBadgesSoon() {
    // One recount stands for every post that came while it waited: a burst
    // of thousands reads the sums a few times, not once a message.
    if (badgeRecountPending_.exchange(true))
        return;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    foundation::DispatchQueue::global()->async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->badgeRecountPending_ = false;
        self->changeBadgeMode("initial", 0, std::nullopt);
    });
}
