/*
 * Turns packet-list replies into a filtered list with totals, and settles the claim on an opened
 * packet. A load is a beginLoad answered by a finishLoad, with the loading flag held in between. A
 * claim starts in open; after that claimAnswered and close may come in either order, and for an
 * accepted claim the later one does the crediting. Both meet in credit, which marks the packet as
 * taken so that a repeat adds nothing.
 */
#include "account/RedPacketsModel.h"

#include <algorithm>
#include <cmath>

#include "net/ReplyCheck.h"
#include "platform/foundation/JsonText.h"

namespace account {

using foundation::Json;

namespace {

// Grouped as yuan followed by two digits of fen: the cap is 100,000,000 yuan.
constexpr std::int64_t kMaxFen = 100'000'000'00;

// Anything but 1 to 12 plain digits counts as 0, a sign or a space included. The length limit
// keeps stoll from throwing.
std::int64_t integerOf(const std::string& s) {
    if (s.empty() || s.size() > 12 || !std::all_of(s.begin(), s.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return 0;
    return std::stoll(s);
}

}  // namespace

// JSON numbers are yuan as well, so 3 gives 300 fen.
std::optional<std::int64_t> fenOfYuan(const Json& money) {
    if (money.is_number_integer()) {
        const auto yuan = money.get<std::int64_t>();
        if (yuan < 0 || yuan > kMaxFen / 100)
            return std::nullopt;
        return yuan * 100;
    }
    if (money.is_number_float()) {
        const double yuan = money.get<double>();
        // Written as a negation to catch NaN too, for which every ordering comparison is false.
        if (!(yuan >= 0) || yuan > static_cast<double>(kMaxFen / 100))
            return std::nullopt;
        // Rounds because products fall just beside the whole fen: 1.15 * 100 is slightly below 115
        // and would be cut to 114.
        return static_cast<std::int64_t>(std::llround(yuan * 100));
    }
    if (!money.is_string())
        return std::nullopt;
    const std::string s = money.get<std::string>();
    const auto dot = s.find('.');
    const std::string whole = s.substr(0, dot);
    const std::string cents = dot == std::string::npos ? "" : s.substr(dot + 1);
    auto digits = [](const std::string& d) {
        return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Nine digits keep stoll and the product in range. "1." and ".5" are refused, and so is a
    // third decimal.
    if (whole.empty() || whole.size() > 9 || !digits(whole) || cents.size() > 2 ||
        !digits(cents) || (dot != std::string::npos && cents.empty()))
        return std::nullopt;
    std::int64_t fen = std::stoll(whole) * 100;
    // A single decimal is tens of fen: "1.5" is 100 + 50, while "1.05" is 100 + 5.
    if (!cents.empty())
        fen += std::stoll(cents) * (cents.size() == 1 ? 10 : 1);
    return fen;
}

std::string packetText(const Json& object, const char* key) {
    return foundation::jsonMemberTextOr(object, key);
}

std::string yuanText(std::int64_t fen) {
    // The sign is split off first because % keeps it: -5 fen has to read "-0.05".
    const bool negative = fen < 0;
    const std::int64_t magnitude = negative ? -fen : fen;
    std::string cents = std::to_string(magnitude % 100);
    if (cents.size() == 1)
        cents = "0" + cents;
    return (negative ? "-" : "") + std::to_string(magnitude / 100) + "." + cents;
}

bool RedPacketsModel::isTaken(const Json& packet) {
    return integerOf(packetText(packet, "IS_GETED")) == 1;
}

// Only finishLoad lowers the flag, so a granted page must be answered there even when the request
// failed, or no later load can start.
std::optional<std::int64_t> RedPacketsModel::beginLoad(Mode mode) {
    if (isLoading_)
        return std::nullopt;
    if (mode == Mode::LoadMore && !haveMoreData_)
        return std::nullopt;
    isLoading_ = true;
    return mode == Mode::Refresh ? 1 : currentPage_;
}

std::string RedPacketsModel::finishLoad(Mode mode, const Json& reply,
                                        const foundation::Status& error) {
    isLoading_ = false;
    const net::ReplyVerdict verdict = net::checkReply(reply, error);
    if (!verdict.ok())
        return verdict.message("网络错误，请检查网络设置！", "当前服务器繁忙，请稍后再试！",
                               "操作失败，请稍后再试！");
    const Json& data = foundation::jsonMemberObject(reply, "data");
    // The server's totals replace the local ones, including whatever credit added since the last
    // reply.
    totalGift_ = integerOf(packetText(data, "TOTAL_GIFT"));
    totalFen_ = fenOfYuan(foundation::jsonMember(data, "TOTAL_MONEY")).value_or(0);
    distributeFen_ = fenOfYuan(foundation::jsonMember(data, "TOTAL_PAYMONEY")).value_or(0);
    const Json& list = foundation::jsonMemberArray(data, "GIFT_LIST");
    // Measured before filtering, as hidden packets fill the page too. A list of exactly 40
    // therefore costs one more, empty load.
    haveMoreData_ = list.size() == static_cast<std::size_t>(kPageSize);
    if (mode == Mode::Refresh) {
        packets_ = Json::array();
        if (!list.empty())
            currentPage_ = 2;
    } else if (!list.empty()) {
        ++currentPage_;
    }
    for (const Json& packet : list) {
        if (packet.is_object() && packetText(packet, "OPERATOR") != "system")
            packets_.push_back(packet);
    }
    return {};
}

std::optional<RedPacketsModel::Key> RedPacketsModel::open(std::size_t row) {
    opened_.reset();
    claim_ = Claim::None;
    if (row >= packets_.size())
        return std::nullopt;
    const Json& packet = packets_[row];
    opened_ = Key{packetText(packet, "QUESTION_ID"), packetText(packet, "TYPE")};
    if (isTaken(packet))
        return std::nullopt;
    claim_ = Claim::Pending;
    return opened_;
}

bool RedPacketsModel::claimAnswered(const Key& key, const Json& reply,
                                    const foundation::Status& error) {
    const bool ok = error.isOk() && packetText(reply, "status") == "0";
    if (opened_ && *opened_ == key && claim_ == Claim::Pending) {
        claim_ = ok ? Claim::Succeeded : Claim::Failed;
        return false;
    }
    // The overlay closed before the answer: credit now.
    return ok && credit(key);
}

bool RedPacketsModel::close() {
    // credit reads the key through a reference into opened_, so the reset has to wait.
    const bool credited = opened_ && claim_ == Claim::Succeeded && credit(*opened_);
    opened_.reset();
    claim_ = Claim::None;
    return credited;
}

bool RedPacketsModel::credit(const Key& key) {
    for (Json& packet : packets_) {
        if (packetText(packet, "QUESTION_ID") == key.first && packetText(packet, "TYPE") == key.second) {
            // A refresh during the claim may already have brought the packet as taken, with totals
            // to match; adding it again would count it twice.
            if (isTaken(packet))
                return false;
            packet["IS_GETED"] = "1";
            totalFen_ += fenOfYuan(foundation::jsonMember(packet, "MONEY")).value_or(0);
            ++totalGift_;
            return true;
        }
    }
    return false;
}

}  // namespace account
