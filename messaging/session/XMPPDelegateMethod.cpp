#include "messaging/session/XMPPDelegateMethod.h"

#include <charconv>
#include <cstdio>
#include <unordered_map>

#include "messaging/body/Authority.h"
#include "messaging/body/MessageBody.h"
#include "messaging/body/MessageKinds.h"
#include "messaging/session/XMPPDelegate.h"
#include "store/messages/IMDBAction.h"

namespace messaging {

using foundation::Date;
using foundation::Json;

namespace {

constexpr const char* kDelayNs = "urn:xmpp:delay";
constexpr const char* kLegacyDelayNs = "jabber:x:delay";
constexpr const char* kDeviceTypeNs = "jabber:x:vesko_devicetype";
constexpr const char* kActiveNs = "jabber:x:vesko_active";
constexpr int kChinaOffsetSeconds = 8 * 3600;
// How far ahead of this device's clock a server's stamp may be (clocks
// drift); beyond it the stamp is taken as wrong.
constexpr double kStampAheadAtMostSeconds = 3600;

// ---- Civil dates without ICU: the stamp of every received message passes here ----

std::int64_t daysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    int year;
    unsigned month, day, hour, minute, second;
};

Civil civilFromSeconds(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const int y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400) + (m <= 2);
    return {y,
            m,
            d,
            static_cast<unsigned>(rest / 3600),
            static_cast<unsigned>(rest % 3600 / 60),
            static_cast<unsigned>(rest % 60)};
}

std::string formatCivil(const Civil& c) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    return text;
}

// Reads `count` digits at `at`; false when any is not a digit.
bool digits(std::string_view s, std::size_t at, std::size_t count, int& value) {
    if (at + count > s.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Seconds since 1970 of a wall time in a zone `offset` seconds east of UTC.
std::optional<std::int64_t> secondsOf(int y, int mo, int d, int h, int mi, int s, int offset) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    if (d > kDays[mo - 1] + (mo == 2 && isLeap(y) ? 1 : 0))
        return std::nullopt;
    return daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
           h * 3600 + mi * 60 + s - offset;
}

int rankOf(const std::string& status) {
    if (status == "1")
        return 1;
    if (status == "2")
        return 2;
    if (status == "3")
        return 3;
    return 0;  // waiting, failed, or a received row's device text
}

// Statuses only move forward; a message the server took never fails.
bool statusMayChange(const std::string& stored, int status) {
    switch (status) {
        case kinds::kStatusSent:
        case kinds::kStatusDelivered:
        case kinds::kStatusRead:
            return rankOf(stored) < status;
        case kinds::kStatusFailed:
            return rankOf(stored) == 0 && stored != "4";
        default:
            return stored != std::to_string(status);
    }
}

std::int64_t lookOf(const std::optional<std::string>& look) {
    std::int64_t value = 0;
    if (look)
        std::from_chars(look->data(), look->data() + look->size(), value);
    return value;
}

std::string text(const Json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_integer())
        return std::to_string(value.get<std::int64_t>());
    return {};
}

}  // namespace

// ---- Conversation keys ----

void XMPPDelegateMethod::setActiveJIDByValue(const std::string& key) {
    if (!key.empty())
        activeJIDInfo_.setAlbumValue(key, key);
}

void XMPPDelegateMethod::removeActiveJIDByValue(const std::string& key) {
    if (!key.empty())
        activeJIDInfo_.removeAlbumObjectForKey(key);
}

bool XMPPDelegateMethod::isActiveJIDByKey(const std::string& key) const {
    return !key.empty() && activeJIDInfo_.containsAlbumKey(key);
}

bool XMPPDelegateMethod::isNullByCurrentActive() const {
    return activeJIDInfo_.isEmpty();
}

std::optional<std::string> XMPPDelegateMethod::JIDByMode(const std::string& mode,
                                                         const std::string& roomJid,
                                                         const std::string& phoneJid) const {
    if (mode == kinds::kModeChat || mode == kinds::kModeGroupSend)
        return phoneJid;
    if (mode == kinds::kModeRoom)
        return roomJid;
    return std::nullopt;
}

std::map<std::string, std::string> XMPPDelegateMethod::xmppMessageParamByMode(
    const std::string& mode, const std::string& jid) const {
    if (mode == kinds::kModeChat)
        return {{"phoneJID", jid}, {"roomJID", std::string(kinds::kRoomJidOfChat)}};
    if (mode == kinds::kModeRoom)
        return {{"phoneJID", self().services().getUserMobile()}, {"roomJID", jid}};
    if (mode == kinds::kModeGroupSend)
        return {{"phoneJID", jid}, {"roomJID", std::string(kinds::kRoomJidOfGroupSend)}};
    return {};
}

std::vector<std::string> XMPPDelegateMethod::parsingRoomMemberJID(std::string_view text) {
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    for (;;) {
        const auto cut = text.find("&&");
        parts.emplace_back(text.substr(0, cut));
        if (cut == std::string_view::npos)
            break;
        text.remove_prefix(cut + 2);
    }
    return parts;
}

// ---- Reading a received stanza ----

std::optional<Date> XMPPDelegateMethod::parseDelayStamp(std::string_view s) {
    int y, mo, d, h, mi, sec;
    // The server's own: "yyyy-MM-dd HH:mm:ss" in China time.
    if (s.size() == 19 && s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':' &&
        s[16] == ':' && digits(s, 0, 4, y) && digits(s, 5, 2, mo) && digits(s, 8, 2, d) &&
        digits(s, 11, 2, h) && digits(s, 14, 2, mi) && digits(s, 17, 2, sec)) {
        auto seconds = secondsOf(y, mo, d, h, mi, sec, kChinaOffsetSeconds);
        return seconds ? std::optional(Date::fromSecondsSince1970(static_cast<double>(*seconds)))
                       : std::nullopt;
    }
    // Legacy delay: "yyyyMMddTHH:mm:ss" in UTC.
    if (s.size() == 17 && s[8] == 'T' && s[11] == ':' && s[14] == ':' && digits(s, 0, 4, y) &&
        digits(s, 4, 2, mo) && digits(s, 6, 2, d) && digits(s, 9, 2, h) && digits(s, 12, 2, mi) &&
        digits(s, 15, 2, sec)) {
        auto seconds = secondsOf(y, mo, d, h, mi, sec, 0);
        return seconds ? std::optional(Date::fromSecondsSince1970(static_cast<double>(*seconds)))
                       : std::nullopt;
    }
    // XML date-time with its zone: "yyyy-MM-ddTHH:mm:ss[.fraction](Z|+hh:mm|-hh:mm)".
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
        s[16] != ':' || !digits(s, 0, 4, y) || !digits(s, 5, 2, mo) || !digits(s, 8, 2, d) ||
        !digits(s, 11, 2, h) || !digits(s, 14, 2, mi) || !digits(s, 17, 2, sec))
        return std::nullopt;
    std::size_t at = 19;
    if (s[at] == '.') {
        ++at;
        const std::size_t first = at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9')
            ++at;
        if (at == first)
            return std::nullopt;
    }
    int offset = 0;
    if (at < s.size() && s[at] == 'Z' && at + 1 == s.size()) {
        offset = 0;
    } else if (at + 6 == s.size() && (s[at] == '+' || s[at] == '-') && s[at + 3] == ':') {
        int oh, om;
        if (!digits(s, at + 1, 2, oh) || !digits(s, at + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offset = (oh * 3600 + om * 60) * (s[at] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    auto seconds = secondsOf(y, mo, d, h, mi, sec, offset);
    return seconds ? std::optional(Date::fromSecondsSince1970(static_cast<double>(*seconds)))
                   : std::nullopt;
}

namespace {

std::string localText(Date date) {
    const auto seconds = static_cast<std::int64_t>(date.secondsSince1970());
    const int offset = foundation::TimeZone::local().secondsFromGMT(date);
    return formatCivil(civilFromSeconds(seconds + offset));
}

}  // namespace

std::string XMPPDelegateMethod::localTimeOfStamp(std::string_view stamp) {
    // Rows sort by this text: a stamp kept as it came, or one far ahead,
    // would sort below every later message for good. Those take the time
    // they arrived at instead.
    const Date now = Date::now();
    const auto date = parseDelayStamp(stamp);
    if (!date || date->secondsSince1970() > now.secondsSince1970() + kStampAheadAtMostSeconds)
        return localText(now);
    return localText(*date);
}

std::string XMPPDelegateMethod::chinaTimeNow() {
    const auto seconds = static_cast<std::int64_t>(Date::now().secondsSince1970());
    return formatCivil(civilFromSeconds(seconds + kChinaOffsetSeconds));
}

const xmpp::Element* XMPPDelegateMethod::serverStampOf(const xmpp::Element& message) const {
    const std::string server = self().services().getIMServer();
    const std::string host = self().conferenceHost();
    // Bounded: a stanza's children are few, and only these two kinds count.
    for (const auto& child : message.children()) {
        const bool delay = child.name() == "delay" && child.ns() == kDelayNs;
        const bool legacy = child.name() == "x" && child.ns() == kLegacyDelayNs;
        if ((delay || legacy) && child.hasAttr("stamp") &&
            authority::isServerStamp(child.attr("from"), message.attr("from"), server, host))
            return &child;
    }
    return nullptr;
}

std::string XMPPDelegateMethod::parsingXmppStampElement(const xmpp::Element& message) const {
    if (const auto* stamp = serverStampOf(message))
        return localTimeOfStamp(stamp->attr("stamp"));
    return localText(Date::now());
}

bool XMPPDelegateMethod::isDelayedMessage(const xmpp::Element& message) const {
    return serverStampOf(message) != nullptr;
}

std::string XMPPDelegateMethod::parsingXmppMachineType(const xmpp::Element& message) {
    if (const auto* x = message.child("x", kDeviceTypeNs))
        return std::string(kinds::kDevicePrefix) + std::string(x->attr("value"));
    return std::string(kinds::kPlaceholder);
}

std::string XMPPDelegateMethod::parsingXmppIsActiveMessage(const xmpp::Element& message) {
    if (const auto* x = message.child("x", kActiveNs))
        return std::string(x->attr("value"));
    return "1";
}

std::string XMPPDelegateMethod::xmppCurrentMachineType() const {
    const std::string model = self().services().deviceModel();
    if (model == "iPhone")
        return "0";
    if (model == "iPod touch")
        return "3";
    if (model == "iPad")
        return "4";
    return "99";
}

bool XMPPDelegateMethod::isFromMeMobile(const std::string& mobile) const {
    if (mobile.empty())
        return false;
    const std::string own = self().services().getUserMobile();
    if (own.empty())
        return false;
    for (const auto& variant : self().services().dealWithCountryCodeForMobile(mobile)) {
        if (variant == own)
            return true;
    }
    return false;
}

// ---- Status ----

void XMPPDelegateMethod::changeImStatus(int status, const std::string& messageId) {
    auto& engine = self();
    const auto store = engine.store();
    if (!store)
        return;
    const MessageInfo row = store->GetOneMessageInfoByID(messageId);
    if (row.mStyle.value_or("0") == "0")
        return;
    if (!statusMayChange(row.mMessageStatus.value_or(""), status))
        return;
    if (store->changeStatus(status, messageId) != 0)
        return;

    const std::string mode = row.mMode.value_or("");
    const auto jid = JIDByMode(mode, row.mRoomJID.value_or(""), row.mPhoneJID.value_or(""));
    if (!jid)
        return;
    const std::string questionId = row.mQueId.value_or("");
    const auto newest = questionId.empty()
                            ? store->getTopMessagePhoneId(*jid, mode)
                            : store->getTopMessagePhoneId(*jid, mode, questionId, true);
    const bool isNewest = newest && newest->mMessageID == messageId &&
                          newest->mStyle.value_or("") != kinds::kOwnShake;
    if (isNewest)
        store->setAttSpare2ByJid(*jid, std::to_string(status));

    const std::string key = *jid + (newest ? newest->mQueId.value_or("") : std::string());
    if (isActiveJIDByKey(key)) {
        engine.postNotificationName("IMchangeMessageStatus", Json::array({messageId, status}));
    } else if (status == kinds::kStatusFailed && isNewest) {
        engine.postNotificationListNewMessageByObject(
            Json::array({newest->mMode.value_or(mode), *jid}));
    }
}

void XMPPDelegateMethod::changeImDate(const xmpp::Element& message, const std::string& mode,
                                      const std::string& jid, const std::string& messageId) {
    auto& engine = self();
    const auto store = engine.store();
    if (!store)
        return;
    const MessageInfo row = store->GetOneMessageInfoByID(messageId);
    if (row.mStyle.value_or("0") == "0")
        return;
    const auto* delay = serverStampOf(message);
    if (!delay)
        return;
    const std::string date = localTimeOfStamp(delay->attr("stamp"));
    if (store->changeDate(date, messageId) != 0)
        return;
    // The open chat puts the row where the new time sorts it: a resend's
    // time is later than that of the messages sent meanwhile.
    if (isActiveJIDByKey(jid + row.mQueId.value_or("")))
        engine.postNotificationName("IMchangeMessageDate", Json::array({messageId, date}));
    const auto newest = store->getTopMessagePhoneId(jid, mode);
    if (!newest || newest->mMessageID != messageId)
        return;
    // Newest now, the list row tells it: its text and kind with the time,
    // and its status for the row's failed mark. For a message sent last
    // these are what the row held; a resent one takes the row over from
    // the messages sent while it waited.
    const Json listRow = {{jid,
                           {{"k_mode", mode},
                            {"k_subtitle", row.mMessage.value_or("")},
                            {"k_date", date},
                            {"k_style", row.mStyle.value_or("")},
                            {"k_queid", row.mQueId.value_or("")}}}};
    if (store->updateAllMessageToTable1(listRow) != 0)
        return;
    if (newest->mStyle.value_or("") != kinds::kOwnShake)
        store->setAttSpare2ByJid(jid, row.mMessageStatus);
    if (isNullByCurrentActive())
        engine.postNotificationName("IMListTableViewReloadDataNotice");
}

std::string XMPPDelegateMethod::getDescStringByIMStatus(const std::string& status,
                                                        const std::string& mode,
                                                        const std::string& from) const {
    auto& services = self().services();
    if (from == kinds::kFromSelf) {
        if (status == "0")
            return services.localizedString("Waiting");
        if (status == "1")
            return services.localizedString("Sent");
        if (status == "2") {
            return services.localizedString(
                mode == kinds::kModeChat || mode == kinds::kModeGroupSend ? "Received" : "Sent");
        }
        if (status == "3")
            return services.localizedString("已读");
        if (status == "4")
            return services.localizedString("Failed");
        return {};
    }
    if (from == kinds::kFromPeer) {
        if (status == kinds::kPlaceholder || status == "2" || status == "5")
            return mode == kinds::kModeChat ? std::string() : "need_room_cell_height";
        if (status.starts_with("model")) {
            const std::string code = status.substr(std::min<std::size_t>(status.size(), 6));
            std::string device;
            if (code == "0")
                device = "iPhone";
            else if (code == "1")
                device = "Android";
            else if (code == "2")
                device = services.localizedString("PC客户端");
            else if (code == "3")
                device = "iPod touch";
            else if (code == "4")
                device = "iPad";
            else if (code == "5")
                device = "Mac";
            else
                device = services.localizedString("其他设备");
            return services.localizedString("来自") + device;
        }
    }
    return {};
}

// ---- Unread counting ----

std::string XMPPDelegateMethod::setBadgeNumAndGetLookValue(const std::string& key,
                                                           const std::string& date,
                                                           const std::string&,
                                                           const std::string& fromSide,
                                                           const std::string& mode) {
    auto& engine = self();
    auto& services = engine.services();
    const auto lastRead = services.getLastReadMsgDateByAccount(key);
    const bool later = !lastRead || date > *lastRead;
    if (isActiveJIDByKey(key)) {
        if (later)
            services.setLastReadMsgDate(date, key);
        return "0";
    }
    if (!key.empty() && fromSide == kinds::kFromSelf) {
        // Written on another terminal: the user has seen the conversation.
        if (later)
            services.setLastReadMsgDate(date, key);
        if (const auto store = engine.store()) {
            const auto look = lookOf(store->GetOneListInfoByModeAndJID(mode, key).mLook);
            if (look > 0) {
                services.changeBadgeMode("reduce", static_cast<int>(look), key);
                store->updateMEssageListForPhoneIdLook(mode, key, "0");
            }
        }
        return "0";
    }
    if (!date.empty() && lastRead && date <= *lastRead)
        return "0";
    if (mode == kinds::kModeChat)
        return "0";
    // The conversation's history again, after its store was set aside: what
    // the old store held was counted there, and its row came over with it.
    if (const auto store = engine.store(); store && !date.empty()) {
        const auto before = store->takenBeforeSetAside(key);
        if (before && date <= *before)
            return "0";
    }
    services.changeBadgeMode("add", 1, key);
    return "1";
}

std::string XMPPDelegateMethod::setTDBadgeNumAndGetLookValue(const std::string& jid,
                                                             const std::string& date,
                                                             const std::string& queId,
                                                             const std::string& fromSide) {
    auto& engine = self();
    auto& services = engine.services();
    const std::string key = jid + queId;
    const auto lastRead = services.getLastReadMsgDateByAccount(key);
    const bool later = !lastRead || date > *lastRead;
    if (isActiveJIDByKey(key)) {
        if (later)
            services.setLastReadMsgDate(date, key);
        return "0";
    }
    if (fromSide == kinds::kFromSelf) {
        if (later)
            services.setLastReadMsgDate(date, key);
        if (const auto store = engine.store()) {
            const auto look = lookOf(store->GetOneListInfoByJID(jid, queId).mLook);
            if (look > 0) {
                services.changeBadgeMode("reduce", static_cast<int>(look), jid);
                store->TDUpdateMEssageListForPhoneId(jid, queId, "0");
            }
        }
        return "0";
    }
    if (!date.empty() && lastRead && date <= *lastRead)
        return "0";
    services.changeBadgeMode("add", 1, jid);
    return "1";
}

void XMPPDelegateMethod::clearTDBadgeNumAndUnLookValue(const std::string& jid,
                                                       const std::optional<std::string>& queId,
                                                       const std::string& mode) {
    auto& engine = self();
    const auto store = engine.store();
    if (!store)
        return;
    const MessageInfo row = queId ? store->GetOneListInfoByJID(jid, *queId)
                                  : store->GetOneListInfoByModeAndJID(mode, jid);
    const auto look = lookOf(row.mLook);
    if (look <= 0)
        return;
    engine.services().changeBadgeMode("reduce", static_cast<int>(look), jid);
    if (queId) {
        store->TDUpdateMEssageListForPhoneId(jid, *queId, "0");
    } else {
        store->updateMEssageListForPhoneIdLook(mode, jid, "0");
    }
}

// ---- Read state after sign-in ----

std::vector<std::map<std::string, std::string>> XMPPDelegateMethod::newestReadStates(
    const Json& data, const std::string& ownMobile) {
    std::vector<std::map<std::string, std::string>> kept;
    std::vector<std::int64_t> times;
    std::unordered_map<std::string, std::size_t> byRelation;
    if (!data.is_array() || ownMobile.empty())
        return kept;
    for (const auto& element : data) {
        if (!element.is_string())
            continue;
        auto fields = body::parseFields(element.get_ref<const std::string&>());
        const std::string& relation = fields["relation_id"];
        const std::string& optime = fields["optime"];
        if (optime.empty() || !authority::isOwnReadState(fields["operator"], relation, ownMobile))
            continue;
        std::int64_t time = 0;
        std::from_chars(optime.data(), optime.data() + optime.size(), time);
        auto it = byRelation.find(relation);
        if (it == byRelation.end()) {
            byRelation.emplace(relation, kept.size());
            kept.push_back(std::move(fields));
            times.push_back(time);
        } else if (time > times[it->second]) {
            kept[it->second] = std::move(fields);
            times[it->second] = time;
        }
    }
    return kept;
}

void XMPPDelegateMethod::gotoQueryAllMessageStatus() {
    auto& engine = self();
    const std::weak_ptr<XMPPDelegate> weak = engine.weak_from_this();
    engine.services().queryMessageStatus(
        engine.services().getMessageStatusTime(),
        [weak](const Json& reply, const foundation::Status& error) {
            auto engine = weak.lock();
            if (!engine || !error.isOk() || !reply.is_object())
                return;
            auto status = reply.find("status");
            if (status == reply.end() || text(*status) != "0")
                return;
            if (auto queryTime = reply.find("queryTime"); queryTime != reply.end())
                engine->services().setMessageStatusTime(text(*queryTime));
            auto data = reply.find("data");
            if (data == reply.end() || !data->is_array() || data->empty())
                return;
            foundation::DispatchQueue::global()->async([weak, data = *data] {
                auto engine = weak.lock();
                if (!engine)
                    return;
                const auto records = newestReadStates(data, engine->services().getUserMobile());
                for (const auto& record : records)
                    engine->extensions().receiveReduceBadgeMessage(record);
                engine->services().changeBadgeMode("initial", 0, "");
                engine->postNotificationName("IMListTableViewReloadDataNotice");
            });
        });
}

}  // namespace messaging
