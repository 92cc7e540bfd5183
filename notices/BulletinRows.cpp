#include "notices/BulletinRows.h"

#include <cstdio>

#include "platform/foundation/JsonText.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextMeasurer.h"

namespace notices {

namespace {

bool isDigits(const std::string& text, std::size_t at, std::size_t count) {
    for (std::size_t i = at; i < at + count; ++i)
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

}  // namespace

std::string bulletinReadStatus(const std::string& lastReadTime, const std::string& publishDate) {
    if (lastReadTime.empty())
        return "1";
    return lastReadTime < publishDate ? "0" : "1";
}

std::string bulletinPublishTime(const std::string& publishDate) {
    const std::string& d = publishDate;
    const bool form = d.size() == 19 && isDigits(d, 0, 4) && d[4] == '-' && isDigits(d, 5, 2) &&
                      d[7] == '-' && isDigits(d, 8, 2) && d[10] == ' ' && isDigits(d, 11, 2) &&
                      d[13] == ':' && isDigits(d, 14, 2) && d[16] == ':' && isDigits(d, 17, 2);
    if (!form)
        return publishDate;
    return d.substr(2, 2) + "/" + d.substr(5, 2) + "/" + d.substr(8, 2) + " " + d.substr(11, 5);
}

foundation::Json bulletinRows(const foundation::Json& records, const std::string& lastReadTime,
                              double textWidth) {
    foundation::Json rows = foundation::Json::array();
    if (!records.is_array())
        return rows;
    const ui::Font font = ui::Font::system(15);
    for (const foundation::Json& record : records) {
        if (!record.is_object())
            continue;
        foundation::Json row = record;
        const std::string content = foundation::jsonMemberString(record, "AFFICHE_CONTENT").value_or("");
        const std::string date = foundation::jsonMemberTextOr(record, "PUBLISH_DATE");
        const double height =
            content.empty() ? 0 : ui::TextMeasurer::current().size(content, font, textWidth).height;
        char text[64];
        std::snprintf(text, sizeof text, "%f", height);
        row["cellHeight"] = text;
        row["publishtime"] = bulletinPublishTime(date);
        row["readStatus"] = bulletinReadStatus(lastReadTime, date);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace notices
