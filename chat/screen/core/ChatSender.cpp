/*
 * Stores and sends the outgoing messages of one conversation. Each public send fills a Row with
 * what the store keeps and the body that goes out, and sendRow puts the row in the store before
 * the engine gets the body, so a message that could not be stored is not sent. A question
 * conversation wraps its bodies as type "1001" and stores extra question fields beside the row.
 * Refusals come back as an Outcome, which alertText turns into words for the user.
 */
#include "chat/screen/core/ChatSender.h"

#include <cstdio>

#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "chat/screen/core/ChatEngine.h"
#include "messaging/body/MessageBody.h"
#include "messaging/questions/QuestionMessages.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Text.h"
#include "store/messages/IMDBAction.h"

namespace chatcore {

namespace {
constexpr const char* kPlaceholder = "kovara";
}

// The engine is used without a null check, so it has to be a live one. The store getter and the
// stored callback may both be empty: without a store each send ends as NotStored, without a
// callback nobody is told.
ChatSender::ChatSender(const ChatConversation& conversation,
                       std::function<std::shared_ptr<IMDBAction>()> store,
                       std::shared_ptr<ChatEngine> engine, MySingleton& app, Stored stored)
    : conversation_(conversation),
      store_(std::move(store)),
      engine_(std::move(engine)),
      app_(app),
      stored_(std::move(stored)) {}

// Looks at the first two UTF-16 units of each composed character, which is enough for surrogate
// pairs, single symbols and keycaps. The symbol ranges are wide: a plain arrow such as U+2192
// counts as emoji too.
bool ChatSender::stringContainsEmoji(std::string_view text) {
    const std::u16string units = foundation::toUtf16(text);
    for (const auto& range : foundation::composedCharacterRanges(text)) {
        // The ranges index into the UTF-16 copy, so an empty or out-of-bounds one is stepped over
        // before any unit is read.
        if (range.length == 0 || range.location >= units.size())
            continue;
        const char16_t first = units[range.location];
        const bool hasSecond = range.length >= 2 && range.location + 1 < units.size();
        const char16_t second = hasSecond ? units[range.location + 1] : 0;
        if (first >= 0xD800 && first <= 0xDBFF) {
            if (hasSecond) {
                // Joins a surrogate pair into its code point: D83D DE00 gives 0x10000 + (0x3D <<
                // 10) + 0x200 = 0x1F600, which is inside the range and is refused.
                const char32_t cp = 0x10000 + ((char32_t(first) - 0xD800) << 10) +
                                    (char32_t(second) - 0xDC00);
                if (cp >= 0x1D000 && cp <= 0x1F77F)
                    return true;
            }
        } else if ((first >= 0x2100 && first <= 0x27FF) || (first >= 0x2B05 && first <= 0x2B07) ||
                   (first >= 0x2934 && first <= 0x2935) || (first >= 0x3297 && first <= 0x3299) ||
                   first == 0xA9 || first == 0xAE || first == 0x2B1B || first == 0x2B1C ||
                   first == 0x2B50 || first == 0x2B55 || first == 0x303D || first == 0x3030) {
            return true;
        }
        // A keycap starts with an ordinary character, so only its second unit gives it away: "1"
        // followed by U+20E3 is caught here, a lone "1" is not.
        if (hasSecond && second == 0x20E3)
            return true;
    }
    return false;
}

std::string ChatSender::alertText(Outcome outcome) {
    switch (outcome) {
        case Outcome::Emoji:
            return foundation::localizedString("无法发送iPhone自带表情");
        case Outcome::Blank:
            return foundation::localizedString("无法发送空白信息,再说点什么吧!");
        case Outcome::NotStored:
            return "消息保存失败，未发送。";
        case Outcome::BadBody:
            return "消息含有无法发送的内容。";
        case Outcome::Sent:
            // Sent has nothing to report and falls through to the empty string.
            break;
    }
    return {};
}

// The defaults for a stored question row, taken from the conversation where it knows them and from
// fillers elsewhere. storeRow lays the row's own fields over these.
foundation::Json ChatSender::questionFields(const std::string& subtype) const {
    const std::string a(messaging::questions::kQuestionFiller);
    const std::string b(messaging::questions::kLocationFiller);
    return foundation::Json{{"type", "1001"},    {"subtype", subtype},
                            {"bizid", conversation_.queId},
                            {"qno", conversation_.serialNo},
                            {"qcname", ""},      {"state", conversation_.queState},
                            {"sid", ""},         {"sname", ""},
                            {"stype", "1"},      {"operator", a},
                            {"optime", a},       {"TDmessageBG", b},
                            {"TDscene", a},      {"TDloction", b},
                            {"TDtest1", a},      {"TDtest2", a}};
}

// The id is put on the waiting list in either case; a wait of zero only leaves out the timed
// operation.
void ChatSender::messageStartSending(const std::string& messageId, int waitSeconds) {
    engine_->addIDInWaitSendArray(messageId);
    if (waitSeconds != 0)
        engine_->startWaitSendOperation(messageId, waitSeconds);
}

// Shakes and phrases pass through here as well as texts, since sendRow hands over whatever body
// the row carries.
void ChatSender::sendTextMessage(const std::string& body, const std::string& messageId) {
    engine_->sendMessageTo(conversation_.jid, body, messageId, conversation_.mode);
    messageStartSending(messageId, kSendWaitSeconds);
}

ChatSender::Result ChatSender::sendRow(const Row& row) {
    Result result = storeRow(row);
    if (result.outcome == Outcome::Sent)
        sendTextMessage(row.body, result.messageId);
    return result;
}

// Stores the row without sending it. Success sets no outcome, so sendRow's test relies on a fresh
// Result reading Sent. The store is asked for anew on each call.
ChatSender::Result ChatSender::storeRow(const Row& row) {
    Result result;
    auto db = store_ ? store_() : nullptr;
    auto columns = engine_->xmppMessageParamByMode(conversation_.mode, conversation_.jid);
    if (!db || columns.empty()) {
        result.outcome = Outcome::NotStored;
        return result;
    }
    // An id already in the row must be kept, because a text's height was cached under it. From
    // here on a NotStored result carries the id too.
    result.messageId = row.messageId.empty() ? app_.createUUIDForMessage() : row.messageId;
    const std::string date = app_.xmppCurrentTime(foundation::Date::now());
    // A row without a subtype is stored in the plain form even in a question conversation. The
    // question form writes "1001" where the plain one writes the row's style.
    const bool question = conversation_.isQuestion() && !row.queSubtype.empty();
    int failed;
    if (question) {
        foundation::Json fields = questionFields(row.queSubtype);
        // Only an object overrides the defaults; a null value, as when no newest message was
        // found, leaves them as they are.
        if (row.questionFields.is_object())
            fields.update(row.questionFields);
        failed = db->TDReceivedIMToDBandMode(
            conversation_.mode, columns["roomJID"], columns["phoneJID"], result.messageId,
            row.message, std::string("0"), date, std::string("1001"), std::string("1"),
            std::string("0"), std::string(kPlaceholder), row.bigURL, row.smallURL, row.bigName,
            row.smallName, fields);
    } else {
        failed = db->receivedIMToDBandMode(
            conversation_.mode, columns["roomJID"], columns["phoneJID"], result.messageId,
            row.message, std::string("0"), date, row.style, std::string("1"), std::string("0"),
            std::string(kPlaceholder), row.bigURL, row.smallURL, row.bigName, row.smallName);
    }
    // Both store calls report success as zero.
    if (failed != 0) {
        // Sending a message the store does not know would leave its receipts
        // nowhere to land and the user without a row to resend.
        result.outcome = Outcome::NotStored;
        return result;
    }
    // A room message gets a second record under the same message id, made only once the message
    // itself is stored.
    if (conversation_.isRoom())
        db->insertnewMode(std::string("room"), columns["roomJID"], columns["phoneJID"],
                          result.messageId, std::string(kPlaceholder), std::string(kPlaceholder),
                          std::string(kPlaceholder));
    // Runs after the store has the message and before sendRow gives it to the engine, so the
    // listener can already read the row by its id.
    if (stored_)
        stored_(result.messageId);
    return result;
}

ChatSender::Result ChatSender::sendText(std::string_view text) {
    if (stringContainsEmoji(text))
        return {Outcome::Emoji, {}};
    return sendTextRow(text, false);
}

ChatSender::Result ChatSender::sendScannedText(std::string_view text) {
    // A code is what it is: no emoji test, the question's fields as its
    // newest message has them.
    return sendTextRow(text, true);
}

ChatSender::Result ChatSender::sendTextRow(std::string_view text, bool questionFieldsOfNewest) {
    Result result;
    // Trimming serves the test only: " hi " goes out with its spaces.
    if (foundation::trimmed(text, foundation::CharacterSet::Whitespace).empty()) {
        result.outcome = Outcome::Blank;
        return result;
    }
    // The same cleaned text is stored, sent and measured, so the cached height fits the text that
    // is shown.
    const std::string cleaned = app_.treatUtfCharOf4Bytes(text);
    Row row;
    row.style = "1";
    row.message = cleaned;
    row.queSubtype = "1";
    if (conversation_.isQuestion()) {
        auto body = messaging::body::extensionBody(
            "1001", {{"subtype", "1"}, {"bizid", conversation_.queId}, {"text", cleaned}});
        // Returns before an id is made or a height cached, so a refused body leaves nothing
        // behind.
        if (!body.isOk()) {
            result.outcome = Outcome::BadBody;
            return result;
        }
        row.body = std::move(body).value();
        if (questionFieldsOfNewest)
            row.questionFields = newestQuestionFields();
    } else {
        row.body = cleaned;
    }
    // The height is cached under the message id, so the table never
    // measures this text again.
    row.messageId = app_.createUUIDForMessage();
    const double height = app_.getAndCacheIMCellHeightForMessage(
        cleaned, row.messageId, std::string("1"), foundation::localizedString("Waiting"));
    // For a text row smallURL holds the height as a decimal string, not an address: 44.5 becomes
    // "44.500000".
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", height);
    row.smallURL = buffer;
    return sendRow(row);
}

// Gives null when there is no store or no message for this question, and the conversation's own
// values then stand.
foundation::Json ChatSender::newestQuestionFields() const {
    auto db = store_ ? store_() : nullptr;
    auto top = db ? db->getTopMessagePhoneId(conversation_.jid, conversation_.mode,
                                             conversation_.queId, true)
                  : std::nullopt;
    if (!top)
        return nullptr;
    using chatparts::textOf;
    return foundation::Json{{"qno", textOf(top->mQueQno)},     {"qcname", textOf(top->mQueQcname)},
                            {"state", textOf(top->mQueState)}, {"sid", textOf(top->mQueSid)},
                            {"sname", textOf(top->mQueSname)}, {"stype", textOf(top->mQueStype)}};
}

ChatSender::Result ChatSender::sendShake() {
    Row row;
    row.style = "22";
    row.queSubtype = "7";
    if (conversation_.isQuestion()) {
        auto body = messaging::body::extensionBody(
            "1001", {{"subtype", "7"}, {"bizid", conversation_.queId}});
        if (!body.isOk())
            return {Outcome::BadBody, {}};
        row.body = std::move(body).value();
    } else {
        row.body = messaging::body::shakeBody();
    }
    // The stored text of a shake is the outgoing body itself.
    row.message = row.body;
    row.bigURL = row.smallURL = row.bigName = "";
    auto result = sendRow(row);
    // Sent means stored and handed to the engine, not delivered; a shake that failed to store
    // leaves the device still.
    if (result.outcome == Outcome::Sent)
        app_.shakeDeviceForShakeMsg();
    return result;
}

ChatSender::Result ChatSender::sendPhrase(const std::string& name, const std::string& desc) {
    Row row;
    row.style = "6";
    row.queSubtype = "2";
    auto body = conversation_.isQuestion()
                    ? messaging::body::extensionBody("1001", {{"subtype", "2"},
                                                              {"bizid", conversation_.queId},
                                                              {"name", name},
                                                              {"desc", desc}})
                    : messaging::body::expressionBody(name, desc);
    // One check serves both forms, as either body builder can fail on the name or description.
    if (!body.isOk())
        return {Outcome::BadBody, {}};
    row.body = std::move(body).value();
    row.message = row.body;
    // A phrase reuses the picture columns: bigURL takes its name and bigName its description,
    // while smallURL is the fixed flag "YES".
    row.bigURL = name;
    row.smallURL = "YES";
    row.bigName = desc;
    return sendRow(row);
}

}  // namespace chatcore
