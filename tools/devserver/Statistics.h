#pragma once
// The operator's statistics server: service figures per organisation unit,
// read by the home tab's ring, the chart screen and the department ranking.
//
// Units are the directory's departments: the top level is every department
// whose parent is no department, and a unit's figures add up the work orders
// of its whole subtree. The work orders are made up from the directory, the
// same for the same directory and day: a few questions and find-expert orders
// per department without sub-units and day over the last 30 days, each with its time, whether and
// how fast it was solved, whether the asker was satisfied and whether the
// service desk answered within five minutes.
//
//   addrbookservice/watcherfq    {phone, offsetday}  -> result{Q_TOTAL, ..., percent texts}
//   addrbookservice/watcherqsol  {phone, offsetday[, selectedUnit]}
//        -> result{rankRecord[{unitName, unitID, q_num, q_all_sol, q_sol, ranking, is_subject}],
//                  all_num, all_sol, endtime}
//   addrbookservice/watcherqsat|watcherqres|watcheresol  {phone, offsetday[, selectedUnit]}
//        -> result[{unitName, unitID, q_num|e_num, q_stat|q_res|e_sol, ranking, is_subject}],
//           total, sat|response|solve, end
//
// offsetday "0", "1" and "7" ask for 3, 7 and 30 days; `selectedUnit` ranks
// the units below that unit instead of the top level. Rates are fractions
// (0.5 is 50 %), except the summary's, which are percents; `is_subject` is
// "N" when the unit has units below it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tools/devserver/Rest.h"
#include "tools/devserver/ServerContext.h"

namespace httplib {
class Server;
}

namespace devserver {

struct StatUnit {
    std::string id;
    std::string name;
    std::string parent;  // empty at the top level
    int seq = 0;
    std::vector<std::string> children;  // in display order
};

struct WorkOrder {
    std::int64_t time = 0;
    std::string unit;          // the department that asked
    bool expert = false;       // a find-expert order, else a question
    bool solved = false;
    bool solvedIn2h = false;
    bool satisfied = false;
    bool respondedIn5m = false;
};

class StatisticsModel {
  public:
    // Builds the units from department records and the work orders of the
    // 30 days before `now`.
    static StatisticsModel build(const std::vector<foundation::Json>& departments,
                                 std::int64_t now);

    // Days of an offsetday text ("0" 3, "1" 7, "7" 30); nothing for any other.
    static std::optional<int> daysOf(const std::string& offsetday);

    const std::map<std::string, StatUnit>& units() const { return units_; }
    const std::vector<std::string>& top() const { return top_; }
    const std::vector<WorkOrder>& orders() const { return orders_; }

    // The reply of one ranking method ("watcherqsol", "watcherqsat",
    // "watcherqres", "watcheresol"); status "1" for an unknown unit or period.
    foundation::Json ranking(const std::string& method, const std::string& offsetday,
                             const std::string& selectedUnit, std::int64_t now) const;
    // The home summary over `days`, in percents.
    foundation::Json summary(int days, std::int64_t now) const;

  private:
    struct Figures {
        int questions = 0, solved = 0, solvedIn2h = 0, satisfied = 0, responded = 0;
        int experts = 0, expertsSolved = 0;
    };
    Figures figuresOf(const std::string& unit, std::int64_t since) const;
    Figures figuresOfAll(std::int64_t since) const;

    std::map<std::string, StatUnit> units_;
    std::vector<std::string> top_;
    std::vector<WorkOrder> orders_;
};

// The four ranking methods and the summary on addrbookservice, the notices
// of questionservice (with `READ_STATUS`, and what the control route
// published), and the search page.
void addStatisticsRestMethods(RestTable& table, ServerContext& context);

// The system account's message of a published notice: its `msg` is the
// notice's id and title joined by "###" (the phone opens the id and shows
// the title); `noticeid` repeats the id.
std::string publishedNoticeMessage(const std::string& id, const std::string& title);

// POST /_control/notice {"title", "content"[, "mobile"]}: publishes a notice
// and sends the system account's notice message to the mobile's account, or
// to every account, through the messaging server.
// GET /voktSearch/SearchMain.do?context=&city=: a small page that shows the
// decoded query.
void addStatisticsRoutes(httplib::Server& http, ServerContext& context);

}  // namespace devserver
