/*
 * Answers the statistics, notice and bulletin calls. StatisticsModel::build makes a department
 * tree and a reproducible set of work orders from the directory; figuresOf counts them below a
 * unit, and ranking and summary turn the counts into replies. Notices are the built-in ones plus
 * those published through the control routes, kept in the business state along with each phone's
 * read list. A control route checks the body, stores the files, appends the record and, for a
 * notice, then messages the recipients. Handlers change shared data inside business.update
 * callbacks.
 */
#include "tools/devserver/Statistics.h"

#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include "platform/foundation/Codecs.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/Uuid.h"
#include "tools/devserver/Methods.h"
#include "tools/devserver/RequestBody.h"
#include "tools/devserver/WireText.h"
#include "tools/devserver/WorkItemText.h"

namespace devserver {

using foundation::Json;

namespace {

constexpr std::int64_t kDay = 86400;
// As long as the longest period daysOf gives out; a longer period there would need more days here.
constexpr int kHistoryDays = 30;
constexpr std::size_t kMaxNoticeText = 4096;
// The limit holds for each published list by itself, so notices and bulletins do not use up each
// other's room.
constexpr std::size_t kMaxPublished = 500;
constexpr std::size_t kMaxControlFiles = 9;
constexpr std::size_t kMaxControlFileBytes = 1 << 20;
// Nine files of 1 MB in base64 and the texts, with room to spare.
constexpr std::size_t kMaxPublicationBytes = 16 << 20;
constexpr const char* kNoticePrefix = "m1_extend_msg@@@kovara-vesko@@@v1.0";

// FNV-1a: the same orders for the same department and day on every run.
std::uint64_t hashOf(const std::string& text, std::int64_t day) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    };
    for (unsigned char c : text)
        mix(c);
    // The day goes in as eight bytes, lowest first, taken by shifts, so the hash does not depend
    // on the machine's byte order.
    for (int i = 0; i < 8; ++i)
        mix(static_cast<unsigned char>((day >> (i * 8)) & 0xff));
    return h;
}

double fraction(int part, int whole) {
    // A unit without orders gets rate 0. Dividing by zero would give NaN, which has no place in
    // the ordering that ranking sorts by.
    return whole > 0 ? static_cast<double>(part) / whole : 0.0;
}

// Four decimals, as the operator's server rounds its rates.
double rounded(double value) {
    // 2 of 3 is 0.66666..., times 10000 rounds to 6667, giving 0.6667.
    return std::round(value * 10000.0) / 10000.0;
}

std::string percentText(int part, int whole) {
    char text[32];
    // A percentage as text, unlike the fractions of `rounded`: 2 of 3 gives "66.67", and 0 of 0
    // gives "0.00".
    std::snprintf(text, sizeof text, "%.2f", fraction(part, whole) * 100.0);
    return text;
}

Json ok(Json extra) {
    Json reply = rpcReply("0", "成功");
    // The members are laid over the frame, so an `extra` holding "status" or "desc" would replace
    // the success texts.
    for (auto& [key, value] : extra.items())
        reply[key] = value;
    return reply;
}

// The notices every server starts with, oldest first; published ones come before them.
Json seedNotices() {
    return Json::array({{{"ID", "N1"},
                         {"TITLE", "系统升级通知"},
                         {"CONTENT", "本周六凌晨系统升级。"},
                         {"PUBLISH_DATE", "2026-01-02 09:00:00"},
                         {"G_NAME", "信息技术部"},
                         {"P_NAME", "系统管理员"}},
                        {{"ID", "N2"},
                         {"TITLE", "专家值班表"},
                         {"CONTENT", "一月份专家值班安排。"},
                         {"PUBLISH_DATE", "2026-01-03 10:00:00"},
                         {"G_NAME", "专家服务中心"},
                         {"P_NAME", "值班主任"}},
                        {{"ID", "N3"},
                         {"TITLE", "春节放假安排"},
                         {"CONTENT", "春节假期安排如下。"},
                         {"PUBLISH_DATE", "2026-01-04 11:00:00"},
                         {"G_NAME", "综合办公室"},
                         {"P_NAME", "行政主管"}}});
}

// How many users have read the notice `id`.
std::size_t readersOf(Json& data, const std::string& id) {
    // Read lists are kept by phone, so the count walks all phones and looks for the id in each.
    // The bracket access adds a null member when nobody has read anything yet, which the is_object
    // test then passes over.
    const Json& all = data["noticesRead"];
    std::size_t count = 0;
    if (all.is_object())
        for (const auto& [phone, read] : all.items())
            if (read.is_array() && std::find(read.begin(), read.end(), Json(id)) != read.end())
                ++count;
    return count;
}

// A notice as the list and the detail show it: its time, a line of content,
// the issuer, the pictures, and how many of how many have read it.
Json presented(Json notice, Json& data, std::size_t accounts) {
    const std::string date = notice.value("PUBLISH_DATE", "");
    notice["PUBLISH_TIME"] = date;
    // The record's own fields stay and the other names are added beside them, so one stored notice
    // serves both the list and the detail.
    notice["NOTICE_CONTENT"] = notice.value("CONTENT", "");
    if (!notice.contains("G_NAME"))
        notice["G_NAME"] = "运营中心";
    if (!notice.contains("P_NAME"))
        notice["P_NAME"] = "系统管理员";
    // Bracket access on a missing member creates a null, so this one test covers a notice without
    // pictures as well as a value of the wrong type. The client gets an array either way.
    if (!notice["PIC_URL"].is_array())
        notice["PIC_URL"] = Json::array();
    notice["READ_COUNT"] = std::to_string(readersOf(data, notice.value("ID", "")));
    // A published notice already carries the number of its recipients as "total"; only notices
    // without one, such as the built-in ones, get the number of accounts.
    if (!notice.contains("total"))
        notice["total"] = std::to_string(accounts);
    return notice;
}

// Newest first, as the operator's server lists them.
Json allNotices(Json& data) {
    // Both sources are kept oldest first and walked backwards, published ones before the built-in
    // N3, N2, N1. The result is a copy: callers may change its notices without touching the stored
    // ones, and its index 0 is the newest.
    Json list = Json::array();
    const Json published = data.value("publishedNotices", Json::array());
    for (auto it = published.rbegin(); it != published.rend(); ++it)
        list.push_back(*it);
    const Json seed = seedNotices();
    for (auto it = seed.rbegin(); it != seed.rend(); ++it)
        list.push_back(*it);
    return list;
}

Json& readListOf(Json& data, const std::string& phone) {
    // Missing or wrongly typed values are replaced on the way down, so the caller can always push
    // to the result. It refers into `data`, so a push is a change of the stored state, and the
    // reference must not be kept beyond the update callback.
    Json& all = data["noticesRead"];
    if (!all.is_object())
        all = Json::object();
    Json& read = all[phone];
    if (!read.is_array())
        read = Json::array();
    return read;
}

std::string htmlEscape(std::string_view text) {
    std::string out;
    // One pass over the input: the "&" that starts a replacement is never looked at again, so "<"
    // gives "&lt;" and not "&amp;lt;".
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

// ----- The model -----

StatisticsModel StatisticsModel::build(const std::vector<Json>& departments, std::int64_t now) {
    StatisticsModel model;
    for (const Json& record : departments) {
        StatUnit unit;
        unit.id = textField(record, "deptid");
        unit.name = textField(record, "deptname");
        unit.parent = textField(record, "parentid");
        unit.seq = std::atoi(textField(record, "deptseq").c_str());
        // Records without an id are left out, since nothing could select them or name them as
        // parent. If an id comes twice, the later record wins.
        if (!unit.id.empty())
            model.units_[unit.id] = std::move(unit);
    }
    auto bySeq = [&model](const std::string& a, const std::string& b) {
        const StatUnit& x = model.units_.at(a);
        const StatUnit& y = model.units_.at(b);
        // Equal sequence numbers fall back to the id, which is unique in the map, so the order is
        // the same on every build.
        return x.seq != y.seq ? x.seq < y.seq : x.id < y.id;
    };
    // Linking waits until every unit is in the map, because a child may be listed before its
    // parent. A unit whose parent is unknown or is itself becomes a top unit, so it still shows up
    // in the first level of the ranking.
    for (auto& [id, unit] : model.units_) {
        auto parent = model.units_.find(unit.parent);
        if (parent == model.units_.end() || unit.parent == id) {
            unit.parent.clear();
            model.top_.push_back(id);
        } else {
            parent->second.children.push_back(id);
        }
    }
    std::sort(model.top_.begin(), model.top_.end(), bySeq);
    for (auto& [id, unit] : model.units_)
        std::sort(unit.children.begin(), unit.children.end(), bySeq);

    // Every department without departments below it asks: up to three
    // questions and one find-expert order a day. So a unit's figures are the
    // sum of its sub-units'.
    const std::int64_t today = now / kDay;
    // Only departments with nothing below them get orders. An order on a middle unit would count
    // in that unit's figures but appear in none of the rows beneath it.
    for (const auto& [id, unit] : model.units_) {
        if (!unit.children.empty())
            continue;
        for (int back = 0; back < kHistoryDays; ++back) {
            const std::int64_t day = today - back;
            // One hash supplies several choices: each takes a remainder, then divides it away so
            // the next uses fresh digits. With h = 14, 14 % 4 gives 2 questions, 14 / 4 leaves 3,
            // and 3 % 3 == 0 adds an expert order, so the loop runs three times.
            std::uint64_t h = hashOf(id, day);
            const int questions = static_cast<int>(h % 4);
            h /= 4;
            const bool expertOrder = h % 3 == 0;
            h /= 3;
            for (int i = 0; i < questions + (expertOrder ? 1 : 0); ++i) {
                // Every order has a hash of its own, made from the unit, its index and the day.
                // The model is rebuilt for each call, and this is what keeps an order's outcome
                // the same from one call to the next.
                std::uint64_t q = hashOf(id + "#" + std::to_string(i), day);
                WorkOrder order;
                order.time = day * kDay + static_cast<std::int64_t>(q % kDay);
                // An order of today may fall later than the clock and is moved to within the last
                // hour. At 08:00 an order meant for 15:10 has q % 3600 = 600 and shows as 07:50.
                // This has to come before q is divided, as both times use the same q.
                if (order.time > now)
                    order.time = now - static_cast<std::int64_t>(q % 3600);
                q /= kDay;
                order.unit = id;
                // Indexes below `questions` are questions; the one past them exists only when the
                // day has an expert order.
                order.expert = i == questions;
                order.solved = q % 5 != 0;  // four in five are solved
                q /= 5;
                // Solved within two hours and satisfied both require solved, so neither count can
                // exceed the solved count. The quick response is drawn independently of it.
                order.solvedIn2h = order.solved && q % 3 != 0;
                q /= 3;
                order.satisfied = order.solved && q % 4 != 0;
                q /= 4;
                order.respondedIn5m = q % 6 != 0;
                model.orders_.push_back(std::move(order));
            }
        }
    }
    return model;
}

std::optional<int> StatisticsModel::daysOf(const std::string& offsetday) {
    // The value is a code and not a number of days: "0" or nothing means 3 days, "1" means 7 and
    // "7" means 30. Anything else gives no value, which the callers answer with status "1".
    if (offsetday == "0" || offsetday.empty())
        return 3;
    if (offsetday == "1")
        return 7;
    if (offsetday == "7")
        return 30;
    return std::nullopt;
}

StatisticsModel::Figures StatisticsModel::figuresOf(const std::string& unit,
                                                    std::int64_t since) const {
    // Walks down from the unit with a list of ids still to visit. The set lets each id through
    // once, so departments that name each other as parent cannot keep the loop running. An unknown
    // unit ends up with zero figures.
    std::set<std::string> subtree;
    std::vector<std::string> pending{unit};
    while (!pending.empty()) {
        std::string id = std::move(pending.back());
        pending.pop_back();
        if (!subtree.insert(id).second)
            continue;
        if (auto it = units_.find(id); it != units_.end())
            pending.insert(pending.end(), it->second.children.begin(), it->second.children.end());
    }
    Figures f;
    for (const WorkOrder& order : orders_) {
        // An order exactly at `since` counts. There is no upper bound because build leaves no
        // order later than its own `now`.
        if (order.time < since || !subtree.contains(order.unit))
            continue;
        // Expert orders have their own total and solved count and stay out of the question
        // figures, so the question rates divide by questions alone.
        if (order.expert) {
            ++f.experts;
            f.expertsSolved += order.solved ? 1 : 0;
        } else {
            ++f.questions;
            f.solved += order.solved ? 1 : 0;
            f.solvedIn2h += order.solvedIn2h ? 1 : 0;
            f.satisfied += order.satisfied ? 1 : 0;
            f.responded += order.respondedIn5m ? 1 : 0;
        }
    }
    return f;
}

StatisticsModel::Figures StatisticsModel::figuresOfAll(std::int64_t since) const {
    Figures all;
    // Every unit has at most one parent, so the trees under the top units do not overlap and no
    // order is added twice.
    for (const std::string& id : top_) {
        const Figures f = figuresOf(id, since);
        all.questions += f.questions;
        all.solved += f.solved;
        all.solvedIn2h += f.solvedIn2h;
        all.satisfied += f.satisfied;
        all.responded += f.responded;
        all.experts += f.experts;
        all.expertsSolved += f.expertsSolved;
    }
    return all;
}

Json StatisticsModel::ranking(const std::string& method, const std::string& offsetday,
                              const std::string& selectedUnit, std::int64_t now) const {
    const auto days = daysOf(offsetday);
    if (!days)
        return rpcReply("1", "offsetday必须是0、1或7");
    // Points at the list of units to rank: the top ones, or those directly below the selected
    // unit. A selected unit with nothing below it gives an empty list, while the totals at the end
    // still hold its own figures.
    const std::vector<std::string>* level = &top_;
    if (!selectedUnit.empty()) {
        auto it = units_.find(selectedUnit);
        if (it == units_.end())
            return rpcReply("1", "单位不存在");
        level = &it->second.children;
    }
    const std::int64_t since = now - *days * kDay;
    const bool solvedKind = method == "watcherqsol";
    const bool expertKind = method == "watcheresol";

    // The rate a unit is ranked by, and the unit's row.
    struct Row {
        double rate = 0;
        Json record;
    };
    std::vector<Row> rows;
    for (const std::string& id : *level) {
        const StatUnit& unit = units_.at(id);
        const Figures f = figuresOf(id, since);
        // "is_subject" is "Y" for a unit with no units below it, where going a level deeper would
        // find nothing to rank.
        Json record = {{"unitName", unit.name},
                       {"unitID", unit.id},
                       {"is_subject", unit.children.empty() ? "Y" : "N"}};
        double rate = 0;
        if (solvedKind) {
            // The rounded rate is both shown and sorted by. Units that read the same, say 0.66668
            // and 0.66671 as 0.6667, thus count as equal and keep the directory's order.
            rate = rounded(fraction(f.solved, f.questions));
            record["q_num"] = f.questions;
            record["q_all_sol"] = rate;
            record["q_sol"] = rounded(fraction(f.solvedIn2h, f.questions));
        } else if (expertKind) {
            rate = rounded(fraction(f.expertsSolved, f.experts));
            record["e_num"] = f.experts;
            record["e_sol"] = rate;
        } else if (method == "watcherqsat") {
            rate = rounded(fraction(f.satisfied, f.questions));
            record["q_num"] = f.questions;
            record["q_stat"] = rate;
        } else {
            // Every method name not matched above lands here, which among the registered ones is
            // watcherqres.
            rate = rounded(fraction(f.responded, f.questions));
            record["q_num"] = f.questions;
            record["q_res"] = rate;
        }
        rows.push_back({rate, std::move(record)});
    }
    // Ranked by rate; the directory's order stays among equals.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.rate > b.rate; });
    Json list = Json::array();
    int rank = 0;
    for (Row& row : rows) {
        // Ranks simply count up, so two units with equal rates still get different numbers, such
        // as 1 and 2.
        row.record["ranking"] = ++rank;
        list.push_back(std::move(row.record));
    }

    // The figures of the selected unit itself, or of the whole enterprise.
    const Figures own = selectedUnit.empty() ? figuresOfAll(since) : figuresOf(selectedUnit, since);
    const std::string end = chinaDateTime(now);
    // The replies differ in shape: for watcherqsol "result" is an object holding the rows and the
    // totals, while for the others it is the row list itself and the totals stand beside it.
    if (solvedKind) {
        return ok({{"result",
                    {{"rankRecord", list},
                     {"all_num", own.questions},
                     {"all_sol", rounded(fraction(own.solved, own.questions))},
                     {"endtime", end}}}});
    }
    if (expertKind) {
        return ok({{"result", list},
                   {"total", own.experts},
                   {"solve", rounded(fraction(own.expertsSolved, own.experts))},
                   {"end", end}});
    }
    if (method == "watcherqsat") {
        return ok({{"result", list},
                   {"total", own.questions},
                   {"sat", rounded(fraction(own.satisfied, own.questions))},
                   {"end", end}});
    }
    return ok({{"result", list},
               {"total", own.questions},
               {"response", rounded(fraction(own.responded, own.questions))},
               {"end", end}});
}

Json StatisticsModel::summary(int days, std::int64_t now) const {
    // Covers the whole enterprise. "SP_TOTAL" is 0 here because the model knows no short
    // processes; the watcherfq handler puts the real count in.
    const Figures f = figuresOfAll(now - days * kDay);
    return {{"Q_TOTAL", f.questions},
            {"SP_TOTAL", 0},
            {"FE_TOTAL", f.experts},
            {"Q_SOLUTION", percentText(f.solved, f.questions)},
            {"Q_SAT", percentText(f.satisfied, f.questions)},
            {"Q_2H_SOLUTION", percentText(f.solvedIn2h, f.questions)},
            {"Q_5M_RES", percentText(f.responded, f.questions)},
            {"FE_SOLUTION", percentText(f.expertsSolved, f.experts)},
            {"SP_SOLUTION", "0"}};
}

// ----- The methods -----

// The older announcement list: the notices from `start_index` to
// `end_index` (both counted from 0, newest first) under `announceList`, each
// with its date, its text and its pictures, and its id for the detail.
static Json announcements(ServerContext& context, const Json& body) {
    const auto index = [&](const char* key) -> std::optional<std::size_t> {
        const std::string text = textField(body, key);
        // With digits only and six at most, stoul can neither throw nor overflow: "000012" gives
        // 12, while "-1", "1a" and an empty text give no value.
        if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return static_cast<std::size_t>(std::stoul(text));
    };
    const auto start = index("start_index");
    const auto end = index("end_index");
    if (!start || !end || *end < *start)
        return rpcReply("1", "缺少参数或参数格式不正确: start_index, end_index");
    return context.business.update([&](Json& data) {
        const Json all = allNotices(data);
        Json list = Json::array();
        // `end_index` is included, so 0 to 1 returns two notices. A range reaching past the last
        // notice is cut short, and one starting past it gives an empty list.
        for (std::size_t i = *start; i <= *end && i < all.size(); ++i) {
            const Json& notice = all[i];
            Json images = notice.value("PIC_URL", Json::array());
            list.push_back({{"ID", notice.value("ID", "")},
                            {"announce_date", notice.value("PUBLISH_DATE", "")},
                            {"announce_desc", notice.value("CONTENT", "")},
                            {"announce_images", images.is_array() ? images : Json::array()}});
        }
        return ok({{"announceList", list}});
    });
}

void addStatisticsRestMethods(RestTable& table, ServerContext& context) {
    // The model follows the directory: departments added through the control
    // API show up at the next call.
    auto model = [&context] {
        return StatisticsModel::build(context.directory.departments(), ServerContext::nowSeconds());
    };
    // The handlers run after this function has returned, so they copy `model` and refer only to
    // `context`, which outlives every request.
    table.add("addrbookservice", "watcherfq", RestTable::Token::kRequired,
              [model, &context](const RestCall& call) {
                  const auto days = StatisticsModel::daysOf(textField(call.body, "offsetday"));
                  if (!days)
                      return rpcReply("1", "offsetday必须是0、1或7");
                  Json result = model().summary(*days, ServerContext::nowSeconds());
                  // Short processes are what users submitted on this server.
                  const int processes = static_cast<int>(context.business.update([](Json& data) {
                      const Json list = data.value("shortProcesses", Json::array());
                      return Json(list.is_array() ? list.size() : 0);
                  }).get<std::size_t>());
                  // Replaces the 0 that summary left here.
                  result["SP_TOTAL"] = processes;
                  return ok({{"result", result}});
              });
    for (const char* method : {"watcherqsol", "watcherqsat", "watcherqres", "watcheresol"}) {
        // `method` points to a string literal, so the copied pointer stays valid for as long as
        // the handler is registered.
        table.add("addrbookservice", method, RestTable::Token::kRequired,
                  [model, method](const RestCall& call) {
                      return model().ranking(method, textField(call.body, "offsetday"),
                                             textField(call.body, "selectedUnit"),
                                             ServerContext::nowSeconds());
                  });
    }

    // Notices: `READ_STATUS` "0" unread, "1" read by the asking user.
    table.add("questionservice", "shownoticeandrole", RestTable::Token::kRequired,
              [&context](const RestCall& call) {
                  const std::string status = textField(call.body, "read_status");
                  // A call with `start_index` and no `read_status` asks for the older list. When
                  // both are sent, `read_status` decides.
                  if (status.empty() && call.body.contains("start_index"))
                      return announcements(context, call.body);
                  if (status.empty())
                      return rpcReply("1", "缺少参数或参数格式不正确: read_status");
                  const std::string phone = textField(call.body, "phone_no");
                  const std::size_t accounts = context.accounts.snapshot()->all().size();
                  return context.business.update([&](Json& data) {
                      // A copy is enough, as listing notices marks none of them as read.
                      const Json read = readListOf(data, phone);
                      Json list = Json::array();
                      for (Json notice : allNotices(data)) {
                          notice = presented(std::move(notice), data, accounts);
                          const bool isRead =
                              std::find(read.begin(), read.end(), notice["ID"]) != read.end();
                          notice["READ_STATUS"] = isRead ? "1" : "0";
                          notice["IS_READ"] = notice["READ_STATUS"];
                          // "0" leaves out what the user has read; any other non-empty status
                          // lists everything with its mark.
                          if (status != "0" || !isRead)
                              list.push_back(std::move(notice));
                      }
                      return ok({{"list", list}});
                  });
              });
    table.add("questionservice", "insertreadrecode", RestTable::Token::kRequired,
              [&context](const RestCall& call) {
                  const std::string id = textField(call.body, "read_id");
                  // The id goes into the read list as sent, so its length is bounded here.
                  if (id.empty() || id.size() > 64)
                      return rpcReply("1", "缺少参数或参数格式不正确: read_id");
                  const std::string phone = textField(call.body, "phone_no");
                  return context.business.update([&](Json& data) {
                      Json& read = readListOf(data, phone);
                      // Reporting the same notice again succeeds without a second entry, so each
                      // id stands in a phone's list once.
                      if (std::find(read.begin(), read.end(), Json(id)) == read.end())
                          read.push_back(id);
                      return ok(Json::object());
                  });
              });
    table.add("questionservice", "shownoticemessage", RestTable::Token::kRequired,
              [&context](const RestCall& call) {
                  const std::string id = textField(call.body, "id");
                  if (id.empty())
                      return rpcReply("1", "缺少参数或参数格式不正确: id");
                  const std::string phone = textField(call.body, "phone_no");
                  const std::size_t accounts = context.accounts.snapshot()->all().size();
                  return context.business.update([&](Json& data) {
                      for (const Json& notice : allNotices(data)) {
                          if (notice["ID"] != id)
                              continue;
                          // Showing a notice to its reader is its read record.
                          if (!phone.empty()) {
                              Json& read = readListOf(data, phone);
                              if (std::find(read.begin(), read.end(), Json(id)) == read.end())
                                  read.push_back(id);
                          }
                          // Built after the read record is written, so READ_COUNT already includes
                          // this reader.
                          return ok(presented(notice, data, accounts));
                      }
                      return rpcReply("1", "公告不存在");
                  });
              });
}

// Files an operator attaches to a notice or a bulletin: [{name, base64}],
// stored on the file server; their download addresses.
static foundation::Result<Json> storeControlFiles(ServerContext& context, const Json& files) {
    Json urls = Json::array();
    // A publication without files has null here and gets an empty list, not an error.
    if (files.is_null())
        return urls;
    if (!files.is_array() || files.size() > kMaxControlFiles)
        return foundation::Status::error("files are a list of at most 9 {name, base64}");
    for (const Json& file : files) {
        auto bytes = foundation::base64Decode(textField(file, "base64"));
        // The limit applies to the decoded bytes; the base64 text may be a third longer.
        if (!bytes || bytes->size() > kMaxControlFileBytes)
            return foundation::Status::error("a file wants its bytes in base64, at most 1 MB");
        auto id = context.files.newFileId(textField(file, "name"));
        if (!id)
            return foundation::Status::error("a file wants a plain name");
        if (auto put = context.files.put(*id, *bytes); !put)
            return put;
        // `baseUrl` already ends in "/", and it holds the bound port, so the addresses can be used
        // by clients as they are.
        urls.push_back(context.baseUrl + "dfs/download/M00" + FileStore::downloadPathOf(*id));
    }
    return urls;
}

// The body of a control call that publishes {title, content, ...}.
// The body is read here rather than by the server, whatever its declared type:
// `curl -d` calls it a form, and forms stop at 8 KB in the server, far short
// of the files a publication may carry.
static foundation::Result<Json> publicationBody(ServerContext& context,
                                                const httplib::ContentReader& reader,
                                                const char* shape, int& refusal) {
    // Set before anything can fail: every refusal is a 400 except the oversized body, which
    // changes it to 413. The caller reads it only when no body comes back.
    refusal = 400;
    std::string text;
    if (!readWholeBody(reader, kMaxPublicationBytes, text)) {
        refusal = 413;
        return foundation::Status::error("a publication is at most 16 MB");
    }
    foundation::JsonLimits limits = context.jsonLimits();
    // Only the byte limit is raised; the depth limit stays the server's. Nine files of 1048576
    // bytes make 12582936 base64 characters, which fits into 16777216.
    limits.maxBytes = kMaxPublicationBytes;
    auto body = foundation::parseBoundedJson(text, limits);
    if (!body || !body->is_object())
        return foundation::Status::error(std::string("wants a JSON object ") + shape);
    const std::string title = textField(*body, "title");
    const std::string content = textField(*body, "content");
    // A title is required, while the content may be empty. Sizes are bytes: 4096 hold 1365 Chinese
    // characters of three bytes each.
    if (title.empty() || title.size() > kMaxNoticeText || content.size() > kMaxNoticeText)
        return foundation::Status::error("wants a title and a content of at most 4 KB");
    return *body;
}

// Appends to the published list `key`; false when it is full.
static bool appendPublished(ServerContext& context, const char* key, const Json& record) {
    return context.business.update([&](Json& data) {
        Json& published = data[key];
        if (!published.is_array())
            published = Json::array();
        // The test and the push share one update call, so both see the same list. A full list
        // refuses the new record and keeps the old ones.
        if (published.size() >= kMaxPublished)
            return Json(false);
        published.push_back(record);
        return Json(true);
    }).get<bool>();
}

static void answerJson(httplib::Response& response, int code, const Json& reply) {
    response.status = code;
    response.set_content(reply.dump(), "application/json");
}

std::string publishedNoticeMessage(const std::string& id, const std::string& title) {
    // For id "P1" the part after the prefix reads "|||type=1005|||subtype=4|||msg=P1###", then the
    // title, then "|||noticeid=P1". As "|||" and "###" separate the parts, the title is passed
    // through bodyValue first.
    return std::string(kNoticePrefix) + "|||type=1005|||subtype=4|||msg=" + id + "###" +
           bodyValue(title) + "|||noticeid=" + id;
}

void addStatisticsRoutes(httplib::Server& http, ServerContext& context) {
    http.Post("/_control/bulletin", [&context](const httplib::Request&, httplib::Response& response,
                                               const httplib::ContentReader& reader) {
        int refusal = 400;
        auto body = publicationBody(context, reader, "{title, content[, attachments]}", refusal);
        if (!body)
            return answerJson(response, refusal, rpcReply("1", body.status().message()));
        auto files = storeControlFiles(context, foundation::jsonMember(*body, "attachments"));
        if (!files)
            return answerJson(response, 400, rpcReply("1", files.status().message()));
        Json attachments = Json::array();
        for (const Json& url : *files)
            attachments.push_back({{"url", url}});
        // Taken once, so the stored record and the reply give the same time.
        const std::string date = chinaDateTime(ServerContext::nowSeconds());
        if (!appendPublished(context, "publishedBulletins",
                             {{"AFFICHE_TITLE", textField(*body, "title")},
                              {"AFFICHE_CONTENT", textField(*body, "content")},
                              {"PUBLISH_DATE", date},
                              {"attachments", attachments}}))
            return answerJson(response, 400, rpcReply("1", "too many published bulletins"));
        Json reply = rpcReply("0", "published");
        reply["publish_date"] = date;
        reply["attachments"] = attachments;
        answerJson(response, 200, reply);
    });

    http.Post("/_control/notice", [&context](const httplib::Request&, httplib::Response& response,
                                             const httplib::ContentReader& reader) {
        auto answer = [&response](int code, const Json& reply) { answerJson(response, code, reply); };
        int refusal = 400;
        auto body = publicationBody(context, reader, "{title, content[, mobile]}", refusal);
        if (!body)
            return answer(refusal, rpcReply("1", body.status().message()));
        const std::string title = textField(*body, "title");
        const std::string content = textField(*body, "content");
        const std::string mobile = textField(*body, "mobile");
        const auto accounts = context.accounts.snapshot();
        std::vector<std::string> to;
        // The recipients are settled before any file is stored, so an unknown number is refused
        // without leaving pictures on the file server.
        if (!mobile.empty()) {
            const Account* account = accounts->findByMobile(mobile);
            if (!account)
                return answer(400, rpcReply("1", "该手机号码尚未注册"));
            to.push_back(account->username);
        } else {
            for (const Account& account : accounts->all())
                to.push_back(account.username);
        }
        auto pictures = storeControlFiles(context, foundation::jsonMember(*body, "pictures"));
        if (!pictures)
            return answer(400, rpcReply("1", pictures.status().message()));
        Json pictureUrls = Json::array();
        for (const Json& url : *pictures)
            pictureUrls.push_back({{"thumbnail", url}, {"original", url}});
        // "total" counts the recipients: 1 for a single mobile, otherwise the accounts at this
        // moment. `presented` keeps it, so later accounts do not change it.
        Json record = {{"TITLE", title},
                       {"CONTENT", content},
                       {"PUBLISH_DATE", chinaDateTime(ServerContext::nowSeconds())},
                       {"PIC_URL", pictureUrls},
                       {"total", std::to_string(to.size())}};
        // The issuing department and person; the list shows the operator's otherwise.
        for (const auto& [member, field] : {std::pair{"G_NAME", "dept"}, {"P_NAME", "person"}}) {
            const std::string text = textField(*body, field);
            // An empty or overlong name is left out without an error, and `presented` then fills
            // in its default.
            if (!text.empty() && text.size() <= kMaxNoticeText)
                record[member] = text;
        }
        // The "P" keeps these ids apart from the built-in N1 to N3, since the read lists and the
        // detail call go by id alone.
        const std::string id = "P" + randomHex(6);
        record["ID"] = id;
        // Stored before any message goes out, so a phone that opens the notice from its message
        // finds it.
        if (!appendPublished(context, "publishedNotices", record))
            return answer(400, rpcReply("1", "too many published notices"));

        // The system account's notice message, as the operator's server sends it.
        Json reply = rpcReply("0", "published");
        reply["id"] = id;
        // Publishing does not depend on the message server: without one the notice is still
        // listed, and the reply stays a 200 with a remark.
        if (!context.prosody.configured()) {
            reply["notice"] = "未配置消息服务器";
            return answer(200, reply);
        }
        const std::string& domain = context.config.xmppDomain;
        const std::string text = publishedNoticeMessage(id, title);
        Json failed = Json::array();
        for (const std::string& user : to) {
            // Each recipient gets a message with an id of its own. A failed one is noted and the
            // loop goes on, so one unreachable user does not cost the others their notice.
            auto sent = context.prosody.send(OutgoingMessage{"900@" + domain, user + "@" + domain,
                                                             "chat", foundation::newUuidString(),
                                                             text, ""});
            if (!sent)
                failed.push_back(user + ": " + sent.message());
        }
        if (!failed.empty())
            reply["notice"] = failed;
        answer(200, reply);
    });

    // The business server's search page; here it shows what it was asked.
    http.Get("/voktSearch/SearchMain.do",
             [](const httplib::Request& request, httplib::Response& response) {
                 const std::string query = request.get_param_value("context");
                 const std::string city = request.get_param_value("city");
                 // The texts are cut before they are escaped; the other way round, the cut could
                 // fall inside an entity such as "&lt;".
                 std::string page =
                     "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>搜索</title>"
                     "</head><body><h1>搜索结果</h1><p id=\"context\">" +
                     htmlEscape(query.substr(0, kMaxNoticeText)) + "</p><p id=\"city\">" +
                     htmlEscape(city.substr(0, 64)) + "</p><p>没有找到相关内容。</p></body></html>";
                 response.set_content(page, "text/html; charset=utf-8");
             });
}

}  // namespace devserver
