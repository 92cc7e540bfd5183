/*
 * Sends a failed message again after asking the user. A tap stores the row and shows a sheet; the
 * sheet's answer leads either to startreSendOperation or to an SMS. Sending again reads the row
 * afresh, marks its cell as sending, renews the connection or the room when needed, and lets
 * sendFailMessage choose the way by the kind of message. The tapped row, the sheet and the waiting
 * timer are single members, so a new tap takes the place of the one before.
 */
#include "chat/screen/core/ChatResend.h"

#include "app/MySingleton.h"
#include "chat/screen/core/ChatEngine.h"
#include "chat/screen/core/ChatRowStatus.h"
#include "chat/screen/core/ChatSender.h"
#include "chat/screen/core/ChatStoredRow.h"
#include "chat/screen/core/ChatUploads.h"
#include "messaging/body/MessageBody.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "store/messages/IMDBAction.h"

namespace chatcore {

namespace {

std::string text(const std::optional<std::string>& value) { return value.value_or(std::string()); }

bool isQuestionRow(const MessageInfo& row) { return !text(row.mQueId).empty(); }

// An expression is style "6", or subtype "2" within a question; markSending leaves the status text
// of such rows as it is.
bool isExpressionRow(const MessageInfo& row) {
    return row.mStyle == std::optional<std::string>("6") ||
           (isQuestionRow(row) && row.mQueSubtype == std::optional<std::string>("2"));
}

}  // namespace

ChatResend::ChatResend(Parts parts) : parts_(std::move(parts)) {}

// The timer and the sheet could both still call back, so each is cut off here as well as through
// the lifetime.
ChatResend::~ChatResend() {
    lifetime_.end();
    if (delayed_)
        delayed_->invalidate();
    if (sheet_)
        sheet_->setDelegate({});
}

void ChatResend::onClickReSendMeg(const MessageInfo& row) {
    // Copied, because the answer comes long after this call has returned.
    reSendInfo_ = row;
    const bool text = row.mStyle == std::optional<std::string>("1");
    std::vector<std::string> others{foundation::localizedString("再试一次")};
    // Only style "1", plain text, can also go by SMS.
    if (text)
        others.push_back(foundation::localizedString("短信发送"));
    sheet_ = std::make_shared<ui::ActionSheet>(foundation::localizedString("此信息尚未送达!"),
                                               std::weak_ptr<ui::ActionSheetDelegate>(),
                                               foundation::localizedString("No"), std::string(),
                                               std::move(others));
    // The tag tells the dismissal handler whether the sheet has the SMS button.
    sheet_->setTag(text ? kSheetWithSMSTag : kSheetTag);
    sheet_->setBackgroundColor(ui::Color::white());
    // The sheet holds its delegate weakly; the handle dies with this object.
    sheet_->setDelegate(lifetime_.of<ui::ActionSheetDelegate>(this).weak());
    sheet_->showInView(parts_.view ? parts_.view() : nullptr);
}

void ChatResend::didDismissWithButtonIndex(ui::ActionSheet& sheet, int index) {
    // Cancelling, or a dismissal with a negative index, sends nothing.
    if (index == sheet.cancelButtonIndex() || index < 0)
        return;
    const int first = sheet.firstOtherButtonIndex();
    if (index == first)
        startreSendOperation();
    else if (sheet.tag() == kSheetWithSMSTag && index == first + 1)
        sendFailedTextBySMS();
}

MessageInfo ChatResend::readRow(const std::string& messageId) const {
    return storedRow(*parts_.conversation, parts_.store, messageId);
}

// Changes the cell on the screen in place and touches neither store nor engine. Without a cell
// there is nothing to mark and the sending goes on; a view that is missing or of another type is
// skipped.
void ChatResend::markSending(const MessageInfo& row) {
    ui::View* cell = parts_.cellOf ? parts_.cellOf(text(row.mMessageID)) : nullptr;
    if (!cell)
        return;
    if (!isExpressionRow(row)) {
        if (auto* label = dynamic_cast<ui::Label*>(cell->viewWithTag(kStatusLabelTag))) {
            label->setText(foundation::localizedString("Waiting"));
            label->setTextColor(ui::Color::gray());
        }
    }
    if (auto* resend = dynamic_cast<ui::Control*>(cell->viewWithTag(kResendButtonTag))) {
        resend->setHidden(true);
        resend->setEnabled(false);
    }
    if (auto* spinner = dynamic_cast<ui::ActivityIndicatorView*>(cell->viewWithTag(kSendingIndicatorTag)))
        spinner->startAnimating();
    // Dimmed while sending; startreSendOperation sets it back to 1.0 if nothing could be sent.
    if (auto* body = cell->viewWithTag(kBodyTag))
        body->setAlpha(0.6);
    for (int tag : {kStatusLabelTag, kTimeTag}) {
        if (auto* view = cell->viewWithTag(tag))
            view->setHidden(true);
    }
}

void ChatResend::startreSendOperation() {
    if (!reSendInfo_)
        return;
    // Only the id of the tapped row is used; the content comes from the store, as it may have
    // changed while the sheet was open. A result without an id ends the attempt before the cell is
    // touched.
    const MessageInfo row = readRow(text(reSendInfo_->mMessageID));
    if (text(row.mMessageID).empty())
        return;
    markSending(row);
    // Runs at once or from the timer, and so holds its own copy of the row.
    auto resend = [this, row] {
        if (!sendFailMessage(row)) {
            // Nothing went out: the row shows its failed look again.
            const std::string id = text(row.mMessageID);
            // "4" is the failed status, the one for which ChatPlainCell shows its resend button.
            if (parts_.redraw)
                parts_.redraw(id, "4");
            if (ui::View* cell = parts_.cellOf ? parts_.cellOf(id) : nullptr)
                if (auto* body = cell->viewWithTag(kBodyTag))
                    body->setAlpha(1.0);
        }
    };
    // A failed connection is started anew; otherwise a room is left and joined again. Either needs
    // time before a message can go out, so the sending is put off. A one-to-one chat with no
    // failed connection sends straight away.
    ChatEngine& engine = *parts_.engine;
    bool wait = false;
    if (engine.isXmppStatus() == ChatEngine::kStatusFailed) {
        engine.xmppInit();
        wait = true;
    } else if (parts_.conversation->isRoom()) {
        engine.leaveRoom(parts_.conversation->jid);
        engine.joinRoom(parts_.conversation->jid);
        wait = true;
    }
    if (!wait) {
        resend();
        return;
    }
    if (delayed_)
        delayed_->invalidate();
    // The wait is turned into whole milliseconds: 2.5 seconds would give 2500. resend holds this
    // object directly, so it is the binding to lifetime_ that ties the timer's call to the
    // object's life.
    delayed_ = foundation::Timer::scheduled(
        std::chrono::milliseconds(static_cast<int>(kReconnectWaitSeconds * 1000)), false,
        lifetime_.bind(this, [resend](ChatResend&, foundation::Timer&) { resend(); }));
}

// True means the message was handed on, not that it arrived; false means nothing was started. The
// old message id goes along on every path, which ties the sending to the existing row.
bool ChatResend::sendFailMessage(const MessageInfo& row) {
    const std::string id = text(row.mMessageID);
    const std::string style = text(row.mStyle);
    ChatSender& sender = *parts_.sender;
    // Question rows are decided by subtype alone and return from this block, so the style checks
    // below never see them.
    if (isQuestionRow(row)) {
        const std::string subtype = text(row.mQueSubtype);
        // This subtype's text has to be wrapped again in a "1001" body with the question's id; "2"
        // and "7" send the stored message as it stands.
        if (subtype == "1") {
            auto body = messaging::body::extensionBody(
                "1001", {{"subtype", "1"},
                         {"bizid", parts_.conversation->queId},
                         {"text", text(row.mMessage)}});
            if (!body.isOk())
                return false;
            sender.sendTextMessage(*body, id);
            return true;
        }
        if (subtype == "2" || subtype == "7") {
            sender.sendTextMessage(text(row.mMessage), id);
            return true;
        }
        // Files can go out only through the uploads; when these are absent or cannot upload now,
        // the answer is false and the row goes back to its failed look.
        if ((subtype == "3" || subtype == "4" || subtype == "5") && parts_.uploads &&
            parts_.uploads->canUpload()) {
            parts_.uploads->completeAndSend(id);
            return true;
        }
        return false;
    }
    if (style == "1" || style == "6" || style == "7" || style == "22") {
        sender.sendTextMessage(text(row.mMessage), id);
        return true;
    }
    if (ChatUploads::carriesFiles(row) && parts_.uploads && parts_.uploads->canUpload()) {
        parts_.uploads->completeAndSend(id);
        return true;
    }
    return false;
}

// Sends the text as it was when tapped, without reading the row again.
void ChatResend::sendFailedTextBySMS() {
    if (!reSendInfo_ || !parts_.app)
        return;
    const ChatConversation& c = *parts_.conversation;
    // No value and an empty list differ: a mode other than the three named leaves it unset, while
    // a room whose store cannot be opened gives an empty list.
    std::optional<std::vector<std::string>> recipients;
    if (c.mode == "chat") {
        recipients = std::vector<std::string>{c.jid};
    } else if (c.mode == "room" || c.mode == "gs") {
        auto db = parts_.store ? parts_.store() : nullptr;
        recipients = db ? db->getRoomMember(c.jid) : std::vector<std::string>{};
    }
    parts_.app->sendSMSToMobile(recipients, "sms_IM_Style_1", text(reSendInfo_->mMessage));
}

}  // namespace chatcore
