#include "experts/ExpertSearch.h"

#include <unicode/utf8.h>

#include <algorithm>

namespace experts {

namespace {

DirectoryRow departmentRow(const std::string& code, int level) {
    DirectoryRow row;
    row.kind = DirectoryRow::Kind::kDepartment;
    row.code = code;
    row.level = level;
    return row;
}

}  // namespace

std::vector<std::string_view> codePoints(std::string_view text) {
    std::vector<std::string_view> pieces;
    pieces.reserve(text.size());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 c;
        U8_NEXT(text.data(), at, length, c);
        pieces.push_back(text.substr(static_cast<std::size_t>(start),
                                     static_cast<std::size_t>(at - start)));
    }
    return pieces;
}

bool isSubsequence(std::string_view text, const std::vector<std::string_view>& keyword) {
    // A UTF-8 character's bytes never begin inside another character, so each
    // one is found as bytes, in order, without decoding the text.
    std::size_t at = 0;
    for (const std::string_view piece : keyword) {
        at = piece.size() == 1 ? text.find(piece[0], at) : text.find(piece, at);
        if (at == std::string_view::npos)
            return false;
        at += piece.size();
    }
    return true;
}

bool isSubsequence(std::string_view text, std::string_view keyword) {
    return isSubsequence(text, codePoints(keyword));
}

Mark SearchResult::markOf(const std::string& k) const {
    if (direct.count(k))
        return Mark::kDirect;
    if (byName.count(k))
        return Mark::kByName;
    return Mark::kOther;
}

Mark SearchResult::markOf(const DirectoryRow& row) const {
    switch (row.kind) {
        case DirectoryRow::Kind::kExpert:
            return matched(row.expert) ? Mark::kDirect : Mark::kOther;
        case DirectoryRow::Kind::kDepartment:
        case DirectoryRow::Kind::kSubject:
            return markOf(matchKey('2', row.code));
        case DirectoryRow::Kind::kPlaceholder:
            return Mark::kNone;
    }
    return Mark::kNone;
}

std::shared_ptr<SearchResult> searchExperts(std::shared_ptr<const ExpertDirectory> directory,
                                            const std::string& keyword, SearchMode mode) {
    auto result = std::make_shared<SearchResult>();
    result->keyword = keyword;
    result->mode = mode;
    result->directory = directory;
    if (keyword.empty() || !directory)
        return result;
    const ExpertDirectory& d = *directory;
    const std::string wanted = searchKey(keyword);
    // A keyword holding a line break would match across fields.
    const bool substring = wanted.find('\n') == std::string::npos;
    const std::vector<std::string_view> pieces = codePoints(wanted);
    std::vector<std::size_t> matches;
    matches.reserve(d.experts().size());
    result->expertMatched.assign(d.experts().size(), false);
    for (std::size_t i = 0; i < d.experts().size(); ++i) {
        const Expert& e = d.experts()[i];
        if ((substring && e.keysBeforePinyin().find(wanted) != std::string_view::npos) ||
            isSubsequence(e.foldedPinyin(), pieces)) {
            matches.push_back(i);
            result->expertMatched[i] = true;
        }
    }
    std::vector<DirectoryRow> rows;
    std::vector<DirectoryRow> later;
    if (mode == SearchMode::kSubject) {
        // Each group's key is made once, however many of its experts matched.
        std::vector<bool> marked(d.subjects().size(), false);
        for (const std::size_t i : matches)
            for (const std::size_t s : d.experts()[i].subjectIndices)
                if (!marked[s]) {
                    marked[s] = true;
                    result->direct.insert(matchKey('2', d.subjects()[s].code));
                }
        for (const SubjectGroup& group : d.subjects()) {
            const std::string k = matchKey('2', group.code);
            if ((holdsKeyword(group.foldedName, wanted) || holdsKeyword(group.foldedDesc, wanted)) &&
                !result->direct.count(k))
                result->byName.insert(k);
        }
        for (const SubjectGroup& group : d.subjects()) {
            const std::string k = matchKey('2', group.code);
            DirectoryRow row;
            row.kind = DirectoryRow::Kind::kSubject;
            row.code = group.code;
            if (result->direct.count(k))
                rows.push_back(std::move(row));
            else if (result->byName.count(k))
                later.push_back(std::move(row));
        }
    } else {
        // Each department's keys are made once, however many experts matched.
        std::vector<bool> marked(d.departments().size(), false);
        for (const std::size_t i : matches) {
            const Expert& e = d.experts()[i];
            if (e.parentid.empty())
                continue;
            if (e.deptIndex == kNone) {
                rows.push_back(DirectoryRow::forExpert(i, 0));
                continue;
            }
            if (marked[e.deptIndex])
                continue;
            marked[e.deptIndex] = true;
            const Department& dept = d.departments()[e.deptIndex];
            if (dept.firstLevel.empty())
                continue;
            result->direct.insert(matchKey('2', dept.firstLevel));
            if (dept.code != dept.firstLevel)
                result->direct.insert(matchKey('1', dept.code));
        }
        for (const Department& dept : d.departments()) {
            if (!holdsKeyword(dept.foldedName, wanted) && !holdsKeyword(dept.foldedDesc, wanted))
                continue;
            if (dept.firstLevel.empty() || result->direct.count(matchKey('2', dept.firstLevel)))
                continue;
            result->byName.insert(matchKey('0', dept.code));
            result->byName.insert(matchKey('2', dept.firstLevel));
        }
        // Only first-level departments carry 2-keys.
        for (const std::size_t index : d.firstLevelDepartments()) {
            const Department& dept = d.departments()[index];
            const std::string k = matchKey('2', dept.code);
            if (result->direct.count(k))
                rows.push_back(departmentRow(dept.code, 0));
            else if (result->byName.count(k))
                later.push_back(departmentRow(dept.code, 0));
        }
    }
    for (auto& row : later)
        rows.push_back(std::move(row));
    result->rows = RowList(std::move(rows));
    return result;
}

std::vector<DirectoryRow> SearchResult::childrenOf(const DirectoryRow& row, int level) const {
    std::vector<DirectoryRow> children;
    const ExpertDirectory& d = *directory;
    if (row.kind == DirectoryRow::Kind::kPlaceholder ||
        (row.kind == DirectoryRow::Kind::kSubject && !row.superMiddle.empty())) {
        for (const std::size_t e : row.members)
            children.push_back(DirectoryRow::forExpert(e, level));
        return children;
    }
    if (row.kind == DirectoryRow::Kind::kSubject) {
        const SubjectGroup* group = d.subject(row.code);
        if (!group)
            return children;
        // The matching experts first; no expert matches by name alone.
        std::vector<std::size_t> rest;
        for (const std::size_t e : group->experts) {
            if (matched(e))
                children.push_back(DirectoryRow::forExpert(e, level));
            else
                rest.push_back(e);
        }
        if (!rest.empty()) {
            DirectoryRow placeholder;
            placeholder.kind = DirectoryRow::Kind::kPlaceholder;
            placeholder.code = row.code + "_0";
            placeholder.level = level;
            placeholder.members = std::move(rest);
            children.push_back(std::move(placeholder));
        }
        return children;
    }
    const Department* dept = d.department(row.code);
    if (!dept)
        return children;
    auto subjectRows = [&](const std::function<bool(std::size_t)>& take) {
        for (auto& subject : d.subjectsOfDepartment(*dept, take)) {
            DirectoryRow child;
            child.kind = DirectoryRow::Kind::kSubject;
            child.code = subject.group->code;
            child.superMiddle = dept->code;
            child.level = level;
            child.members = std::move(subject.experts);
            children.push_back(std::move(child));
        }
    };
    auto subDepartments = [&](const std::function<bool(const std::string&)>& take) {
        for (const auto& code : dept->children)
            if (!take || take(code))
                children.push_back(departmentRow(code, level));
    };
    const std::string two = matchKey('2', dept->code);
    if (byName.count(two)) {
        if (byName.count(matchKey('0', dept->code))) {
            subDepartments({});
            subjectRows({});
        } else {
            bool any = false;
            for (const auto& code : dept->children)
                any = any || byName.count(matchKey('0', code));
            if (any)
                subDepartments([&](const std::string& code) { return byName.count(matchKey('0', code)) > 0; });
            else
                subDepartments({});
        }
    } else if (direct.count(two)) {
        subjectRows([&](std::size_t e) { return matched(e); });
        subDepartments([&](const std::string& code) { return direct.count(matchKey('1', code)) > 0; });
    } else {
        subDepartments({});
        subjectRows({});
    }
    return children;
}

ExpertSearchController::ExpertSearchController(foundation::QueuePtr background,
                                               foundation::QueuePtr main)
    : runner_(std::move(background), std::move(main)) {}

void ExpertSearchController::setDirectory(std::shared_ptr<const ExpertDirectory> directory) {
    directory_ = std::move(directory);
}

void ExpertSearchController::search(const std::string& keyword, SearchMode mode,
                                    Deliver deliver) {
    runner_.run(
        [directory = directory_, keyword, mode](std::uint64_t generation) {
            auto result = searchExperts(directory, keyword, mode);
            result->generation = generation;
            return result;
        },
        std::move(deliver));
}

}  // namespace experts
