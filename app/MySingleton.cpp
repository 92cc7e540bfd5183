#include "app/MySingleton.h"

#include <charconv>

#include "app/avatar/AvatarLoader.h"
#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UserDefaults.h"

namespace {

std::string lastCharacters(const std::string& text, std::size_t count) {
    return text.size() <= count ? text : text.substr(text.size() - count);
}

bool isOneOf(const std::string& text, const std::vector<std::string>& forms) {
    for (const std::string& form : forms) {
        if (text == form)
            return true;
    }
    return false;
}

}  // namespace

MySingleton& MySingleton::instance() {
    // Never destroyed: queues and observers may still call it while the
    // process exits.
    static MySingleton* shared = [] {
        auto* made = new MySingleton();
        made->registerServiceObservers(foundation::NotificationCenter::defaultCenter());
        return made;
    }();
    return *shared;
}

MySingleton::MySingleton(std::shared_ptr<foundation::UserDefaults> defaults)
    : defaults_(std::move(defaults)),
      operationQueue_(
          std::make_unique<foundation::OperationQueue>("MySingleton.operationQueue", 4)),
      networkQueue_(std::make_unique<foundation::OperationQueue>("MySingleton.networkQueue", 1)),
      avatarLoader_(std::make_unique<AvatarLoader>(*this)) {
    const auto wall = foundation::Clock::current().wallNow();
    random_.seed(static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(wall.time_since_epoch()).count()));
}

MySingleton::~MySingleton() {
    if (observedCenter_)
        observedCenter_->removeObserver(this);
    avatarLoader_.reset();
}

void MySingleton::registerServiceObservers(foundation::NotificationCenter& center) {
    if (observedCenter_)
        observedCenter_->removeObserver(this);
    observedCenter_ = &center;
    using foundation::Notification;
    center.addObserver(this, "JsonDownLoadPersonalPictureNotice", [this](const Notification& n) {
        JsonDownLoadPersonalPictureNotice(n.object);
    });
    center.addObserver(this, "WelcomeBGNotice",
                       [this](const Notification& n) { WelcomeBGNotice(n.object); });
    center.addObserver(this, "JsonDownloadExprfileNotice",
                       [this](const Notification& n) { JsonDownloadExprfileNotice(n.object); });
    center.addObserver(this, "JsonQueryBatchLabelNotice",
                       [this](const Notification& n) { JsonQueryBatchLabelNotice(n.object); });
}

AvatarLoader& MySingleton::avatarLoader() {
    return *avatarLoader_;
}

foundation::UserDefaults& MySingleton::userDefaults() const {
    return defaults_ ? *defaults_ : foundation::UserDefaults::standard();
}

MySingleton::Configuration MySingleton::configuration() const {
    std::lock_guard lock(mutex_);
    return configuration_;
}

void MySingleton::setConfiguration(Configuration configuration) {
    std::lock_guard lock(mutex_);
    configuration_ = std::move(configuration);
}

std::string MySingleton::getIMServer() const {
    return configuration().imServerHost;
}

std::string MySingleton::businessServerBase() const {
    const Configuration config = configuration();
    if (!config.businessBase.empty())
        return config.businessBase;
    return "https://" + config.imServerHost + ":9060/";
}

foundation::OperationQueue& MySingleton::operationQueue() {
    return *operationQueue_;
}
foundation::OperationQueue& MySingleton::networkQueue() {
    return *networkQueue_;
}

bool MySingleton::is4inchScreen() const {
    const auto device = foundation::DeviceInfo::current();
    return device.screenWidth * device.screenScale == 640 &&
           device.screenHeight * device.screenScale == 1136;
}

bool MySingleton::isIos7SystemVersion() const {
    const std::string version = foundation::DeviceInfo::current().systemVersion;
    double value = 0;
    std::from_chars(version.data(), version.data() + version.size(), value);
    return value >= 7;
}

std::optional<std::string> MySingleton::getSystemLanguages() const {
    const auto languages = foundation::DeviceInfo::current().preferredLanguages;
    if (languages.empty())
        return std::nullopt;
    return languages.front();
}

std::string MySingleton::getCurrentMachineType() const {
    const std::string model = foundation::DeviceInfo::current().model;
    return model == "iPhone" || model == "iPod touch" ? "phone" : "pad";
}

std::string MySingleton::getCurrentAppID() const {
    return foundation::DeviceInfo::current().bundleIdentifier;
}
std::string MySingleton::getCurrentDeviceName() const {
    return foundation::DeviceInfo::current().deviceName;
}
std::string MySingleton::getCurrentDeviceModel() const {
    return foundation::DeviceInfo::current().model;
}
std::string MySingleton::getCurrentDeviceSystemVersion() const {
    return foundation::DeviceInfo::current().systemVersion;
}
std::string MySingleton::getCurrAppVersion() const {
    return foundation::DeviceInfo::current().appVersion;
}
std::string MySingleton::getCurrAppName() const {
    return foundation::DeviceInfo::current().appName;
}

bool MySingleton::canCalling() const {
    const std::string model = foundation::DeviceInfo::current().model;
    return model != "iPod touch" && model != "iPhone Simulator" && model != "iPad";
}

int MySingleton::canSendMessage() const {
    auto composer = messageComposer();
    return composer ? composer->availability() : kMessageComposerMissing;
}

std::string MySingleton::getDeviceOpenUDID() const {
    return foundation::DeviceInfo::current().deviceId;
}

bool MySingleton::isVeskoHD() const {
    return foundation::DeviceInfo::current().idiom == foundation::UserInterfaceIdiom::kPad;
}

bool MySingleton::isPelmoraProject() const {
    return isOneOf(getCurrentAppID(), configuration().pelmoraIdentifiers);
}

bool MySingleton::isDrosswayProject() const {
    return isOneOf(getCurrentAppID(), configuration().drosswayIdentifiers);
}

std::uint32_t MySingleton::nextRandom() {
    std::lock_guard lock(mutex_);
    return random_();
}

std::string MySingleton::getRandomId() {
    return std::to_string(nextRandom() % 900000 + 100000);
}

std::string MySingleton::getGroupNickUDID() const {
    return lastCharacters(getDeviceOpenUDID(), 6);
}

std::string MySingleton::getIMResourceName() const {
    return "ios_" + getGroupNickUDID() + "_" + lastCharacters(MD5Str(getCurrentAppID()), 6);
}

std::string MySingleton::getContactSynAgreeVersion() const {
    auto store = contactsStore();
    auto version = store ? store->versionForDb() : std::nullopt;
    if (!version)
        return "error";
    return *version == "0" ? "1.0" : "1.1";
}

std::optional<std::string> MySingleton::getSaveImageFile(const std::string& mobile) const {
    std::lock_guard lock(mutex_);
    auto it = saveImageDic_.find(mobile);
    if (it == saveImageDic_.end())
        return std::nullopt;
    return it->second;
}

void MySingleton::setSaveImageFile(const std::string& mobile, const std::string& fileName) {
    std::lock_guard lock(mutex_);
    saveImageDic_[mobile] = fileName;
}

void MySingleton::clearSaveImageDic() {
    std::lock_guard lock(mutex_);
    saveImageDic_.clear();
}

std::optional<foundation::Json> MySingleton::objectFromJSONString(std::string_view text) {
    // Bounded like every parse of text that may have come from the network:
    // a deeply nested value would otherwise exhaust the stack.
    auto value = foundation::parseBoundedJson(text, foundation::JsonLimits{});
    if (!value.isOk())
        return std::nullopt;
    return std::move(*value);
}

std::string MySingleton::JSONString(const foundation::Json& value) {
    return value.dump(-1, ' ', false, foundation::Json::error_handler_t::replace);
}
