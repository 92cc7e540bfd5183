#include "platform/foundation/DeviceInfo.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Uuid.h"

namespace foundation {

namespace {

constexpr std::uintmax_t kMaxConfigBytes = 1024 * 1024;
constexpr std::size_t kMinDeviceIdLength = 6;  // the nick and resource names use the last 6
constexpr std::size_t kMaxDeviceIdLength = 128;

bool usableDeviceId(std::string_view id) {
    if (id.size() < kMinDeviceIdLength || id.size() > kMaxDeviceIdLength) {
        return false;
    }
    for (const char c : id) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                        (c >= 'a' && c <= 'z') || c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

Status readText(const Json& config, const char* key, std::string& out) {
    const auto it = config.find(key);
    if (it == config.end()) {
        return Status::ok();
    }
    if (!it->is_string()) {
        return Status::error(std::string("device config: \"") + key + "\" must be a string");
    }
    out = it->get<std::string>();
    return Status::ok();
}

Status readPositive(const Json& config, const char* key, double& out) {
    const auto it = config.find(key);
    if (it == config.end()) {
        return Status::ok();
    }
    if (!it->is_number() || it->get<double>() <= 0) {
        return Status::error(std::string("device config: \"") + key +
                             "\" must be a positive number");
    }
    out = it->get<double>();
    return Status::ok();
}

std::mutex currentMutex;
std::optional<DeviceInfo> currentInfo;  // guarded by currentMutex

}  // namespace

Result<DeviceInfo> DeviceInfo::fromJson(const Json& config) {
    if (!config.is_object()) {
        return Status::error("device config must be a JSON object");
    }
    DeviceInfo info;
    for (const auto& [key, field] : {std::pair{"deviceId", &info.deviceId},
                                     {"deviceName", &info.deviceName},
                                     {"model", &info.model},
                                     {"systemName", &info.systemName},
                                     {"systemVersion", &info.systemVersion},
                                     {"bundleIdentifier", &info.bundleIdentifier},
                                     {"appVersion", &info.appVersion},
                                     {"appName", &info.appName}}) {
        if (Status status = readText(config, key, *field); !status) {
            return status;
        }
    }
    if (!info.deviceId.empty() && !usableDeviceId(info.deviceId)) {
        return Status::error(
            "device config: \"deviceId\" must be 6 to 128 letters, digits, '-' or '_'");
    }
    for (const auto& [key, field] : {std::pair{"screenWidth", &info.screenWidth},
                                     {"screenHeight", &info.screenHeight},
                                     {"screenScale", &info.screenScale}}) {
        if (Status status = readPositive(config, key, *field); !status) {
            return status;
        }
    }
    if (const auto it = config.find("idiom"); it != config.end()) {
        if (*it == "phone") {
            info.idiom = UserInterfaceIdiom::kPhone;
        } else if (*it == "pad") {
            info.idiom = UserInterfaceIdiom::kPad;
        } else {
            return Status::error("device config: \"idiom\" must be \"phone\" or \"pad\"");
        }
    }
    if (const auto it = config.find("preferredLanguages"); it != config.end()) {
        if (!it->is_array()) {
            return Status::error("device config: \"preferredLanguages\" must be an array");
        }
        info.preferredLanguages.clear();
        for (const Json& language : *it) {
            if (!language.is_string()) {
                return Status::error(
                    "device config: \"preferredLanguages\" must hold strings only");
            }
            info.preferredLanguages.push_back(language.get<std::string>());
        }
    }
    return info;
}

Result<DeviceInfo> DeviceInfo::load(const std::filesystem::path& configFile,
                                    const std::filesystem::path& deviceIdFile) {
    Json config = Json::object();
    auto bytes = files::readFile(configFile, kMaxConfigBytes);
    if (bytes) {
        config = Json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
        if (config.is_discarded()) {
            return Status::error(configFile.string() + ": not valid JSON");
        }
    } else if (bytes.status().code() != ENOENT) {
        return bytes.status();
    }
    auto info = fromJson(config);
    if (!info) {
        return Status::error(configFile.string() + ": " + info.status().message());
    }
    if (info->deviceId.empty()) {
        auto id = loadOrCreateDeviceId(deviceIdFile);
        if (!id) {
            return id.status();
        }
        info->deviceId = std::move(id).value();
    }
    return info;
}

namespace {

// What current() answers, loaded when first asked for; the caller holds
// currentMutex.
const DeviceInfo& loadedLocked();

}  // namespace

DeviceInfo DeviceInfo::current() {
    std::lock_guard lock(currentMutex);
    return loadedLocked();
}

UserInterfaceIdiom DeviceInfo::currentIdiom() {
    std::lock_guard lock(currentMutex);
    return loadedLocked().idiom;
}

namespace {

const DeviceInfo& loadedLocked() {
    if (!currentInfo) {
        const std::filesystem::path root = files::rootDirectory();
        const char* configured = std::getenv("KOVARA_DEVICE_CONFIG");
        const std::filesystem::path config = configured != nullptr && *configured != '\0'
                                                 ? std::filesystem::path(configured)
                                                 : root / "device.json";
        files::createDirectories(root);
        auto loaded = DeviceInfo::load(config, root / "device-id");
        if (loaded) {
            currentInfo = std::move(loaded).value();
        } else {
            std::cerr << "device info: " << loaded.status().message() << "; using the defaults\n";
            DeviceInfo defaults;
            // Without a stored id this run still needs one that stays put.
            defaults.deviceId = loadOrCreateDeviceId(root / "device-id").valueOr(newUuidString());
            currentInfo = std::move(defaults);
        }
    }
    return *currentInfo;
}

}  // namespace

void DeviceInfo::setCurrent(DeviceInfo info) {
    std::lock_guard lock(currentMutex);
    currentInfo = std::move(info);
}

void DeviceInfo::resetCurrent() {
    std::lock_guard lock(currentMutex);
    currentInfo.reset();
}

Result<std::string> loadOrCreateDeviceId(const std::filesystem::path& file) {
    auto stored = files::readFile(file, 4096);
    if (stored) {
        std::string id = *stored;
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) {
            id.pop_back();
        }
        if (usableDeviceId(id)) {
            return id;
        }
    } else if (stored.status().code() != ENOENT && stored.status().code() != EFBIG) {
        // Replacing an id we merely failed to read would change the device's identity.
        return stored.status();
    }
    std::string id = newUuidString();
    if (Status written = files::writeAtomically(file, id + "\n"); !written) {
        return written;
    }
    return id;
}

}  // namespace foundation
