/*
 * Turns the server's statistics replies and notice list into values and texts for display. A row
 * of the kinds table drives readStatReply: it names the fields to read and, through secondRate,
 * which of two reply shapes to expect. Figures pass through textOf or numberOf, so one sent as
 * text or as a number reads alike, and a missing one becomes empty or 0. The functions share
 * constants but no changing state, and need no call order.
 */
#include "home/StatisticsData.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "net/ReplyCheck.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/JsonText.h"

namespace home {

using foundation::Json;
using foundation::jsonMember;

namespace {

// statKind indexes this table by kind, so row n must hold kind n. A row sets either secondRate or
// ownRate, and readStatReply picks the reply's shape by that.
const StatKind kKinds[] = {
    {0, "watcherqsol", "q_num", "q_all_sol", "q_sol", nullptr, "解决率", "解决率",
     ui::Color::rgb255(93, 156, 236), true},
    {1, "watcherqsat", "q_num", "q_stat", nullptr, "sat", "满意率", "满意率",
     ui::Color::rgb255(48, 196, 144), true},
    {2, "watcherqres", "q_num", "q_res", nullptr, "response", "响应率", "服务台5分钟响应率",
     ui::Color::rgb255(246, 208, 65), true},
    {3, "watcheresol", "e_num", "e_sol", nullptr, "solve", "解决率", nullptr,
     ui::Color::rgb255(77, 186, 122), false},
    {4, "watcherqsol", "q_num", "q_all_sol", "q_sol", nullptr, "解决率", nullptr,
     ui::Color::rgb255(77, 186, 122), false},
};

constexpr double kLargestFigure = 1e15;

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}


}  // namespace

const StatKind* statKind(int kind) {
    return kind >= 0 && kind <= 4 ? &kKinds[kind] : nullptr;
}

std::string offsetDayOf(long long flag) {
    return flag == 1 ? "1" : flag == 2 ? "7" : "0";
}

std::string textOf(const Json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_integer())
        return value.dump();
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // Whole floats lose their fraction, so 12.0 reads "12"; the 1e15 bound keeps the cast in
        // range. Others get six significant digits, 1234567.5 giving "1.23457e+06".
        if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
            return std::to_string(static_cast<long long>(v));
        return format("%g", v);
    }
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    return "";
}

double numberOf(const Json& value) {
    double v = 0;
    if (value.is_number()) {
        v = value.get<double>();
    } else if (value.is_string()) {
        // strtod stops at the first character that doesn't fit: "85.26%" gives 85.26 and "abc"
        // gives 0. Texts such as "inf" do parse, and the last check turns them into 0.
        v = std::strtod(value.get_ref<const std::string&>().c_str(), nullptr);
    } else if (value.is_boolean()) {
        v = value.get<bool>() ? 1 : 0;
    }
    // Figures are counts and rates; beyond this no conversion to an integer
    // or a float would be defined.
    return std::isfinite(v) && std::fabs(v) < kLargestFigure ? v : 0;
}

std::string fractionText(const Json& fraction) {
    const float f = static_cast<float>(numberOf(fraction));
    return format("%.1f%%", static_cast<double>(f * 100.0f));
}

std::string summaryRateText(const Json& percent) {
    const float v = static_cast<float>(numberOf(percent));
    // Zero here is exact: 0.04 still prints as "0.0%", while an unreadable value becomes "0%".
    return v == 0 ? std::string("0%") : format("%.1f%%", static_cast<double>(v));
}

foundation::Result<StatReply> readStatReply(const StatKind& kind, const Json& reply,
                                            const foundation::Status& error) {
    using foundation::Status;
    // The failure's words are the server's or the screen's, never the
    // client's own (a parser's complaint stays in the log).
    const net::ReplyVerdict verdict = net::checkReply(reply, error);
    // The three texts are fallbacks for a transport error, for neither a transport error nor a
    // usable reply, and for a server refusal without words.
    if (!verdict.ok())
        return Status::error(verdict.message("网络异常", "网络异常或服务器异常", "服务器异常"));
    StatReply out;
    // Kinds with a second rate nest their list in result.rankRecord; for the others result is the
    // list itself.
    const bool solved = kind.secondRate != nullptr;
    const Json& result = jsonMember(reply, "result");
    const Json& list = solved ? jsonMember(result, "rankRecord") : result;
    if (list.is_array()) {
        for (const Json& unit : list) {
            if (!unit.is_object())
                continue;
            UnitFigures u;
            u.name = textOf(jsonMember(unit, "unitName"));
            u.id = textOf(jsonMember(unit, "unitID"));
            u.count = textOf(jsonMember(unit, kind.countField));
            // The text keeps the figure as sent while the value drops its fraction: "12.7" stays
            // "12.7" beside 12.
            u.countValue = std::trunc(numberOf(jsonMember(unit, kind.countField)));
            u.rate = jsonMember(unit, kind.rateField);
            if (kind.secondRate)
                u.rate2h = jsonMember(unit, kind.secondRate);
            u.rank = textOf(jsonMember(unit, "ranking"));
            u.isSubject = textOf(jsonMember(unit, "is_subject"));
            u.record = unit;
            out.units.push_back(std::move(u));
        }
    }
    if (solved) {
        out.total = textOf(jsonMember(result, "all_num"));
        out.rate = fractionText(jsonMember(result, "all_sol"));
        out.time = textOf(jsonMember(result, "endtime"));
    } else {
        // numberOf keeps the figure below 1e15, so the cast cannot overflow; 41.7 becomes "41".
        out.total = std::to_string(static_cast<long long>(numberOf(jsonMember(reply, "total"))));
        out.rate = fractionText(jsonMember(reply, kind.ownRate));
        out.time = textOf(jsonMember(reply, "end"));
    }
    return out;
}

ValueRange chartRange(double maxDataValue) {
    const long long v = static_cast<long long>(maxDataValue);
    auto ceilDiv = [](long long a, long long b) { return a / b + (a % b > 0 ? 1 : 0); };
    // For 37.9, v is 37 and n is 2, so the top is 40 + 80 = 120. Each started hundred of n adds
    // another 80.
    const long long n = ceilDiv(v, 20);
    return {static_cast<double>(20 * n + 80 * ceilDiv(n, 100)), 0};
}

NoticeBadge noticeBadge(int count, const ui::Rect& area) {
    NoticeBadge badge;
    badge.hidden = count <= 0;
    badge.text = count < 100 ? std::to_string(count) : "99+";
    // a lies 10 left of the area's right edge. The frames straddle the top edge by half their
    // height; the narrow one is centred on a, the wider ones reach further left.
    const float a = static_cast<float>(area.x() + area.width() - 10);
    const double y = area.y();
    if (count <= 9) {
        badge.frame = {a - 9.0, y - 9, 18, 18};
        badge.picture = "IM-Badge.png";
    } else if (count <= 99) {
        badge.frame = {a - 15.333333, y - 9, 23, 18};
        badge.picture = "IM-Badge2.png";
    } else {
        badge.frame = {a - 19.5, y - 7.5, 26, 15};
        badge.picture = "IM-Badge3.png";
    }
    return badge;
}

int unreadNoticeCount(const Json& list) {
    if (!list.is_array())
        return 0;
    int unread = 0;
    for (const Json& notice : list) {
        // An entry that is no object counts as unread, as does a number 0, which textOf writes as
        // "0".
        const std::string status =
            notice.is_object() ? textOf(foundation::jsonMember(notice, "READ_STATUS")) : std::string("0");
        unread += status.empty() || status == "0" ? 1 : 0;
    }
    return unread;
}

std::string searchPageAddress(const std::string& businessBase, const std::string& text,
                              const std::string& city) {
    using foundation::PercentEncodingSet;
    std::string base = businessBase;
    // An empty base becomes "/", leaving an address from the host's root.
    if (base.empty() || base.back() != '/')
        base += '/';
    return base + "voktSearch/SearchMain.do?context=" +
           foundation::percentEncode(text, PercentEncodingSet::Unreserved) +
           "&city=" + foundation::percentEncode(city, PercentEncodingSet::Unreserved);
}

}  // namespace home
