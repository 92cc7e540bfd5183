#pragma once
// What the home tab and the statistics screens make of the server's
// figures: the statistic kinds and their fields, the period codes, rate
// texts, the chart's y range, the notice badge and the search page's
// address. Plain functions over JSON, so each rule is tested on its own.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace home {

// One statistic kind (`dataStyle`, 0..4) and where its reply keeps things.
struct StatKind {
    int kind = 0;
    const char* method;      // addrbookservice/<method>
    const char* countField;  // per unit
    const char* rateField;   // per unit, a fraction
    const char* secondRate;  // per unit, kinds 0 and 4 ("q_sol"); else null
    const char* ownRate;     // kinds 1..3: the top-level rate field
    const char* rateHeader;  // the ranking's header text of the rate column
    const char* kindTitle;   // the title the chart's kind row sets; null: none
    ui::Color barColor;
    bool hasKindRow;
};
// Null for a kind outside 0..4.
const StatKind* statKind(int kind);

// The period flag (0: 3 days, 1: 7 days, 2: 30 days) as sent: "0", "1", "7";
// any other flag "0".
std::string offsetDayOf(long long flag);

// The value as "%@" writes it: a text as it is, a number in its shortest
// form, nothing for null or a missing value.
std::string textOf(const foundation::Json& value);
// The numeric prefix of a text, or the number; 0 otherwise, and 0 for what
// is too large to be a figure (1e15 or more).
double numberOf(const foundation::Json& value);
// "%.1f%%" of a fraction times 100, in single precision (0.853 → "85.3%").
std::string fractionText(const foundation::Json& fraction);
// The summary's percent texts: "0%" for 0, else "%.1f%%" (85.26 → "85.3%").
std::string summaryRateText(const foundation::Json& percent);

// One unit of a per-unit reply.
struct UnitFigures {
    std::string name;       // unitName
    std::string id;         // "%@" of unitID
    std::string count;      // "%@" of the count field
    double countValue = 0;  // its integer value
    foundation::Json rate;  // the rate field as received
    foundation::Json rate2h;
    std::string rank;       // "%@" of ranking
    std::string isSubject;  // "N": has sub-units
    foundation::Json record;
};
struct StatReply {
    std::vector<UnitFigures> units;
    std::string total;  // kinds 0/4: all_num as received; else "%d" of total
    std::string rate;   // "%.1f%%" of the overall rate
    std::string time;   // endtime / end
};
// A reply with status "0" read for `kind`; anything else an error whose
// message is what the hint alert shows: the reply's desc or "服务器异常",
// "网络异常,%@" for a transport error, "网络异常或服务器异常" for neither.
foundation::Result<StatReply> readStatReply(const StatKind& kind, const foundation::Json& reply,
                                            const foundation::Status& error);

// The chart's y range for the largest unit count: max = 20n + 80·⌈n/100⌉
// with n = ⌈v/20⌉; 0 gives (0, 0), which the charts read as "no range".
struct ValueRange {
    double max = 0;
    double min = 0;
};
ValueRange chartRange(double maxDataValue);

// The unread-notice badge for a count over the notice area's frame.
struct NoticeBadge {
    bool hidden = true;
    std::string text;
    ui::Rect frame;
    std::string picture;
};
NoticeBadge noticeBadge(int count, const ui::Rect& noticeArea);

// How many notices of a `shownoticeandrole` list are unread: those whose
// `READ_STATUS` is "0", or absent (the unread list need not repeat it).
int unreadNoticeCount(const foundation::Json& list);

// The search page's address for the typed text and the user's city, each
// escaped as a query value (so "A&B" stays one field).
std::string searchPageAddress(const std::string& businessBase, const std::string& text,
                              const std::string& city);

}  // namespace home
