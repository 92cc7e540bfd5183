/*
 * Works out month texts, row controls, score checks and row heights in free functions that keep no
 * state. stepMonth, pickedMonth and checkScore read their numbers through digits, which takes bare
 * digits and nothing else. Both month functions write through monthText, so equal months give
 * equal texts.
 */
#include "projects/feedback/FeedbackRules.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/TextMeasurer.h"
#include "projects/ProjectTexts.h"

namespace projects {

namespace {

std::optional<int> digits(std::string_view text, std::size_t maxDigits) {
    // The length cap also keeps value far from overflow. A sign, a blank or an empty text gives
    // nothing.
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string monthText(int year, int month) {
    std::string y = std::to_string(year);
    while (y.size() < 4)
        y.insert(y.begin(), '0');
    return y + (month < 10 ? ".0" : ".") + std::to_string(month);
}

}  // namespace

std::optional<std::string> pickedMonth(std::string_view year, std::string_view month) {
    const auto y = digits(year, 4);
    const auto m = digits(month, 2);
    if (!y || !m || *y < 1 || *m < 1 || *m > 12)
        return std::nullopt;
    return monthText(*y, *m);
}

std::optional<std::string> stepMonth(std::string_view text, int delta) {
    const auto point = text.find('.');
    if (point == std::string_view::npos)
        return std::nullopt;
    const auto y = digits(text.substr(0, point), 4);
    const auto m = digits(text.substr(point + 1), 2);
    if (!y || !m || *y < 1 || *m < 1 || *m > 12)
        return std::nullopt;
    // Counts months from year 0: 2016.12 plus 1 is 24203 + 1 = 24204, which divides back to year
    // 2017, month 1. The bounds below keep years 1 to 9999.
    int index = *y * 12 + (*m - 1) + delta;
    if (index < 12 || index >= 10000 * 12)
        return std::nullopt;
    return monthText(index / 12, index % 12 + 1);
}

std::string monthOf(std::string_view date) {
    return date.size() >= 7 ? std::string(date.substr(0, 4)) + "." + std::string(date.substr(5, 2)) : std::string();
}

FeedbackControls feedbackControls(const foundation::Json& row, bool p, bool m) {
    FeedbackControls c;
    const bool ungraded = memberText(row, "COM_STATUS") == "0";
    if (memberText(row, "IS_USER") == "1") {
        if (ungraded)
            c.amentBtn = p;
        else
            c.markView = true;
    }
    if (m) {
        if (ungraded && p) {
            c.gradeBtn = true;
        } else {
            c.markView = true;
            c.scoreEnabled = p;
        }
    }
    // Comes last because an open entry overrides the rules above: submit replaces the grade button
    // and the box takes typing whatever p says. amentBtn stays as it was.
    if (memberText(row, "IsShowAdd") == "1") {
        c.gradeBtn = false;
        c.addBtn = true;
        c.markView = true;
        c.scoreEnabled = true;
    }
    return c;
}

ScoreCheck checkScore(std::string_view entry, std::string_view grade) {
    // Compared before the empty check, so an empty entry against an empty grade is refused as a
    // repeat.
    if (entry == grade)
        return {"不能重复提交相同分数", {}};
    if (entry.empty())
        return {"请输入分数", {}};
    std::size_t a = 0;
    std::size_t b = entry.size();
    while (a < b && std::isspace(static_cast<unsigned char>(entry[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(entry[b - 1])))
        --b;
    // A score is a whole number: "42abc" or "abc" is no score at all.
    const auto value = digits(entry.substr(a, b - a), 3);
    if (!value || *value > 100)
        return {"请输入0-100以内的分数", {}};
    // Rebuilt from the number, so "007" is sent as "7".
    return {{}, std::to_string(*value)};
}

double feedbackRowHeight(const std::string& text, double width) {
    // The font and the 30 match the cell's own text measuring; change them together, or the row is
    // sized for other line breaks.
    const double h = ui::TextMeasurer::current().size(text, ui::Font::system(16), width - 30).height;
    return std::max(std::max(h, 20.0) + 80, 100.0);
}

}  // namespace projects
