#pragma once
// An engine under test with the app's extensions on fake services: what the
// room and system themes do shows in the store, the fakes' logs and the
// rig's postings.

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "messaging/session/AppEngineExtensions.h"
#include "messaging/system/testing/FakeSystemServices.h"
#include "messaging/testing/EngineRig.h"

namespace messaging::system::testing {

inline constexpr const char* kMe = "13800000001";
inline constexpr const char* kDomain = "kovara.local";
inline constexpr const char* kConference = "conference.kovara.local";

// The app's extensions with the room and system themes on `services`.
inline std::shared_ptr<AppEngineExtensions> makeExtensions(
    std::shared_ptr<FakeSystemServices> services) {
    AppEngineExtensions::Dependencies dependencies;
    dependencies.system = std::move(services);
    return std::make_shared<AppEngineExtensions>(std::move(dependencies));
}

struct ThemeRig {
    std::shared_ptr<FakeSystemServices> services = std::make_shared<FakeSystemServices>();
    std::shared_ptr<AppEngineExtensions> extensions = makeExtensions(services);
    messaging::testing::EngineRig rig{kMe, extensions};

    ThemeRig() {
        for (const char* name : {"clearIMinfoView", "NewNoticeMessage", "NewChatNoticeMessage",
                                 "reCreateMemberScrollViewNotice"}) {
            rig.center().addObserver(this, name, [this](const foundation::Notification& n) {
                std::lock_guard lock(mutex_);
                themePosts_.push_back(n.name);
            });
        }
    }
    ~ThemeRig() { rig.center().removeObserver(this); }

    // How often the engine posted a notification the engine rig does not follow.
    int postedCount(const std::string& name) {
        rig.posted();
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(themePosts_.begin(), themePosts_.end(), name));
    }

    IMDBAction& store() { return rig.store(); }
    bool stored(const std::string& id) {
        return rig.store().GetOneMessageInfoByID(id).mStyle.value_or("0") != "0";
    }
    void addMember(const std::string& room, const std::string& member,
                   const std::string& role = "member") {
        rig.store().insertNewMember(room, std::string("member"), member, role);
    }
    int memberRows(const std::string& room, const std::string& member) {
        int n = 0;
        for (const auto& m : rig.store().getRoomMember(room))
            n += m == member;
        return n;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> themePosts_;
};

}  // namespace messaging::system::testing
