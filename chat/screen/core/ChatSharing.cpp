/*
 * Carries messages out of the open chat along two paths. For an outside target, the pressed row is
 * reduced to a dictionary and a plain text, and the chosen panel key decides which port gets which
 * of them. For another conversation, the target is kept in the object until the user confirms;
 * then the row is stored under the target, handed to the engine and put on the waiting list, in
 * that order. Music requests take the same three steps in the open chat. The pressed message is
 * read from the menu at the moment of each action, so nothing here keeps its own record of it.
 */
#include "chat/screen/core/ChatSharing.h"

#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "chat/screen/cells/XLASBasicHTMLParser.h"
#include "chat/screen/core/ChatEngine.h"
#include "chat/screen/core/ChatMessageMenu.h"
#include "chat/screen/core/ChatSender.h"
#include "chat/screen/core/ChatVoice.h"
#include "messaging/body/MessageBody.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/LocalizedStrings.h"
#include "store/messages/IMDBAction.h"

namespace chatcore {

using chatparts::textOf;

namespace {

constexpr const char* kShareSubject = "帖子分享";

// A missing key, a value of another type and a non-object all read as empty text. A songId sent as
// the number 12 gives "", where a plain get of a string would throw.
std::string member(const foundation::Json& object, const char* key) {
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Has to name the same styles that shareOf handles: a style listed only here would open the panel,
// but choosing a target would then do nothing.
bool isSharedStyle(const std::string& style) {
    return style == "14" || style == "15" || style == "101";
}

// The page text a row shares. Rows of a post keep the page in the small
// name column when they have a web version; a post without one keeps it in
// the big column, and a room link keeps no page text at all: their small
// name is the placeholder, which is no text to send anybody.
std::string pageText(const MessageInfo& row, const std::string& style) {
    const std::string& small = textOf(row.mSmallImageNameOrRecordTime);
    if (!small.empty() && small != "kovara")
        return small;
    // The placeholder counts as no text in the big column too. A "14" row with "kovara" in both
    // columns gives an empty page and does not fall through to the message column.
    if (style == "14" || style == "15")
        return textOf(row.mBigImageOrRecordURL) == "kovara" ? std::string()
                                                            : textOf(row.mBigImageOrRecordURL);
    // A "101" row without a usable small name ends here. Its message column is also its address,
    // so shareOf then puts the same string under both keys.
    return textOf(row.mMessage);
}

}  // namespace

std::optional<ChatSharing::Share> ChatSharing::shareOf(const MessageInfo& row) {
    const std::string& style = textOf(row.mStyle);
    const std::string page = pageText(row, style);
    Share share;
    // Posts keep their address inside the page's markup, so the markup is parsed first, and both
    // the plain text and the link come from the parsed result.
    if (style == "14" || style == "15") {
        ui::AttributedString text(page);
        XLASBasicHTMLParser::processMarkupInAttributedString(text);
        const std::string plain = text.string();
        // The post's address is the link its text begins with. A text that
        // begins otherwise (or is empty) has none: it is shared as it is.
        std::string link;
        // Attributes can be read at index 0 only when there is a first character, so the empty
        // check has to come first.
        if (!text.empty())
            link = text.attributesAt(0).link.value_or(std::string());
        share.dic = {{kShareContentKey, plain}, {kShareWXWebUrlKey, link}};
        // Plain text "Title" with link "L" is shared as "Title,L"; without a link no comma is
        // added.
        share.text = link.empty() ? plain : plain + "," + link;
        return share;
    }
    // The address goes into the dictionary only. Microblogs, text messages and mails get the page
    // text without it.
    if (style == "101") {
        share.dic = {{kShareContentKey, page}, {kShareWXWebUrlKey, textOf(row.mMessage)}};
        share.text = page;
        return share;
    }
    return std::nullopt;
}

std::vector<std::string> ChatSharing::panelKeysFor(const MessageInfo& row) {
    if (!isSharedStyle(textOf(row.mStyle)))
        return {};
    return {Fun_Kerul_HY,   Fun_Kerul_PYQ,  Fun_WeiXin_HY, Fun_WeiXin_PYQ,
            Fun_Tencent_WB, Fun_Sina_WB,    Fun_SMS,       Fun_Email};
}

ChatSharing::ChatSharing(Parts parts) : parts_(std::move(parts)) {}

ChatSharing::~ChatSharing() {
    // Ended before the rest is taken down, so the callbacks bound through it do not reach a
    // half-destroyed object.
    lifetime_.end();
    if (center_)
        center_->removeObserver(this);
    // The alert is shared and can outlast this object, so it must stop reporting here.
    if (confirm_)
        confirm_->setDelegate({});
    if (funMenu_) {
        // The panel holds a plain pointer to this object as its delegate. It is cleared before the
        // panel is emptied and taken off the screen.
        funMenu_->setDelegate(nullptr);
        funMenu_->reset();
        funMenu_->removeFromSuperview();
    }
}

// Only remembers the view; the panel itself is made by the first funMenu call. The view is not
// owned, so it has to be alive still when that call comes.
void ChatSharing::buildPanel(ui::View& root) { root_ = &root; }

// Creates the panel once and returns the same one afterwards. It returns null as long as
// buildPanel has not been called, which imMore checks for.
FunctionMenu* ChatSharing::funMenu() {
    if (!funMenu_ && root_) {
        funMenu_ = std::make_shared<FunctionMenu>();
        funMenu_->setDelegate(this);
        root_->addSubview(funMenu_);
    }
    return funMenu_.get();
}

void ChatSharing::imMore() {
    if (!funMenu() || !parts_.menu)
        return;
    // Emptied before the checks below, so that an early return leaves no entries of an earlier
    // message in the panel.
    funMenu_->functionItemsArray().clear();
    const auto& pressed = parts_.menu->pressed();
    if (!pressed)
        return;
    auto keys = panelKeysFor(*pressed);
    if (keys.empty())
        return;
    funMenu_->setFunctionItemsArray(std::move(keys));
    // Views added to the screen after the panel would otherwise lie over it.
    if (auto* parent = funMenu_->superview())
        parent->bringSubviewToFront(funMenu_.get());
    funMenu_->animateOpen();
}

void ChatSharing::menuItemSelected(const std::string& itemKey) {
    if (!parts_.menu || !parts_.menu->pressed() || !parts_.app)
        return;
    // A copy, so the rest of the method does not depend on the menu keeping its pressed message.
    // The share follows the message pressed now, even if the panel was filled for another.
    const MessageInfo row = *parts_.menu->pressed();
    const auto share = shareOf(row);
    if (!share)
        return;
    MySingleton& app = *parts_.app;
    if (itemKey == Fun_Sina_WB || itemKey == Fun_Tencent_WB) {
        app.shareToWeiBoWithPlatform(
            itemKey == Fun_Sina_WB ? kSharePlatformSina : kSharePlatformTencent, share->text);
    } else if (itemKey == Fun_WeiXin_HY || itemKey == Fun_WeiXin_PYQ) {
        // A post without an address would go out as a card that opens
        // nothing: it goes as its text instead.
        const bool noAddress = share->dic[kShareWXWebUrlKey] == "" && textOf(row.mStyle) != "101";
        // A "14" row with an empty address is passed on with style "1", and with a link it keeps
        // "14". A "101" row keeps its own style in either case.
        app.shareToWXWithPlatform(itemKey == Fun_WeiXin_HY ? kSharePlatformWechatSession
                                                           : kSharePlatformWechatTimeline,
                                  noAddress ? std::string("1") : textOf(row.mStyle), share->dic);
    } else if (itemKey == Fun_SMS) {
        app.sendSMSToMobile(std::nullopt, "sms_Share", share->text);
    } else if (itemKey == Fun_Email) {
        auto composer = app.mailComposer();
        // Checked before anything is composed. The hint appears only if the screen supplied an
        // alert callback; without one the choice ends silently.
        if (!composer || !composer->canSendMail()) {
            if (parts_.alert)
                parts_.alert(foundation::localizedString(
                    "您还没有设置您的‘邮件’,为了能更好的使用该功能,请在‘设置-邮件、通讯录、日历’中添加您的账户!"));
            return;
        }
        MailComposition mail;
        mail.title = "New Message";
        mail.subject = kShareSubject;
        mail.body = share->text;
        mail.isHTML = false;
        // The composer answers later, possibly after the chat was closed, so its answer is bound
        // to this object's lifetime and not to a bare pointer.
        composer->present(std::move(mail),
                          lifetime_.bind(this, [](ChatSharing& self, MailComposeResult result,
                                                  const MailComposition&) {
                              self.mailComposeController(result);
                          }));
    }
    // The two entries of our own circles share nothing yet.
}

// Every result is reported, a cancelled mail included. A value outside the four known ones is
// reported as a failure.
void ChatSharing::mailComposeController(MailComposeResult result) {
    std::string message;
    switch (result) {
        case MailComposeResult::Cancelled:
            message = foundation::localizedString("Cancel sending mail");
            break;
        case MailComposeResult::Saved:
            message = "邮件保存成功";
            break;
        case MailComposeResult::Sent:
            message = foundation::localizedString("Mail sent successfully");
            break;
        case MailComposeResult::Failed:
        default:
            message = foundation::localizedString("Mail sending failed");
            break;
    }
    // The delegate is left empty because this alert has nothing to report back;
    // clickedButtonAtIndex is meant for the share confirmation.
    std::make_shared<ui::AlertView>("", message, std::weak_ptr<ui::AlertViewDelegate>(), "OK")
        ->show();
}

// --- Sending into another conversation ---

void ChatSharing::singleSelectionCompletedWithJID(const std::string& jid, const std::string& mode) {
    // Kept until the alert is answered, since sendIMWithShare takes its target from these two
    // fields.
    shareJID_ = jid;
    shareMode_ = mode;
    // Detaches an earlier confirmation. If A was chosen and then B, the alert for A could
    // otherwise still confirm, and would send to B.
    if (confirm_)
        confirm_->setDelegate({});
    confirm_ = std::make_shared<ui::AlertView>(
        "", foundation::localizedString("分享给好友!"),
        lifetime_.of<ui::AlertViewDelegate>(this).weak(), foundation::localizedString("稍后分享"),
        std::vector<std::string>{foundation::localizedString("确定")});
    confirm_->setTag(kShareConfirmTag);
    confirm_->show();
}

// Index 1 is the confirming button, the first one after the cancel button at index 0. The tag
// keeps answers of other alerts from sending anything.
void ChatSharing::clickedButtonAtIndex(ui::AlertView& alert, int index) {
    if (alert.tag() == kShareConfirmTag && index == 1)
        sendIMWithShare();
}

std::optional<std::string> ChatSharing::sendIMWithShare() {
    if (!parts_.menu || !parts_.menu->pressed() || !parts_.app || !parts_.engine ||
        shareJID_.empty())
        return std::nullopt;
    const MessageInfo pressed = *parts_.menu->pressed();
    // The sender keeps a reference to this conversation, so it must be declared before the sender
    // and live at least as long.
    ChatConversation target;
    target.jid = shareJID_;
    target.mode = shareMode_;
    // The screen shows a new row only when the target is the chat already open; for another
    // conversation the row is just stored.
    const bool openHere = parts_.conversation && shareJID_ == parts_.conversation->jid;
    // The target's own sender stores the row in the target's columns (and
    // the room's id list), exactly as a message written there would be.
    ChatSender sender(target, parts_.store, parts_.engine, *parts_.app,
                      [this, openHere](const std::string&) {
                          if (openHere && parts_.appendRow)
                              parts_.appendRow();
                      });
    ChatSender::Row row;
    row.style = textOf(pressed.mStyle);
    row.message = textOf(pressed.mMessage);
    // The stored message text goes out unchanged and the columns below are copied with it, so the
    // new row points at the same files and nothing is uploaded again.
    row.body = row.message;
    row.bigURL = textOf(pressed.mBigImageOrRecordURL);
    row.smallURL = textOf(pressed.mSmallImageURL);
    row.bigName = textOf(pressed.mBigImaggOrRecordName);
    row.smallName = textOf(pressed.mSmallImageNameOrRecordTime);
    const auto stored = sender.storeRow(row);
    // A row the store refused has no usable id, so the message must not reach the engine.
    if (stored.outcome != ChatSender::Outcome::Sent)
        return std::nullopt;
    // The id given by storeRow is used for both the message and its wait, so that a receipt or a
    // time-out finds the new row and not the pressed one.
    parts_.engine->sendMessageTo(target.jid, row.body, stored.messageId, target.mode);
    sender.messageStartSending(stored.messageId, kShareWaitSeconds);
    return stored.messageId;
}

// --- Music ---

std::optional<std::string> ChatSharing::SendMusicNotice(const foundation::Json& object) {
    // Builds the body before storing, so a request that cannot be encoded leaves no row behind.
    // Fields missing from the request travel as empty strings.
    if (!object.is_object() || !parts_.sender || !parts_.engine || !parts_.conversation)
        return std::nullopt;
    const std::string songId = member(object, "songId");
    const std::string songName = member(object, "songName");
    const std::string singer = member(object, "singer");
    const std::string songPath = member(object, "songPath");
    const std::string bigImgPath = member(object, "bigImgPath");
    const std::string smallImgPath = member(object, "smallImgPath");
    // A value holding the field separator would forge the fields after it.
    auto body = messaging::body::extensionBody("11", {{"songId", songId},
                                                      {"songName", songName},
                                                      {"singer", singer},
                                                      {"songPath", songPath},
                                                      {"bigImgPath", bigImgPath},
                                                      {"smallImgPath", smallImgPath}});
    if (!body.isOk())
        return std::nullopt;
    ChatSender::Row row;
    row.style = "16";
    // The row keeps the whole encoded body as its message. The separate values go into the columns
    // below: song path and small picture as URLs, song name and singer as names.
    row.message = body.value();
    row.body = body.value();
    row.bigURL = songPath;
    row.smallURL = smallImgPath;
    row.bigName = songName;
    row.smallName = singer;
    const auto stored = parts_.sender->storeRow(row);
    if (stored.outcome != ChatSender::Outcome::Sent)
        return std::nullopt;
    parts_.engine->sendMessageTo(parts_.conversation->jid, row.body, stored.messageId,
                                 parts_.conversation->mode);
    // Music waits 10 seconds, not the sender's usual 15, which is why the body goes to the engine
    // directly and not through sendTextMessage.
    parts_.sender->messageStartSending(stored.messageId, kMusicWaitSeconds);
    return stored.messageId;
}

// While a recording runs the whole notice is dropped, redraws included. Otherwise a playing voice
// message is stopped first, even if the notice carries no usable list of ids.
void ChatSharing::IMReloadPlayMusicStatus(const foundation::Json& object) {
    if (parts_.voice && parts_.voice->isRecording())
        return;
    if (parts_.voice)
        parts_.voice->stopIfRecorderFilePlaying();
    if (!object.is_array() || !parts_.reloadRow)
        return;
    for (const auto& id : object) {
        // Entries that are not strings are skipped; the remaining rows are still redrawn.
        if (id.is_string())
            parts_.reloadRow(id.get<std::string>());
    }
}

void ChatSharing::observe(foundation::NotificationCenter& center) {
    // Kept for the destructor, which removes this observer. The center is not owned and has to
    // outlive this object.
    center_ = &center;
    const auto sharing = lifetime_.of(this);
    center.addObserver(this, kSendMusicNotice,
                       sharing.bind([](ChatSharing& self, const foundation::Notification& n) {
                           self.SendMusicNotice(n.object);
                       }));
    center.addObserver(this, kIMReloadPlayMusicStatus,
                       sharing.bind([](ChatSharing& self, const foundation::Notification& n) {
                           self.IMReloadPlayMusicStatus(n.object);
                       }));
    center.addObserver(this, kShowShareAction,
                       sharing.bind([](ChatSharing& self, const foundation::Notification& n) {
                           self.showShareAction(n.object);
                       }));
}

}  // namespace chatcore
