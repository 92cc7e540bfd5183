#pragma once
// Facts about the device and the app that the phone would report: identity,
// model, system version, screen, bundle and languages.
//
// current() reads a JSON object from the file named by $KOVARA_DEVICE_CONFIG,
// else from "<root>/device.json" when it exists; every field is optional and
// named as below ("deviceId", "deviceName", "model", "systemName",
// "systemVersion", "idiom" = "phone" | "pad", "screenWidth", "screenHeight",
// "screenScale", "bundleIdentifier", "appVersion", "appName",
// "preferredLanguages"). Without "deviceId" the device id is made once (a
// random UUID) and kept in "<root>/device-id", so it survives restarts.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace foundation {

enum class UserInterfaceIdiom { kPhone, kPad };

struct DeviceInfo {
    std::string deviceId;
    std::string deviceName = "Kovara iPhone";
    std::string model = "iPhone";
    std::string systemName = "iPhone OS";
    std::string systemVersion = "7.0";
    UserInterfaceIdiom idiom = UserInterfaceIdiom::kPhone;
    // Points; pixels are points times the scale (640 x 1136 by default).
    double screenWidth = 320;
    double screenHeight = 568;
    double screenScale = 2;
    std::string bundleIdentifier = "com.kovara.app";
    std::string appVersion = "1.0.0";  // the short version shown to users
    std::string appName = "Kerul";
    std::vector<std::string> preferredLanguages = {"zh-Hans"};

    // The defaults above overridden by the fields present in `config`; a field
    // of the wrong type is an error. deviceId stays as given (possibly empty).
    static Result<DeviceInfo> fromJson(const Json& config);

    // Reads `configFile` (a missing file means defaults) and fills deviceId
    // from `deviceIdFile` when the config names none.
    static Result<DeviceInfo> load(const std::filesystem::path& configFile,
                                   const std::filesystem::path& deviceIdFile);

    // Loaded once from the places named above. A broken config file is
    // reported on stderr and the defaults are used, so the app still starts.
    static DeviceInfo current();
    // current().idiom without copying the rest (asked for once a measured row).
    static UserInterfaceIdiom currentIdiom();
    // Replaces what current() answers (tests, the desktop run).
    static void setCurrent(DeviceInfo info);
    // Makes the next current() load again, from the current root (tests).
    static void resetCurrent();
};

// The id stored in `file`, or a new random UUID written there (atomically)
// when the file is missing or does not hold a usable id.
Result<std::string> loadOrCreateDeviceId(const std::filesystem::path& file);

}  // namespace foundation
