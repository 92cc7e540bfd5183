/*
 * Keeps each user's packets as JSON arrays under data["packets"][mobile], with amounts as integer
 * fen until a reply or notice needs decimal yuan. The control route parses the request, appends
 * the packet inside a business update, and only then sends the notice, so a failed notice leaves
 * the grant in place. Listing and claiming work on the array that packetsOf returns, while
 * paidOutFen scans the arrays of every user. A packet is identified within one user's array by
 * QUESTION_ID and TYPE together.
 */
#include "tools/devserver/RedPackets.h"

#include <httplib.h>

#include <algorithm>

#include "platform/foundation/Uuid.h"
#include "tools/devserver/BusinessDocument.h"
#include "tools/devserver/Rpc.h"
#include "tools/devserver/TextField.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;

namespace {

// The limit is inclusive: "1000000" gives exactly this value and passes, "1000000.01" does not.
constexpr std::int64_t kMaxFen = 100'000'000;  // one million yuan
constexpr const char* kNoticePrefix = "m1_extend_msg@@@kovara-vesko@@@v1.0";

// A missing or non-integer FEN counts as 0, so one malformed packet adds nothing to a sum instead
// of making it throw. The contains check has to come first because operator[] on a const Json must
// not be given an absent key.
std::int64_t fenOf(const Json& packet) {
    const Json& fen = packet.contains("FEN") ? packet["FEN"] : Json();
    return fen.is_number_integer() ? fen.get<std::int64_t>() : 0;
}

// The id is pasted into the notice body, where "|||" and "=" separate the fields; this whitelist
// keeps both out.
bool isSafeId(std::string_view id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-' || c == '_';
    });
}

}  // namespace

std::optional<std::int64_t> fenOfYuan(std::string_view yuan) {
    const auto dot = yuan.find('.');
    const std::string_view whole = yuan.substr(0, dot);
    const std::string_view cents = dot == std::string_view::npos ? "" : yuan.substr(dot + 1);
    auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Capping the whole part at seven digits before std::stoll means neither the parse nor the
    // multiplication by 100 can overflow. A dot needs digits on both sides, so "1." and ".5" are
    // refused.
    if (whole.empty() || whole.size() > 7 || !digits(whole) || cents.size() > 2 ||
        !digits(cents) || (dot != std::string_view::npos && cents.empty()))
        return std::nullopt;
    std::int64_t fen = std::stoll(std::string(whole)) * 100;
    // A single decimal digit means tenths: "1.5" is 100 + 5 * 10 = 150, while "0.05" is 0 + 5 * 1
    // = 5.
    if (!cents.empty())
        fen += std::stoll(std::string(cents)) * (cents.size() == 1 ? 10 : 1);
    if (fen > kMaxFen)
        return std::nullopt;
    return fen;
}

// Expects a non-negative amount, since % keeps the sign. The remainder is padded to two digits: 5
// gives "0" and "05", hence "0.05".
std::string yuanOfFen(std::int64_t fen) {
    std::string cents = std::to_string(fen % 100);
    return std::to_string(fen / 100) + "." + (cents.size() == 1 ? "0" + cents : cents);
}

// Returns a reference into `data`, so a caller's push_back or claim changes the stored state
// itself.
Json& packetsOf(Json& data, const std::string& mobile) {
    if (!data["packets"].is_object())
        data["packets"] = Json::object();
    Json& packets = data["packets"][mobile];
    if (!packets.is_array()) {
        // The welcome packet starts untaken, so its 500 fen is listed but stays out of the
        // received totals until it is claimed.
        packets = Json::array({{{"IS_GETED", "0"},
                                {"QUESTION_ID", "Q0"},
                                {"QUESTION_TITLE", "欢迎红包"},
                                {"TYPE", "1"},
                                {"FEN", 500},
                                {"GIFT_TIME", chinaDateTime(ServerContext::nowSeconds())},
                                {"OPERATOR", "system"}}});
    }
    return packets;
}

std::int64_t paidOutFen(const Json& data, const std::string& mobile) {
    const Json* all = data.is_object() && data.contains("packets") ? &data["packets"] : nullptr;
    // An empty mobile must stop here: a packet without OPERATOR reads as "" below and would
    // otherwise match it.
    if (!all || !all->is_object() || mobile.empty())
        return 0;
    std::int64_t fen = 0;
    for (const auto& [owner, packets] : all->items()) {
        if (!packets.is_array())
            continue;
        for (const Json& p : packets) {
            // Counts the packet whether or not its receiver has taken it yet.
            if (p.is_object() && p.value("OPERATOR", "") == mobile)
                fen += fenOf(p);
        }
    }
    return fen;
}

// The totals cover the whole array and only the rows are paged, so they are the same on each page.
// Untaken packets are listed but add nothing to the received count or sum.
Json packetListData(const Json& packets, std::int64_t paidOutFen, int pageNo, int pageSize) {
    std::int64_t received = 0;
    std::int64_t receivedFen = 0;
    Json rows = Json::array();
    for (const Json& p : packets) {
        if (p.value("IS_GETED", "0") == "1") {
            ++received;
            receivedFen += fenOf(p);
        }
        // Works on a copy, so swapping FEN for MONEY leaves the stored packet with its integer
        // amount.
        Json row = p;
        row.erase("FEN");
        row["MONEY"] = yuanOfFen(fenOf(p));
        rows.push_back(std::move(row));
    }
    return {{"TOTAL_GIFT", std::to_string(received)},
            {"TOTAL_MONEY", yuanOfFen(receivedFen)},
            {"TOTAL_PAYMONEY", yuanOfFen(paidOutFen)},
            {"GIFT_LIST", business::page(rows, pageNo, pageSize)}};
}

// Changes the packet in place, so the claim lasts only if `packets` refers to the stored array.
// Both id and type must match; the first match decides the answer.
std::string claimPacket(Json& packets, const std::string& questionId, const std::string& type) {
    for (Json& p : packets) {
        if (p.value("QUESTION_ID", "") == questionId && p.value("TYPE", "") == type) {
            if (p.value("IS_GETED", "0") == "1")
                return "2";
            p["IS_GETED"] = "1";
            return "0";
        }
    }
    return "1";
}

foundation::Status sendPacketNotice(const ServerContext& context, const Account& account,
                                    const std::string& question, std::int64_t fen) {
    if (!context.prosody.configured())
        return foundation::Status::error("no messaging server configured");
    const std::string& domain = context.config.xmppDomain;
    // For question "Q1" and 150 fen the body carries bizid=Q1, groupid=900_redpackets_Q1 and a
    // text ending in "1.50元".
    const std::string body = std::string(kNoticePrefix) +
                             "|||type=1001|||subtype=10|||moneytype=1|||bizid=" + question +
                             "|||groupid=900_redpackets_" + question +
                             "|||text=您收到一个红包，" + yuanOfFen(fen) + "元";
    return context.prosody.send(OutgoingMessage{"900@" + domain, account.username + "@" + domain,
                                                "chat", foundation::newUuidString(), body, ""});
}

void addRedPacketControlRoutes(httplib::Server& http, ServerContext& context) {
    http.Post("/_control/redpacket", [&context](const httplib::Request& request,
                                                httplib::Response& response) {
        auto answer = [&response](int code, const Json& reply) {
            response.status = code;
            response.set_content(reply.dump(), "application/json");
        };
        const std::string mobile = request.get_param_value("mobile");
        // `account` points into this snapshot, which must therefore stay alive until the notice is
        // sent.
        const auto accounts = context.accounts.snapshot();
        const Account* account = accounts->findByMobile(mobile);
        if (!account)
            return answer(400, rpcReply("1", "no account for this mobile"));
        const auto fen = fenOfYuan(request.get_param_value("money"));
        // Zero parses as a valid amount, so "0.00" has to be refused separately.
        if (!fen || *fen == 0)
            return answer(400, rpcReply("1", "money is decimal yuan, at most two decimals"));
        // Only an absent type defaults to "1"; one sent empty stays empty and fails the id check
        // below.
        const std::string type =
            request.has_param("type") ? request.get_param_value("type") : std::string("1");
        std::string question = request.get_param_value("question");
        if (question.empty())
            question = "RP-" + foundation::newUuidString().substr(0, 8);
        if (!isSafeId(question) || !isSafeId(type))
            return answer(400, rpcReply("1", "question and type are plain ids"));
        // A daily packet names the user's own number; a question packet its question.
        std::string title = request.get_param_value("title");
        if (title.empty())
            title = type == "1" ? mobile : question;
        const std::string time = chinaDateTime(ServerContext::nowSeconds());
        // The duplicate check and the append share one update callback, so both work on the same
        // data. The same question may be granted again under another type.
        const std::string status = context.business.update([&](Json& data) {
            Json& packets = packetsOf(data, mobile);
            for (const Json& p : packets) {
                if (p.value("QUESTION_ID", "") == question && p.value("TYPE", "") == type)
                    return Json("2");
            }
            packets.push_back({{"IS_GETED", "0"},
                               {"QUESTION_ID", question},
                               {"QUESTION_TITLE", title},
                               {"TYPE", type},
                               {"FEN", *fen},
                               {"GIFT_TIME", time},
                               {"OPERATOR", "900"}});
            return Json("0");
        });
        if (status != "0")
            return answer(400, rpcReply("2", "this packet was granted before"));
        Json reply = rpcReply("0", "granted");
        reply["question_id"] = question;
        // The packet is already stored here, so a notice failure is reported in "notice" while the
        // answer stays 200.
        if (auto sent = sendPacketNotice(context, *account, question, *fen); !sent)
            reply["notice"] = sent.message();
        answer(200, reply);
    });
}

}  // namespace devserver
