#include "app/MySingletonAddressSync.h"

#include <set>

#include "app/MySingleton.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

using foundation::Json;

namespace {

constexpr auto kEndNoticeDelay = std::chrono::seconds(3);

}  // namespace

bool MySingletonAddressSync::isSynEnter() {
    const auto stored = self().userDefaults().object(kUserEnterSynTimeKey);
    if (!stored || !stored->is_string())
        return true;
    return stored->get<std::string>() != self().getCurrentTimeFormatYYYYMMdd();
}

void MySingletonAddressSync::setSysEnterDate() {
    auto& defaults = self().userDefaults();
    defaults.set(kUserEnterSynTimeKey, self().getCurrentTimeFormatYYYYMMdd());
    defaults.synchronize();
}

int MySingletonAddressSync::synEnterListDbLocal(const std::vector<std::string>& numbers,
                                                const std::vector<std::string>&) {
    MySingleton& app = self();
    auto server = app.serverClient();
    auto signIn = app.signIn();
    if (!app.isHaveNetwork() || !server || !signIn) {
        debugTrace("synEnterListDbLocal:enterContactArray: 当前状态无网络,取消同步...");
        return 1;
    }
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.post(kSynEnterAddressStartNotice);

    std::vector<std::string> registered;
    for (std::size_t start = 0; start < numbers.size(); start += kSynEnterBatchSize) {
        const std::size_t end = std::min(numbers.size(), start + kSynEnterBatchSize);
        // Each number with and without its country prefix; a form shared by
        // two numbers goes out once.
        std::set<std::string> forms;
        for (std::size_t i = start; i < end; ++i) {
            if (numbers[i].empty())
                continue;
            for (std::string& form : signIn->dealWithRegStatusCountryCodeForArray({numbers[i]}))
                forms.insert(std::move(form));
        }
        const Json request = {
            {"flag", "0"}, {"OnlineArray", std::vector<std::string>(forms.begin(), forms.end())}};
        auto reply = server->JsonContactIsOnlineSynDic(request);
        if (!reply || signIn->getSwitchAccountStatus()) {
            signIn->updateRegistStatusForArray(registered, "0");
            center.post(kSynEnterAddressEndNotice);
            return 1;
        }
        registered.insert(registered.end(), reply->begin(), reply->end());
    }
    signIn->updateRegistStatusForArray(registered, "0");
    foundation::DispatchQueue::main()->asyncAfter(kEndNoticeDelay, [] {
        foundation::NotificationCenter::defaultCenter().post(kSynEnterAddressEndNotice);
    });
    return 0;
}
