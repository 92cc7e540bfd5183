#pragma once
// The expert directory behind the find-expert screen: the departments below
// a root department, the subject groups, every expert with its search keys,
// and the rows of the department and subject trees. Built once from the
// contacts store and the server's cached expert answer, then read only, so
// the background search and the main thread can share one instance.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "experts/SearchTexts.h"
#include "platform/foundation/Json.h"

class DBAction;

namespace experts {

inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct Expert {
    std::string mobile;
    std::string name;
    std::string empid;
    std::string parentid;        // the employee's department, "" when none
    std::vector<std::string> groups;  // subject group ids, from "V1,V2,"
    std::optional<int> level;    // ICR, 0 to 5 when given
    std::string deptNameForSub;  // the department shown beside the name
    std::string pyName;          // "zhang san"
    std::string desc;            // EXPERT_DESC
    std::size_t deptIndex = static_cast<std::size_t>(-1);  // of parentid, when in the tree
    std::vector<std::size_t> subjectIndices;  // of the groups the directory holds
};

struct Department {
    std::string code;
    std::string name;
    std::string parent;
    std::string seq;
    std::string groupPath;
    std::string desc;
    std::string firstLevel;  // the department right below the root
    std::vector<std::string> children;  // codes, in the tree's order
    bool hasTree = false;
    std::vector<std::size_t> experts;  // attached directly
    std::set<std::string> subjectIds;  // the subject groups of those experts
};

struct SubjectGroup {
    std::string code;
    std::string name;
    std::string subType;
    std::string seq;
    std::string desc;
    std::vector<std::size_t> experts;
};

// The search keys of a directory, folded once (case and diacritics), a row
// per entry in the order of the directory's lists.
struct DirectorySearchKeys {
    SearchTexts experts;      // name, description, mobile
    SearchTexts pinyin;       // the name's pinyin
    SearchTexts departments;  // name, description
    SearchTexts subjects;     // name, description
};

// A top row of the department tree: a department, or an expert whose
// department is not below the root.
struct TopRow {
    bool isExpert = false;
    std::string code;  // department code
    std::size_t expert = kNone;
};

struct DirectorySources {
    std::string root;       // the root department
    std::string enterCode;  // the directory's enterprise
    std::string ownMobile;  // never listed
    foundation::Json answer;  // the cached expert answer ({experts, constacts})
};

class ExpertDirectory {
  public:
    // Reads the store's tree and expert rows; an empty directory when the root
    // or the answer's "experts" is missing.
    static std::shared_ptr<const ExpertDirectory> build(DBAction& store,
                                                        const DirectorySources& sources);
    static std::shared_ptr<const ExpertDirectory> empty();

    const std::vector<Expert>& experts() const { return experts_; }
    const std::vector<Department>& departments() const { return departments_; }
    const std::vector<SubjectGroup>& subjects() const { return subjects_; }  // by dptSeq
    const std::vector<TopRow>& topRows() const { return topRows_; }
    // The departments right below the root, in the store's order.
    const std::vector<std::size_t>& firstLevelDepartments() const { return firstLevel_; }
    const std::string& root() const { return root_; }
    const std::string& rootName() const { return rootName_; }
    const DirectorySearchKeys& searchKeys() const { return searchKeys_; }

    const Department* department(const std::string& code) const;
    const SubjectGroup* subject(const std::string& code) const;
    std::size_t expertIndex(const std::string& mobile) const;

    // The subject groups of a department with those of its experts that the
    // filter takes (all when none), ordered by dptSeq; groups left empty are
    // dropped.
    struct DeptSubject {
        const SubjectGroup* group;
        std::vector<std::size_t> experts;
    };
    std::vector<DeptSubject> subjectsOfDepartment(
        const Department& dept, const std::function<bool(std::size_t)>& take = {}) const;

  private:
    std::string root_;
    std::string rootName_;
    std::vector<Expert> experts_;
    std::vector<Department> departments_;
    std::vector<SubjectGroup> subjects_;
    std::vector<TopRow> topRows_;
    std::vector<std::size_t> firstLevel_;
    DirectorySearchKeys searchKeys_;
    std::unordered_map<std::string, std::size_t> deptIndex_;
    std::unordered_map<std::string, std::size_t> subjectIndex_;
    std::unordered_map<std::string, std::size_t> mobileIndex_;
};

// The fourth field of ",<province>,<root>,<first>,...,": "" when shorter.
std::string firstLevelOf(const std::string& groupPath);
// A record's ICR: a number or a text of digits; nothing when absent or null.
std::optional<int> expertLevelOf(const foundation::Json& record);
// "<kind>_<id>": the match keys of the search results.
std::string matchKey(char kind, const std::string& id);
// Whether a folded text holds a folded keyword; a keyword holding a line
// break never matches (it separates the fields of a search text).
bool holdsKeyword(const std::string& text, const std::string& keyword);
// Folds for the case- and diacritic-insensitive searches.
std::string searchKey(const std::string& text);

}  // namespace experts
