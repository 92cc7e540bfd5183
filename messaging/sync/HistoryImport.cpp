/*
 * Imports the text files of a history archive into the message store, one file per call.
 * handleMessage takes each line through splitting, a look-up among stored and deleted ids,
 * decoding, the authority rule and kindOf, which fills the columns for the kind of message.
 * Accepted messages gather in memory while noteConversation folds them into one list row per
 * conversation; one transaction then writes both. Business lines go to the replay callback as they
 * are met. The id set and the list-row maps are members that each call sets anew, so calls on one
 * object must not overlap.
 */
#include "messaging/sync/HistoryImport.h"

#include <cstdio>
#include <cstring>

#include "messaging/body/Authority.h"
#include "messaging/body/MessageBody.h"
#include "messaging/body/MessageKinds.h"
#include "messaging/sync/HistoryArchive.h"
#include "messaging/sync/SyncServices.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Text.h"
#include "store/messages/IMDBAction.h"

namespace messaging::sync {

using foundation::Json;

namespace {

const std::string kPlaceholder(kinds::kPlaceholder);
// One fixed offset, UTC+8, for every date in an archive.
constexpr int kChinaOffsetSeconds = 8 * 3600;

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from 1 March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2;
    // An era is 400 years or 146097 days. The 399 makes the division round down for negative years
    // too.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // (153 * n + 2) / 5 gives the days before month n when March is 0: for April (153 + 2) / 5 =
    // 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. That date itself has era 4, yoe
    // 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, with the same eras and years that begin in March.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that the rest divides evenly into years of 365.
    // The last term keeps the final day of an era, doe 146096, in year 399 instead of 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Months count from March as 0, so 10 and 11 are January and February, and the next line moves
    // those into the following calendar year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Accepts plain digits only, no sign or space. It does not check the length of the text, so the
// caller has to do that first.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The file-server id without its storage group; the alternative when the
// value is empty, the placeholder or too short to have one.
std::string less10(std::string_view value, const std::string& alternative) {
    // The storage group is the first 10 characters: nine characters give the alternative, twelve
    // give the last two.
    if (value.empty() || value == kinds::kPlaceholder || value.size() < 10)
        return alternative;
    return std::string(value.substr(10));
}

// For columns that keep the whole value: nothing is cut off, and only an empty value or the
// placeholder gives way to the alternative.
std::string orAlternative(std::string_view value, const char* alternative) {
    if (value.empty() || value == kinds::kPlaceholder)
        return alternative;
    return std::string(value);
}

std::string heightText(double height) {
    return foundation::fixedDecimalText(height);
}

// `value` as `width` digits, zeros in front.
void putDigits(char* at, std::int64_t value, int width) {
    // Writes from the last digit back, so 7 in two places becomes "07". The value must not be
    // negative, and digits beyond the width are dropped at the front.
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Text that cannot be decoded and text that decodes to nothing both give the alternative, so the
// column is never left empty.
std::string decodedOr(std::string_view base64, const char* alternative) {
    auto decoded =
        foundation::base64Decode(base64, foundation::Base64Decoding::IgnoreUnknownCharacters);
    if (!decoded || decoded->empty())
        return alternative;
    return std::move(*decoded);
}

// Returns a copy, because the body is moved into its message row later and a view would not follow
// it reliably.
std::string field(std::string_view body, std::string_view key) {
    return std::string(body::fieldOf(body, key));
}

// The two-part form of a speaking picture's column.
std::string speakingPart(std::string_view value) {
    // Too short for a storage group: both parts become the placeholder. Otherwise the first 10
    // characters are dropped and only the second part is the placeholder.
    if (value.size() < 10)
        return kPlaceholder + ";" + kPlaceholder;
    return std::string(value.substr(10)) + ";" + kPlaceholder;
}

}  // namespace

// Goes through UTC: eight hours are taken off, then the local zone's offset at that very instant
// is added, so daylight saving follows the date. With a local offset of 0, "2026-01-01 07:00:00"
// becomes "2025-12-31 23:00:00". Text that is not a real time in this exact form comes back
// unchanged.
std::string localTimeFromChinaTime(std::string_view text) {
    // "yyyy-MM-dd HH:mm:ss", exactly.
    int y, mo, d, h, mi, s;
    // The length comes first; every index after it relies on the 19 characters.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':' || !digits(text, 0, 4, y) || !digits(text, 5, 2, mo) ||
        !digits(text, 8, 2, d) || !digits(text, 11, 2, h) || !digits(text, 14, 2, mi) ||
        !digits(text, 17, 2, s))
        return std::string(text);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes kDays. 29 February passes in a leap year only, so in
    // 2024 but not in 2023.
    if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59 ||
        d > kDays[mo - 1] + (mo == 2 && isLeap(y) ? 1 : 0))
        return std::string(text);
    const std::int64_t utc =
        daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 +
        mi * 60 + s - kChinaOffsetSeconds;
    const int offset = foundation::TimeZone::local().secondsFromGMT(
        foundation::Date::fromSecondsSince1970(static_cast<double>(utc)));
    const std::int64_t local = utc + offset;
    std::int64_t days = local / 86400;
    std::int64_t secs = local % 86400;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest: -3600 gives day 0
    // and -3600 seconds, corrected to day -1 and 82800 seconds.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    std::int64_t ly;
    unsigned lm, ld;
    civilFromDays(days, ly, lm, ld);
    char buffer[32];
    // putDigits can write neither a minus sign nor a fifth digit, so such years are formatted by
    // snprintf.
    if (ly < 0 || ly > 9999) {
        // Only a time at either end of the four-digit years gets here.
        std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02lld:%02lld:%02lld",
                      static_cast<long long>(ly), lm, ld, static_cast<long long>(secs / 3600),
                      static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
        return buffer;
    }
    // "yyyy-MM-dd HH:mm:ss" by hand: this runs once for every imported line.
    std::memcpy(buffer, "0000-00-00 00:00:00", 19);
    // The offsets are those of the fields in the template; its separators stay where they are.
    putDigits(buffer, ly, 4);
    putDigits(buffer + 5, lm, 2);
    putDigits(buffer + 8, ld, 2);
    putDigits(buffer + 11, secs / 3600, 2);
    putDigits(buffer + 14, secs / 60 % 60, 2);
    putDigits(buffer + 17, secs % 60, 2);
    // The memcpy brought no terminating zero along, so the length has to be given.
    return std::string(buffer, 19);
}

HistoryImport::HistoryImport(IMDBAction& store, SyncServices& services, std::string ownMobile,
                             Replay replay)
    : store_(store),
      services_(services),
      ownMobile_(std::move(ownMobile)),
      replay_(std::move(replay)) {}

// Decides by the marker the body starts with, then by its type or file type; a body with no marker
// that is not a room link either is plain text. An unknown type or file type is skipped rather
// than shown as text. businessType is set only together with kBusiness.
HistoryImport::Kind HistoryImport::kindOf(const std::string& body, const std::string& messageId,
                                          bool own, const std::string& newsJid, Row& row,
                                          std::string& businessType) {
    // The caller uses one Row for all lines and moves strings out of it, so each column is set
    // anew here and a kind below fills only those it has.
    row = {"", kPlaceholder, kPlaceholder, kPlaceholder, kPlaceholder};
    if (startsWith(body, body::kChatroomMarker))
        return Kind::kSkipped;
    if (startsWith(body, body::kExtendMarker)) {
        const std::string type = field(body, "type=");
        if (type == "1") {
            row.style = kinds::kNewsItem;
            // The name belongs to the sender or chat and not to this message, so it goes to the
            // services under newsJid instead of into the row.
            services_.setChatNewsName(field(body, "name="), newsJid);
        } else if (type == "2") {
            row = {std::string(kinds::kLocation), field(body, "coor="), field(body, "long="),
                   field(body, "lat="), field(body, "loc=")};
        } else if (type == "3") {
            row = {std::string(kinds::kExpression), field(body, "name="), "YES",
                   field(body, "desc="), kPlaceholder};
        } else if (type == "4") {
            row = {std::string(kinds::kSpeakingPicture),
                   speakingPart(body::fieldOf(body, "b_url=")),
                   speakingPart(body::fieldOf(body, "m_url=")),
                   speakingPart(body::fieldOf(body, "v_url=")), kPlaceholder};
        } else if (type == "5") {
            // A flash picture shares its style code with documents.
            row = {"8", less10(body::fieldOf(body, "i_url="), kPlaceholder), kPlaceholder,
                   kPlaceholder, field(body, "time=")};
        } else if (type == "8") {
            // A document: the row form old rows are upgraded to.
            row.style = kinds::kUpgradedFile;
            row.bigUrl = less10(body::fieldOf(body, "url="), "file_url_error_20130620");
        } else if (type == "11") {
            row = {
                std::string(kinds::kMusic),
                orAlternative(body::fieldOf(body, "songPath="), "songUrl_error_20130620"),
                orAlternative(body::fieldOf(body, "smallImgPath="),
                              "iMusicSmallCover_error_20130620"),
                orAlternative(body::fieldOf(body, "songName="), "iMusicTitle_error_20130620"),
                orAlternative(body::fieldOf(body, "singer="), "iMusicSingerName_error_20130620")};
        } else if (type == "14") {
            row.style = kinds::kHtmlItem;
            row.bigUrl =
                decodedOr(body::fieldOf(body, "html="), "消息格式错误,无法正常显示该消息!");
            // Measured on the decoded html, so bigUrl has to be filled first.
            row.smallUrl = heightText(services_.rowHeight(row.bigUrl, messageId, row.style));
        } else if (type == "16") {
            row.style = kinds::kHtmlItemSecond;
            row.bigUrl =
                decodedOr(body::fieldOf(body, "mobilehtml="), "消息格式错误,无法正常显示该消息!");
            row.smallUrl = heightText(services_.rowHeight(row.bigUrl, messageId, row.style));
            row.bigName = field(body, "entercode=");
            row.smallName = decodedOr(body::fieldOf(body, "webhtml="), "webhtml_Base64_error");
        } else if (type == "19") {
            row.style = kinds::kCard;
            row.bigUrl = field(body, "pubaccount_id=");
            row.smallUrl = field(body, "pubaccount_name=");
        } else if (type == "20" || type == "27") {
            row.style = type;
            // The type number doubles as the style code, and the height goes into bigUrl here, not
            // into smallUrl as for html and text.
            row.bigUrl = heightText(services_.rowHeight(field(body, "title="), messageId, type));
        } else if (type == "1001" || type == "1002" || type == "1003" || type == "1006") {
            // These become no message row; handleMessage passes them to the replay.
            businessType = type;
            return Kind::kBusiness;
        } else {
            return Kind::kSkipped;
        }
        return Kind::kStored;
    }
    if (startsWith(body, body::kFileMarker)) {
        const std::string_view fileType = body::fieldOf(body, "filetype=");
        const std::string_view fileId = body::fieldOf(body, "fileid=");
        if (fileType == "pic") {
            row.style = kinds::kPicture;
            row.bigUrl = less10(fileId, "error_big_url_null");
            row.smallUrl = less10(body::fieldOf(body, "smallfileid="), "error_small_url_null");
        } else if (fileType == "call") {
            row.style = kinds::kVoice;
            row.bigUrl = less10(fileId, std::string(kinds::kMissingFileUrl));
            // A voice row uses this column to tell the user's own messages from received ones.
            row.smallUrl = own ? "YES" : "NO";
        } else if (fileType == "video") {
            const std::string_view small = body::fieldOf(body, "smallfileid=");
            row.style = kinds::kVideo;
            row.bigUrl = less10(fileId, std::string(kinds::kMissingFileUrl));
            row.smallUrl = less10(small, std::string(kinds::kMissingFileUrl));
            row.bigName = field(body, "filesize=");
            // The preview is looked up by the full id, storage group included, unlike the column
            // above. Without a cached preview the column is empty.
            row.smallName = services_.cachedVideoPreview(std::string(small)).value_or("");
        } else {
            return Kind::kSkipped;
        }
        return Kind::kStored;
    }
    if (body::isRoomLink(body)) {
        row.style = kinds::kRoomLink;
        // The link may stand behind other text, so the fields are parsed from just after its
        // marker. A link without a room id leaves bigUrl empty.
        const auto at = body.find(body::kRoomLinkMarker);
        const auto fields =
            body::parseFields(std::string_view(body).substr(at + body::kRoomLinkMarker.size()));
        const auto roomId = fields.find("roomid");
        row.bigUrl = roomId == fields.end() ? "" : roomId->second;
        return Kind::kStored;
    }
    row.style = kinds::kText;
    row.smallUrl = heightText(services_.rowHeight(body, messageId, row.style));
    return Kind::kStored;
}

void HistoryImport::noteConversation(const std::string& key, const std::string& mode,
                                     const std::string& subtitle, const std::string& date,
                                     const std::string& style) {
    // Times compare as text, which orders them like the times.
    auto take = [&](ListRow& row) {
        row.mode = mode;
        row.subtitle = subtitle;
        row.date = date;
        row.style = style;
    };
    // The conversation already has a list row, so it can only get an update. Equal dates count as
    // newer: of two lines in the same second the later one wins.
    if (auto row = rowDates_.find(key); row != rowDates_.end()) {
        auto pending = updates_.find(key);
        if (pending == updates_.end()) {
            // The entry is created only once the date has passed, so a conversation with nothing
            // but older messages gets no update and keeps its row.
            if (date >= row->second)
                take(updates_[key]);
        } else if (date >= pending->second.date) {
            take(pending->second);
        }
        return;
    }
    // No list row yet, so one is prepared. On equal dates the first line stays, since only a later
    // date replaces it.
    auto [pending, fresh] = inserts_.try_emplace(key);
    if (fresh || date > pending->second.date)
        take(pending->second);
}

// The list rows of a file in the form the store writes them.
Json HistoryImport::listRowUpdates() const {
    Json rows = Json::object();
    for (const auto& [key, row] : updates_)
        rows[key] = {{"k_mode", row.mode},
                     {"k_subtitle", row.subtitle},
                     {"k_date", row.date},
                     {"k_style", row.style}};
    return rows;
}

Json HistoryImport::listRowInserts() const {
    Json rows = Json::object();
    for (const auto& [key, row] : inserts_) {
        // An archive line carries no conversation title, so each new row starts with the fixed
        // "syn_title".
        rows[key] = {{"l_mode", row.mode},         {"l_jid", key},       {"l_title", "syn_title"},
                     {"l_subtitle", row.subtitle}, {"l_date", row.date}, {"l_look", "0"},
                     {"l_style", row.style},       {"l_num", "0"}};
    }
    return rows;
}

// Imports one file. Each line ends in exactly one count: messages, business or skipped. `jid`
// narrows the id look-ups for a one-chat or room file; the whole-history types look up by mode
// instead.
HistoryImport::Outcome HistoryImport::handleMessage(const std::vector<std::string_view>& lines,
                                                    const std::string& jid,
                                                    const std::string& fileType) {
    Outcome outcome;
    const bool chatFile = fileType == kSynChat || fileType == kSynAllChat;
    // Snapshots, read once: each line costs a look-up, not a query.
    if (fileType == kSynChat)
        knownIds_ = store_.getAllChatIDInTable2ByJid(jid);
    else if (fileType == kSynGroup)
        knownIds_ = store_.getAllRoomIDInTable2ByJid(jid);
    else if (fileType == kSynAllChat)
        knownIds_ = store_.getAllIDInTable2ByMode("chat");
    else
        knownIds_ = store_.getAllIDInTable2ByMode("room");
    // What the user deleted is in the archive still, and stays deleted.
    const IMDBAction::IdSet deleted = jid.empty() || (fileType != kSynChat && fileType != kSynGroup)
                                          ? store_.getAllDeletedMessageIDs()
                                          : store_.getDeletedMessageIDsByJid(jid);
    // Deleted ids join the stored ones, so a single look-up per line refuses both.
    knownIds_.insert(deleted.begin(), deleted.end());
    // Each line's id joins them: grown once, not step by step.
    knownIds_.reserve(knownIds_.size() + lines.size());
    // The rows of the file's side: a room and a chat may share a JID.
    rowDates_ = store_.listRowDates(chatFile ? "chat" : "room");
    // Entries left from the previous file would otherwise be written again with this one.
    updates_.clear();
    inserts_.clear();

    // Whether the user owns a room, asked once a room of a file.
    std::unordered_map<std::string, bool> owned;
    const auto ownsRoom = [&](const std::string& room) {
        // An entry is made before the store is asked, so a room the user does not own is
        // remembered as well and not asked about again.
        auto [at, fresh] = owned.try_emplace(room, false);
        if (fresh)
            at->second = store_.getMyOwnerRoomJID(ownMobile_, room).contains(room);
        return at->second;
    };
    std::vector<IMDBAction::MessageRow> messages;
    messages.reserve(lines.size());
    Row row;
    for (std::string_view line : lines) {
        // A line over the limit is not even split; it counts as skipped, like one with the wrong
        // number of fields.
        auto fields = line.size() <= kMaxLineBytes ? splitArchiveLine(line) : std::nullopt;
        if (!fields) {
            ++outcome.skipped;
            continue;
        }
        const auto& [time, idView, sender, receiver, encoded] = *fields;
        std::string id(idView);
        // Comes before the decoding, so repeating a sync costs only a split and a look-up for each
        // line already held.
        if (knownIds_.count(id)) {
            ++outcome.skipped;
            continue;
        }
        auto decoded =
            foundation::base64Decode(encoded, foundation::Base64Decoding::IgnoreUnknownCharacters);
        // A body must be text, and some text.
        if (!decoded || decoded->empty() || !foundation::isValidUtf8(*decoded)) {
            ++outcome.skipped;
            continue;
        }
        std::string bodyText = std::move(*decoded);
        const std::string date = localTimeFromChinaTime(time);
        const bool own = sender == ownMobile_;
        std::string key, phone, room;
        // A chat is filed under the other party: the receiver of the user's own message, the
        // sender of any other. With the user as 13800000001, a line to 13900000002 and the answer
        // to it both get the key 13900000002.
        if (chatFile) {
            phone = std::string(own ? receiver : sender);
            room = std::string(kinds::kRoomJidOfChat);
            key = phone;
        } else {
            // In a room file the receiver field names the room, and the sender is kept as the
            // phone.
            room = std::string(receiver);
            phone = std::string(sender);
            key = room;
        }
        // The room's live rule decides, so its history shows what its live
        // delivery would, no more.
        if (!authority::mayImportHistoryLine(chatFile, key, sender, bodyText, ownMobile_,
                                             ownsRoom)) {
            ++outcome.skipped;
            continue;
        }
        std::string businessType;
        const Kind kind = kindOf(bodyText, id, own, chatFile ? key : phone, row, businessType);
        if (kind == Kind::kSkipped) {
            ++outcome.skipped;
            continue;
        }
        if (kind == Kind::kBusiness) {
            const std::string operation = field(bodyText, "operatetype=");
            // These two combinations of type and operation are not replayed and count as skipped.
            if ((businessType == "1002" && operation == "7") ||
                (businessType == "1003" && operation == "4")) {
                ++outcome.skipped;
                continue;
            }
            // Business lines are room messages: a room file names its room;
            // a chat file has the sync's JID, or the peer in a whole-history sync.
            const std::string& room = !chatFile || jid.empty() ? key : jid;
            // The replay gets the time as the archive gives it, still in China time. Without a
            // callback the line is counted and its id noted all the same.
            if (replay_)
                replay_({businessType, room, id, std::string(sender), bodyText, std::string(time),
                         own});
            // From here on the conversation counts as having a list row with this date, so a later
            // message in the file leads to an update instead of an insert.
            rowDates_[room] = date;
            knownIds_.insert(std::move(id));
            ++outcome.business;
            continue;
        }
        const std::string mode = chatFile ? "chat" : "room";
        // Has to run before the body is moved into the message row below.
        noteConversation(key, mode, bodyText, date, row.style);
        // The id is copied here because it is moved into knownIds_ right after.
        messages.push_back({mode, std::move(room), std::move(phone), id, std::move(bodyText),
                            own ? "2" : kPlaceholder, date, row.style, own ? "1" : "2", "0",
                            std::move(row.bigUrl), std::move(row.smallUrl), std::move(row.bigName),
                            std::move(row.smallName)});
        // A line repeated in the same file is stored once.
        knownIds_.insert(std::move(id));
        ++outcome.messages;
    }

    // The rows and the list rows of the file: all of them or none. Room
    // rows are recorded as received, as live reception records them: the
    // room's copy of an imported message (its history on entering, the
    // server's delivery of what came while away) is then a repeat. The
    // file's pages stay in memory until the commit, and go after it.
    outcome.stored =
        store_.dbQueue().inBulkTransaction(kBulkWritePageCacheKiB, [&](store::Database& db) {
            // Each store call answers 0 on success, and the chain stops at the first that does
            // not. The rollback then takes back the steps before it, so no list row can point to
            // messages that were not stored.
            if (store_.insertAllMessageToTable2(messages) != 0 ||
                (!chatFile && store_.insertAllIDByarray(messages, db) != 0) ||
                store_.updateAllMessageToTable1(listRowUpdates()) != 0 ||
                store_.insertAllMessageToTable1(listRowInserts()) != 0)
                return store::TransactionEnd::kRollback;
            return store::TransactionEnd::kCommit;
        });
    // Nothing was stored, so no message may be counted. The business count stays, since those
    // lines were handled before the transaction began.
    if (!outcome.stored)
        outcome.messages = 0;
    return outcome;
}

}  // namespace messaging::sync
