/*
 * Builds an index of departments, subject groups and experts from the local store and the server's
 * expert answer, and answers lookups on it. Records lie in vectors and refer to each other by
 * position, with maps from code or mobile to position. build() has to go in order: departments and
 * subject groups first, then the experts, which are linked to both, and last the top rows, which
 * depend on the departments that received experts. It hands the result out as const, so positions
 * and pointers stay valid as long as the directory lives.
 */
#include "experts/ExpertDirectory.h"

#include <algorithm>
#include <functional>

#include "platform/foundation/Pinyin.h"
#include "platform/foundation/Text.h"
#include "store/contacts/DBAction.h"

#include "platform/foundation/JsonText.h"

namespace experts {

using foundation::Json;

namespace {

std::string text(const Json& record, const char* key) {
    return foundation::jsonMemberTextOr(record, key);
}

// The pieces of "V1,V2," before the last comma.
std::vector<std::string> groupsOf(const std::string& vgrouid) {
    std::vector<std::string> groups;
    std::size_t start = 0;
    for (std::size_t comma; (comma = vgrouid.find(',', start)) != std::string::npos;
         start = comma + 1)
        groups.push_back(vgrouid.substr(start, comma - start));
    return groups;
}

}  // namespace

std::optional<int> expertLevelOf(const Json& record) {
    // Levels are small; anything beyond three digits is no level.
    const auto level = foundation::jsonMemberInteger(record, "ICR");
    // Checked before the narrowing cast, so that a huge number cannot turn into a plausible level:
    // 999 is kept, 1000 gives none.
    if (!level || *level < 0 || *level > 999)
        return std::nullopt;
    return static_cast<int>(*level);
}

// The kind keeps equal ids of different kinds apart: 'd' and "42" give "d_42". The two extra bytes
// reserved are the kind and the underscore.
std::string matchKey(char kind, const std::string& id) {
    std::string k;
    k.reserve(id.size() + 2);
    k += kind;
    k += '_';
    k += id;
    return k;
}

// An empty keyword matches nothing here, although find() would report it in every text. The
// comparison is exact, so ignoring case and accents needs both sides to go through searchKey()
// first.
bool holdsKeyword(const std::string& text, const std::string& keyword) {
    return !keyword.empty() && keyword.find('\n') == std::string::npos &&
           text.find(keyword) != std::string::npos;
}

std::string searchKey(const std::string& text) {
    return foundation::folded(text, foundation::kCaseAndDiacriticInsensitive);
}

std::string firstLevelOf(const std::string& groupPath) {
    // "" , province , root , first , ...
    std::size_t start = 0;
    // Steps past three commas and then reads up to the fourth: ",P,R,A,B," gives "A". The root's
    // own path ",P,R," has no fourth comma and gives "", as does ",P,R,A" without a closing one.
    for (int field = 0; field < 3; ++field) {
        start = groupPath.find(',', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    const std::size_t end = groupPath.find(',', start);
    if (end == std::string::npos)
        return {};
    return groupPath.substr(start, end - start);
}

// One shared instance, made on the first call, so that callers can hold a directory with nothing
// in it instead of a null pointer.
std::shared_ptr<const ExpertDirectory> ExpertDirectory::empty() {
    static const auto none = std::make_shared<const ExpertDirectory>();
    return none;
}

// Answers null for an unknown code. The pointer leads into the directory's own vector, so the
// caller must keep the directory alive while using it.
const Department* ExpertDirectory::department(const std::string& code) const {
    auto it = deptIndex_.find(code);
    return it == deptIndex_.end() ? nullptr : &departments_[it->second];
}

const SubjectGroup* ExpertDirectory::subject(const std::string& code) const {
    auto it = subjectIndex_.find(code);
    return it == subjectIndex_.end() ? nullptr : &subjects_[it->second];
}

std::size_t ExpertDirectory::expertIndex(const std::string& mobile) const {
    auto it = mobileIndex_.find(mobile);
    return it == mobileIndex_.end() ? kNone : it->second;
}

std::vector<ExpertDirectory::DeptSubject> ExpertDirectory::subjectsOfDepartment(
    const Department& dept, const std::function<bool(std::size_t)>& take) const {
    // The map is ordered by subject position, so the groups come out in the order of subjects_
    // whatever order the experts name them in.
    std::map<std::size_t, std::vector<std::size_t>> bySubject;  // subject index (seq order)
    for (const std::size_t e : dept.experts) {
        // Without a filter everyone is taken. A group whose experts are all refused gets no entry,
        // so the result holds no empty groups.
        if (take && !take(e))
            continue;
        for (const auto& id : experts_[e].groups) {
            // The department's own set was filled by build() from its experts' known groups. An
            // expert in two of them is listed under both.
            if (!dept.subjectIds.count(id))
                continue;
            auto it = subjectIndex_.find(id);
            if (it != subjectIndex_.end())
                bySubject[it->second].push_back(e);
        }
    }
    std::vector<DeptSubject> list;
    list.reserve(bySubject.size());
    for (auto& [index, members] : bySubject)
        list.push_back({&subjects_[index], std::move(members)});
    return list;
}

std::shared_ptr<const ExpertDirectory> ExpertDirectory::build(DBAction& store,
                                                              const DirectorySources& sources) {
    auto made = std::make_shared<ExpertDirectory>();
    ExpertDirectory& d = *made;
    d.root_ = sources.root;
    const Json* expertRecords =
        sources.answer.is_object() && sources.answer.contains("experts") ? &sources.answer["experts"]
                                                                          : nullptr;
    // Without a root or a list of experts the result is a directory holding just the root code,
    // never null.
    if (sources.root.empty() || !expertRecords || !expertRecords->is_array())
        return made;

    // Departments below the root, in the store's order.
    for (const Json& row : store.getAllDeptListByOrgCode(sources.enterCode, sources.root)) {
        Department dept;
        dept.code = text(row, "dptCode");
        dept.name = foundation::jsonMemberStringOr(row, "dptName");
        dept.parent = text(row, "dptPcode");
        dept.seq = text(row, "dptSeq");
        dept.groupPath = text(row, "dptGroupPath");
        dept.firstLevel = firstLevelOf(dept.groupPath);
        // The children are the keys of the tree object; their values are not read. An empty object
        // still counts as having a tree.
        if (auto tree = row.find("dptTree"); tree != row.end() && tree->is_object()) {
            dept.hasTree = true;
            for (auto it = tree->begin(); it != tree->end(); ++it)
                dept.children.push_back(it.key());
        }
        // The first record of a code wins. Leaving before anything is recorded keeps positions,
        // index and search keys in step.
        if (dept.code.empty() || d.deptIndex_.count(dept.code))
            continue;
        // A department is on the first level when its own code is the fourth field of its path:
        // code "A" with ",P,R,A,".
        if (dept.code == dept.firstLevel)
            d.firstLevel_.push_back(d.departments_.size());
        // The size before the append is the new record's position. The move into the vector comes
        // last, as the lines before it still read the record.
        d.deptIndex_.emplace(dept.code, d.departments_.size());
        d.searchKeys_.departments.add({searchKey(dept.name), searchKey(dept.desc)});
        d.departments_.push_back(std::move(dept));
    }

    // Experts of the server's list that the directory marks as experts.
    const Json found = store.getExpertListInfoByDeptID(sources.enterCode, *expertRecords);
    // The store names the groups in its answer about the experts, so they can be fetched only
    // after it. The set drops repeated ids.
    std::set<std::string> subjectIds;
    if (auto ids = found.find("virtualIdSet"); ids != found.end() && ids->is_array()) {
        for (const Json& id : *ids)
            if (id.is_string())
                subjectIds.insert(id.get<std::string>());
    }
    const Json groups = store.getVirtualListInfoByEnCode(sources.enterCode, subjectIds);
    if (auto arr = groups.find("virtualArr"); arr != groups.end() && arr->is_array()) {
        for (const Json& row : *arr) {
            SubjectGroup group;
            group.code = text(row, "dptCode");
            group.name = foundation::jsonMemberStringOr(row, "dptName");
            group.subType = text(row, "dptSubType");
            group.seq = text(row, "dptSeq");
            if (group.code.empty() || d.subjectIndex_.count(group.code))
                continue;
            d.subjectIndex_.emplace(group.code, d.subjects_.size());
            d.searchKeys_.subjects.add({searchKey(group.name), searchKey(group.desc)});
            d.subjects_.push_back(std::move(group));
        }
    }

    // The expert answer's descriptions, by mobile.
    std::unordered_map<std::string, std::string> descriptions;
    for (const Json& record : *expertRecords) {
        // For a number listed twice the later description wins, but an empty one does not erase an
        // earlier one.
        if (record.is_object())
            if (auto desc = foundation::jsonMemberStringOr(record, "EXPERT_DESC"); !desc.empty())
                descriptions[text(record, "PHONE_NO")] = desc;
    }

    // Needed before the experts are read, as those without a known department take the root's
    // name.
    d.rootName_ = store.getTDDeptNameByOrgCode(sources.enterCode, sources.root);
    std::vector<std::size_t> withoutDepartment;
    if (auto arr = found.find("expertsInfoArr"); arr != found.end() && arr->is_array()) {
        d.experts_.reserve(arr->size());
        for (const Json& row : *arr) {
            Expert expert;
            expert.mobile = text(row, "mobile");
            // The mobile is the expert's key: records without one, the one equal to ownMobile and
            // repeats are left out, and the first of several stays.
            if (expert.mobile.empty() || expert.mobile == sources.ownMobile ||
                d.mobileIndex_.count(expert.mobile))
                continue;
            expert.name = foundation::jsonMemberStringOr(row, "name");
            expert.empid = text(row, "empid");
            expert.parentid = text(row, "parentid");
            expert.groups = groupsOf(text(row, "vgrouid"));
            expert.level = expertLevelOf(row);
            expert.pyName = foundation::pinyin(expert.name);
            if (auto it = descriptions.find(expert.mobile); it != descriptions.end())
                expert.desc = it->second;
            // The positions cover known groups only, while the id list above keeps unknown ids as
            // well.
            for (const auto& id : expert.groups)
                if (auto s = d.subjectIndex_.find(id); s != d.subjectIndex_.end())
                    expert.subjectIndices.push_back(s->second);
            // The position this expert gets at the end of the loop body. It is already stored in
            // indexes and groups below, so no step in between may skip the record.
            const std::size_t index = d.experts_.size();
            d.mobileIndex_.emplace(expert.mobile, index);
            auto dept = d.deptIndex_.find(expert.parentid);
            if (dept != d.deptIndex_.end()) {
                expert.deptIndex = dept->second;
                // The reference stays good because no department is added any more at this point.
                Department& home = d.departments_[dept->second];
                expert.deptNameForSub = home.name;
                home.experts.push_back(index);
                for (const auto& id : expert.groups) {
                    if (auto s = d.subjectIndex_.find(id); s != d.subjectIndex_.end()) {
                        d.subjects_[s->second].experts.push_back(index);
                        // subjectsOfDepartment() later uses this set to decide which groups appear
                        // under the department.
                        home.subjectIds.insert(id);
                    }
                }
            } else {
                // An expert whose department is unknown still joins the subject groups, and is
                // remembered for a top row of its own.
                expert.deptNameForSub = d.rootName_;
                for (const auto& id : expert.groups) {
                    if (auto s = d.subjectIndex_.find(id); s != d.subjectIndex_.end())
                        d.subjects_[s->second].experts.push_back(index);
                }
                withoutDepartment.push_back(index);
            }
            // Added once per kept expert, in the order of experts_, so the entries line up with
            // the positions. The mobile goes in unfolded, and the pinyin into a list of its own.
            d.searchKeys_.experts.add(
                {searchKey(expert.name), searchKey(expert.desc), expert.mobile});
            d.searchKeys_.pinyin.add({searchKey(expert.pyName)});
            d.experts_.push_back(std::move(expert));
        }
    }

    // Top rows: the root's direct sub-departments that hold something, below
    // the experts without a department (the last of them first).
    for (auto it = withoutDepartment.rbegin(); it != withoutDepartment.rend(); ++it)
        d.topRows_.push_back({true, {}, *it});
    // A second query, for the root's direct children. It is matched against the index built above,
    // and only now is it known which departments hold experts.
    for (const Json& row : store.getDeptListInfoByOrgCode(sources.enterCode, sources.root)) {
        const std::string code = text(row, "dptCode");
        const Department* dept = d.department(code);
        if (!dept || (!dept->hasTree && dept->experts.empty()))
            continue;
        d.topRows_.push_back({false, code, kNone});
    }
    return made;
}

}  // namespace experts
