/*
 * Turns a keyword into a tree of rows over one built directory. The search first settles which
 * experts match, then derives subject marks or department flags from them, and makes just the top
 * rows. Deeper rows are made when a row is opened, and marks are looked up when a row is drawn;
 * both read what the search stored. That stored data is indexed by position in the directory's
 * lists, so a result keeps the directory it was made from.
 */
#include "experts/ExpertSearch.h"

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

// Applies no searchKey to either side, so callers pass texts that are already in key form.
bool isSubsequence(std::string_view text, std::string_view keyword) {
    return SearchTexts::isSubsequenceOf(text, SearchTexts::cut(keyword).codePoints);
}

// The subtraction relies on department() pointing into the departments() array. An unknown code
// gives 0, and so does a result whose flags were never filled, as in subject mode.
std::uint8_t SearchResult::flagsOf(const std::string& code) const {
    const Department* dept = directory ? directory->department(code) : nullptr;
    if (!dept)
        return 0;
    const auto index = static_cast<std::size_t>(dept - directory->departments().data());
    return index < departmentFlags.size() ? departmentFlags[index] : 0;
}

// In department mode just the two first-level flags count, so a lower department carrying
// kOwnDirect or kNameMatched is still kOther.
Mark SearchResult::markOf(const DirectoryRow& row) const {
    switch (row.kind) {
        case DirectoryRow::Kind::kExpert:
            return matched(row.expert) ? Mark::kDirect : Mark::kOther;
        case DirectoryRow::Kind::kDepartment:
        case DirectoryRow::Kind::kSubject:
            // Marked as its group, or as its first-level department.
            if (mode == SearchMode::kSubject) {
                const SubjectGroup* group = directory ? directory->subject(row.code) : nullptr;
                if (!group)
                    return Mark::kOther;
                const auto index = static_cast<std::size_t>(group - directory->subjects().data());
                return index < subjectMarks.size() ? subjectMarks[index] : Mark::kOther;
            } else {
                const std::uint8_t flags = flagsOf(row.code);
                // The two flags never meet on one department, because the name pass of the search
                // skips a first-level department already flagged direct.
                if (flags & kFirstLevelDirect)
                    return Mark::kDirect;
                if (flags & kFirstLevelByName)
                    return Mark::kByName;
                return Mark::kOther;
            }
        case DirectoryRow::Kind::kPlaceholder:
            return Mark::kNone;
    }
    return Mark::kNone;
}

// The result is never null. An empty keyword or a null directory leaves the rows and all match
// lists empty, which matched() and markOf() answer through their bounds checks.
std::shared_ptr<SearchResult> searchExperts(std::shared_ptr<const ExpertDirectory> directory,
                                            const std::string& keyword, SearchMode mode) {
    auto result = std::make_shared<SearchResult>();
    result->keyword = keyword;
    result->mode = mode;
    result->directory = directory;
    if (keyword.empty() || !directory)
        return result;
    const ExpertDirectory& d = *directory;
    const DirectorySearchKeys& keys = d.searchKeys();
    const std::string wanted = searchKey(keyword);
    const SearchTexts::Keyword cut = SearchTexts::cut(wanted);

    // One scan of every expert's name, description and mobile; the pinyin
    // subsequence only for the experts that scan left out.
    const std::size_t expertCount = d.experts().size();
    std::vector<bool>& matched = result->expertMatched;
    matched.assign(expertCount, false);
    keys.experts.eachRowHolding(cut, [&](std::size_t i) { matched[i] = true; });
    std::vector<std::size_t> matches;
    // Going by index keeps `matches` ascending with each expert once, and that order becomes the
    // order of the expert rows on top.
    for (std::size_t i = 0; i < expertCount; ++i) {
        if (matched[i] || keys.pinyin.holdsSubsequence(i, cut)) {
            matched[i] = true;
            matches.push_back(i);
        }
    }

    std::vector<DirectoryRow> rows;
    std::vector<DirectoryRow> later;
    if (mode == SearchMode::kSubject) {
        std::vector<Mark>& marks = result->subjectMarks;
        marks.assign(d.subjects().size(), Mark::kOther);
        // Experts are marked before names are looked at, so a group that holds a match stays
        // direct even if its name matches too.
        for (const std::size_t i : matches)
            for (const std::size_t s : d.experts()[i].subjectIndices)
                marks[s] = Mark::kDirect;
        keys.subjects.eachRowHolding(cut, [&](std::size_t s) {
            if (marks[s] != Mark::kDirect)
                marks[s] = Mark::kByName;
        });
        // Marks of by name, direct, other, direct for groups 0 to 3 give the rows 1, 3, 0: direct
        // ones first, directory order within each part.
        for (std::size_t s = 0; s < marks.size(); ++s) {
            if (marks[s] == Mark::kOther)
                continue;
            DirectoryRow row;
            row.kind = DirectoryRow::Kind::kSubject;
            row.code = d.subjects()[s].code;
            (marks[s] == Mark::kDirect ? rows : later).push_back(std::move(row));
        }
    } else {
        std::vector<std::uint8_t>& flags = result->departmentFlags;
        flags.assign(d.departments().size(), 0);
        auto firstLevelIndex = [&](const Department& dept) {
            const Department* first = d.department(dept.firstLevel);
            return first ? static_cast<std::size_t>(first - d.departments().data()) : kNone;
        };
        // Each department's marks are made once, however many experts matched.
        std::vector<bool> seen(d.departments().size(), false);
        for (const std::size_t i : matches) {
            const Expert& e = d.experts()[i];
            // Such an expert stays in expertMatched but adds no row and flags no department.
            if (e.parentid.empty())
                continue;
            // The expert names a parent that has no index, so it becomes a top row itself. This
            // has to come before `seen` is indexed, since kNone is not a position.
            if (e.deptIndex == kNone) {
                rows.push_back(DirectoryRow::forExpert(i, 0));
                continue;
            }
            if (seen[e.deptIndex])
                continue;
            seen[e.deptIndex] = true;
            const Department& dept = d.departments()[e.deptIndex];
            if (dept.firstLevel.empty())
                continue;
            if (const std::size_t first = firstLevelIndex(dept); first != kNone)
                flags[first] |= SearchResult::kFirstLevelDirect;
            // For a match in H2 below H1, H1 gets 1 and H2 gets 2. A match directly in H1 sets
            // just the 1.
            if (dept.code != dept.firstLevel)
                flags[e.deptIndex] |= SearchResult::kOwnDirect;
        }
        // Needs the direct flags of all matching experts to be complete, because a name below a
        // direct first-level department is ignored.
        keys.departments.eachRowHolding(cut, [&](std::size_t i) {
            const Department& dept = d.departments()[i];
            if (dept.firstLevel.empty())
                return;
            const std::size_t first = firstLevelIndex(dept);
            if (first != kNone && (flags[first] & SearchResult::kFirstLevelDirect))
                return;
            // If H2's name matches, H2 gets 4 and H1 gets 8. If H1's own name matches, H1 gets
            // both, 12, and childrenOf tells the two cases apart by that.
            flags[i] |= SearchResult::kNameMatched;
            if (first != kNone)
                flags[first] |= SearchResult::kFirstLevelByName;
        });
        for (const std::size_t index : d.firstLevelDepartments()) {
            if (flags[index] & SearchResult::kFirstLevelDirect)
                rows.push_back(departmentRow(d.departments()[index].code, 0));
            else if (flags[index] & SearchResult::kFirstLevelByName)
                later.push_back(departmentRow(d.departments()[index].code, 0));
        }
    }
    for (auto& row : later)
        rows.push_back(std::move(row));
    result->rows = RowList(std::move(rows));
    return result;
}

// Needs a directory, which any result with rows has. Returns new rows and leaves the result
// unchanged.
std::vector<DirectoryRow> SearchResult::childrenOf(const DirectoryRow& row, int level) const {
    std::vector<DirectoryRow> children;
    const ExpertDirectory& d = *directory;
    // A subject row opened from a department carries its own experts in `members`, so it must be
    // caught before the branch below, which would list the whole group.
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
        // With no experts left over there is no placeholder; otherwise it carries them itself and
        // opens through the first branch.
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
    // Setting superMiddle is what makes these rows open into `members` later. An empty `take`
    // means no filter.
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
    const std::uint8_t flags = flagsOf(dept->code);
    auto nameMatched = [&](const std::string& code) { return (flagsOf(code) & kNameMatched) != 0; };
    // Flags of 12 open everything. With 8 alone the name lies below: the children whose names
    // matched are shown, or all of them when no direct child did.
    if (flags & kFirstLevelByName) {
        if (flags & kNameMatched) {
            subDepartments({});
            subjectRows({});
        } else if (std::any_of(dept->children.begin(), dept->children.end(), nameMatched)) {
            subDepartments(nameMatched);
        } else {
            subDepartments({});
        }
    } else if (flags & kFirstLevelDirect) {
        // Under a direct department the subjects are cut down to matching experts, and the
        // sub-departments to those that hold a match themselves.
        subjectRows([&](std::size_t e) { return matched(e); });
        subDepartments([&](const std::string& code) { return (flagsOf(code) & kOwnDirect) != 0; });
    } else {
        // Departments below first level come here, with flags such as 0, 2 or 4, and open
        // unfiltered.
        subDepartments({});
        subjectRows({});
    }
    return children;
}

ExpertSearchController::ExpertSearchController(foundation::QueuePtr background,
                                               foundation::QueuePtr main)
    : runner_(std::move(background), std::move(main)) {}

// Searches already started hold their own pointer and finish over the earlier directory.
void ExpertSearchController::setDirectory(std::shared_ptr<const ExpertDirectory> directory) {
    directory_ = std::move(directory);
}

void ExpertSearchController::search(const std::string& keyword, SearchMode mode,
                                    Deliver deliver) {
    // The lambda copies the directory pointer, keyword and mode, so the background queue never
    // touches directory_. The generation is stored in the result, where a receiver can compare it
    // with generation().
    runner_.run(
        [directory = directory_, keyword, mode](std::uint64_t generation) {
            auto result = searchExperts(directory, keyword, mode);
            result->generation = generation;
            return result;
        },
        std::move(deliver));
}

}  // namespace experts
