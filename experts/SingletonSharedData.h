#pragma once
// What the find-expert screen and the person card share for the life of the
// process: favourite changes made on this phone that the cached server
// answer may not show yet, the level icons, and the one minimum interval of
// pull refreshes across the directory lists. Main thread only.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

namespace experts {

inline constexpr const char* kPullTooSoonText = "下拉刷新间隔小于5分钟，请稍后再试";

class SingletonSharedData {
  public:
    static SingletonSharedData& instance();

    // Pending maps, keyed "<my mobile>_<expert mobile>".
    void addFavoriteExpert(const std::string& expert, const std::string& myPhone,
                           foundation::Json info);
    void removeFavoriteExpert(const std::string& expert, const std::string& myPhone);
    void deleteFavoriteExpert(const std::string& expert, const std::string& myPhone,
                              bool fromIsAdd);
    bool isExists(const std::string& expert, const std::string& myPhone, bool isAdd) const;

    // The favourite list of the cached answer's "constacts" less the pending
    // removals, then the pending additions the answer lacks; pending changes
    // the answer already shows are dropped. Empty (pending left alone) when
    // the answer has no "constacts". Only `myPhone`'s pending changes count.
    std::vector<foundation::Json> mergeFavourites(
        const foundation::Json& answer, const std::string& myPhone,
        const std::function<std::string(const std::string&)>& nameOf);

    // A pull refresh of any directory list: accepted (and recorded) only when
    // more than 300 s have passed since the last accepted one.
    bool acceptPullRefresh();

    // Whether the favourite list needs building again since the last merge.
    bool favouritesChanged() const { return updatetime_ > refreshtime_; }

    double updatetime() const { return updatetime_; }
    double refreshtime() const { return refreshtime_; }
    void setRefreshtime(double t) { refreshtime_ = t; }
    double expertDropDownRefreshTime() const { return expertDropDownRefreshTime_; }

    static const std::array<std::string, 6>& expertLevelImgArr();
    // The icon of a level 0 to 5; nothing otherwise.
    static std::optional<std::string> levelImageName(std::optional<int> level);

    // Back to a new process's state (tests).
    void reset();

  private:
    static std::string keyOf(const std::string& expert, const std::string& myPhone) {
        return myPhone + "_" + expert;
    }
    std::map<std::string, foundation::Json> addFavoriteExpertDic_;
    std::map<std::string, std::string> removeFavoriteExpertDic_;
    double updatetime_ = 0;
    double refreshtime_ = 0;
    double expertDropDownRefreshTime_ = 0;
};

// Seconds since 1970 on the app's clock.
double nowSeconds();

}  // namespace experts
