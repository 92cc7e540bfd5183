/*
 * Keeps the favourites changed on this device until the server's list reflects them. Additions and
 * removals wait in two maps under a key made from the expert and the user's own phone, and an
 * expert moves from one map to the other when the choice is reversed. mergeFavourites lays both
 * over a server answer and drops the entries that answer has caught up with. The object also holds
 * the refresh times and the level icons.
 */
#include "experts/SingletonSharedData.h"

#include <set>
#include <unordered_map>

#include "platform/foundation/Clock.h"
#include "platform/foundation/JsonText.h"

namespace experts {

using foundation::Json;

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(foundation::Clock::current().wallNow().time_since_epoch()).count();
}

SingletonSharedData& SingletonSharedData::instance() {
    // Allocated once and not deleted, so references to it stay usable while other statics are
    // destroyed at exit.
    static SingletonSharedData* shared = new SingletonSharedData();
    return *shared;
}

// Assigns over the object instead of replacing it, so references from instance() stay valid.
void SingletonSharedData::reset() { *this = SingletonSharedData(); }

const std::array<std::string, 6>& SingletonSharedData::expertLevelImgArr() {
    static const std::array<std::string, 6> icons = {"expertLevel0", "expertLevel2",
                                                     "expertLevel4", "expertLevel6",
                                                     "expertLevel8", "expertLevel10"};
    return icons;
}

std::optional<std::string> SingletonSharedData::levelImageName(std::optional<int> level) {
    // Icon names step by two: level 3 gives "expertLevel6".
    if (!level || *level < 0 || *level > 5)
        return std::nullopt;
    return expertLevelImgArr()[static_cast<std::size_t>(*level)];
}

void SingletonSharedData::addFavoriteExpert(const std::string& expert, const std::string& myPhone,
                                            Json info) {
    const std::string key = keyOf(expert, myPhone);
    addFavoriteExpertDic_[key] = std::move(info);
    removeFavoriteExpertDic_.erase(key);
    updatetime_ = nowSeconds();
}

void SingletonSharedData::removeFavoriteExpert(const std::string& expert,
                                               const std::string& myPhone) {
    const std::string key = keyOf(expert, myPhone);
    // The expert is stored as the value so that mergeFavourites can read the mobile without taking
    // the key apart.
    removeFavoriteExpertDic_[key] = expert;
    addFavoriteExpertDic_.erase(key);
    updatetime_ = nowSeconds();
}

// Drops a pending change without recording its opposite, and leaves updatetime_ alone.
void SingletonSharedData::deleteFavoriteExpert(const std::string& expert,
                                               const std::string& myPhone, bool fromIsAdd) {
    if (fromIsAdd)
        addFavoriteExpertDic_.erase(keyOf(expert, myPhone));
    else
        removeFavoriteExpertDic_.erase(keyOf(expert, myPhone));
}

bool SingletonSharedData::isExists(const std::string& expert, const std::string& myPhone,
                                   bool isAdd) const {
    const std::string key = keyOf(expert, myPhone);
    return isAdd ? addFavoriteExpertDic_.count(key) > 0 : removeFavoriteExpertDic_.count(key) > 0;
}

bool SingletonSharedData::acceptPullRefresh() {
    const double now = nowSeconds();
    // A refused pull does not move the stored time, so repeated pulls cannot extend the wait.
    // Exactly 300 seconds is still refused.
    if (now - expertDropDownRefreshTime_ <= 300)
        return false;
    expertDropDownRefreshTime_ = now;
    return true;
}

namespace {

// Entries come either as a bare mobile or as an object holding it under `key`; other shapes give
// an empty string, which the callers skip.
std::string mobileOf(const Json& element, const char* key) {
    if (element.is_string())
        return element.get<std::string>();
    if (element.is_object()) {
        auto it = element.find(key);
        if (it != element.end() && it->is_string())
            return it->get<std::string>();
    }
    return {};
}

}  // namespace

// Without a contact array the pending changes and refreshtime_ stay untouched, so a failed answer
// does not count as the server having caught up.
std::vector<Json> SingletonSharedData::mergeFavourites(
    const Json& answer, const std::string& myPhone,
    const std::function<std::string(const std::string&)>& nameOf) {
    std::vector<Json> rows;
    const Json& contacts = foundation::jsonMember(answer, "constacts");
    if (!contacts.is_array())
        return rows;
    std::unordered_map<std::string, bool> listed;  // mobile -> still shown
    auto append = [&](const Json& element, const std::string& mobile) {
        Json row = element.is_object() ? element : Json::object();
        row["mobile"] = mobile;
        row["name"] = nameOf ? nameOf(mobile) : mobile;
        rows.push_back(std::move(row));
        listed[mobile] = true;
    };
    for (const Json& element : contacts) {
        const std::string mobile = mobileOf(element, "CONTACT_STAFF_ID");
        // Leaves out the user and repeats; the first entry for a mobile is the one shown.
        if (mobile.empty() || mobile == myPhone || listed.count(mobile))
            continue;
        append(element, mobile);
    }
    const std::string mine = myPhone + "_";
    std::vector<std::string> caughtUpAdds;
    for (const auto& [key, value] : addFavoriteExpertDic_) {
        if (!key.starts_with(mine))
            continue;
        const std::string mobile = mobileOf(value, "mobile");
        if (mobile.empty() || mobile == myPhone)
            continue;
        // An addition the server already lists is finished; one it lacks is appended and stays
        // pending for the next answer.
        if (listed.count(mobile))
            caughtUpAdds.push_back(mobile);
        else
            append(value, mobile);
    }
    std::vector<std::string> caughtUpRemovals;
    for (const auto& [key, mobile] : removeFavoriteExpertDic_) {
        if (!key.starts_with(mine))
            continue;
        // A removal the server still lists hides the row and stays pending; once the mobile is
        // gone from the list, the removal is finished.
        if (auto it = listed.find(mobile); it != listed.end())
            it->second = false;
        else
            caughtUpRemovals.push_back(mobile);
    }
    // Erased only now, since erasing inside the loops above would invalidate their iterators.
    for (const auto& mobile : caughtUpAdds)
        deleteFavoriteExpert(mobile, myPhone, true);
    for (const auto& mobile : caughtUpRemovals)
        deleteFavoriteExpert(mobile, myPhone, false);
    refreshtime_ = nowSeconds();
    // Reading "mobile" as a string holds for these rows because append set it on each.
    std::erase_if(rows, [&](const Json& row) { return !listed[row["mobile"].get<std::string>()]; });
    return rows;
}

}  // namespace experts
