#include "processes/found/FoundEntries.h"

#include "app/MySingleton.h"

namespace processes {

bool isBusinessMode(MySingleton& app) {
    return app.isCustomerCity() == "0" && app.isAddBusiness() == "1";
}

FoundTables foundTables(bool business, bool leader) {
    FoundTables tables;
    tables.top = {{"found_question", "提问题"},
                  {"found_expert", "找专家"},
                  business ? FoundEntry{"bus_title", "提商机"} : FoundEntry{"found_shortpro", "短流程"}};
    tables.more.assign(8, FoundEntry{});
    if (business) {
        tables.more[0] = {"knowledge", "Merrow社区"};
        if (leader)
            tables.more[1] = {"bus_invite", "邀请审核"};
    } else {
        tables.more[0] = {"found_shortpro_list", "流程"};
        tables.more[1] = {"knowledge", "Merrow社区"};
    }
    return tables;
}

FoundTap foundTap(std::int64_t row, std::int64_t col, bool business, bool leader) {
    if (row == 0) {
        switch (col) {
            case 0:
                return FoundTap::kAskQuestion;
            case 1:
                return FoundTap::kFindExpert;
            case 2:
                return business ? FoundTap::kNewBusiness : FoundTap::kCatalogue;
            default:
                return FoundTap::kNothing;
        }
    }
    if (row != 1)
        return FoundTap::kNothing;
    if (col == 0)
        return business ? FoundTap::kCommunity : FoundTap::kProcessList;
    if (col == 1) {
        if (!business)
            return FoundTap::kCommunity;
        return leader ? FoundTap::kInvitations : FoundTap::kNothing;
    }
    return FoundTap::kNothing;
}

CountBadge countBadge(std::int64_t count) {
    CountBadge badge;
    if (count < 1)
        return badge;
    badge.hidden = false;
    if (count <= 9) {
        badge.picture = "IM-Badge.png";
    } else if (count <= 99) {
        badge.sizeClass = 1;
        badge.picture = "IM-Badge2.png";
    } else {
        badge.sizeClass = 2;
        badge.picture = "IM-Badge3.png";
    }
    badge.text = count >= 100 ? "99+" : std::to_string(count);
    return badge;
}

}  // namespace processes
