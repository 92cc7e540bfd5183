#pragma once
// MySingleton: the process-wide services object. Every subsystem reaches it
// through MySingleton::instance() for settings and account data, device and
// app facts, ids, folders, crypto, text and date helpers and the network
// state.
//
// Its operations are grouped by theme. Each theme is a mixin class with its
// own header and source file (MySingletonSettings, MySingletonPath, ...), and
// MySingleton derives from all of them, so a caller sees one object whatever
// the theme. A theme keeps its own state and reaches the others through
// self() (see MySingletonCategory.h). This file holds the object itself:
// creation, the defaults store it works on, device and app information,
// identifiers and the JSON convenience operations.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/DebugTrace.h"
#include "app/MySingletonAB.h"
#include "app/MySingletonAddressSync.h"
#include "app/MySingletonAvatar.h"
#include "app/MySingletonCategory.h"
#include "app/MySingletonCellHeight.h"
#include "app/MySingletonCleanPrompts.h"
#include "app/MySingletonCodec.h"
#include "app/MySingletonCrypt.h"
#include "app/MySingletonCustomInfo.h"
#include "app/MySingletonDate.h"
#include "app/MySingletonDevice.h"
#include "app/MySingletonDocumentType.h"
#include "app/MySingletonExpression.h"
#include "app/MySingletonFindExpertAB.h"
#include "app/MySingletonICT.h"
#include "app/MySingletonImage.h"
#include "app/MySingletonNames.h"
#include "app/MySingletonNeighbours.h"
#include "app/MySingletonNetworkCheck.h"
#include "app/MySingletonPath.h"
#include "app/MySingletonPlatformServices.h"
#include "app/MySingletonProfile.h"
#include "app/MySingletonReport.h"
#include "app/MySingletonSettings.h"
#include "app/MySingletonSMS.h"
#include "app/MySingletonShare.h"
#include "app/MySingletonStorage.h"
#include "app/MySingletonString.h"
#include "app/MySingletonTD.h"
#include "app/MySingletonTDMsg.h"
#include "app/MySingletonTDQuestion.h"
#include "app/MySingletonTDShortPro.h"
#include "app/MySingletonTDString.h"
#include "app/MySingletonTDVideo.h"
#include "app/MySingletonUpdate.h"
#include "app/MySingletonUpdateKey.h"
#include "platform/foundation/Json.h"

namespace foundation {
class NotificationCenter;
class OperationQueue;
class UserDefaults;
}  // namespace foundation

class AvatarLoader;

class MySingleton final : public MySingletonSettings,
                          public MySingletonPath,
                          public MySingletonDocumentType,
                          public MySingletonCrypt,
                          public MySingletonString,
                          public MySingletonCodec,
                          public MySingletonDate,
                          public MySingletonNetworkCheck,
                          public MySingletonNeighbours,
                          public MySingletonPlatformServices,
                          public MySingletonCustomInfo,
                          public MySingletonReport,
                          public MySingletonUpdate,
                          public MySingletonShare,
                          public MySingletonDevice,
                          public MySingletonAddressSync,
                          public MySingletonAB,
                          public MySingletonNames,
                          public MySingletonCellHeight,
                          public MySingletonUpdateKey,
                          public MySingletonExpression,
                          public MySingletonProfile,
                          public MySingletonTD,
                          public MySingletonFindExpertAB,
                          public MySingletonTDMsg,
                          public MySingletonAvatar,
                          public MySingletonImage,
                          public MySingletonStorage,
                          public MySingletonCleanPrompts,
                          public MySingletonSMS,
                          public MySingletonTDString,
                          public MySingletonTDVideo,
                          public MySingletonTDQuestion,
                          public MySingletonICT,
                          public MySingletonTDShortPro {
  public:
    // Values an installation configures rather than the code.
    struct Configuration {
        // The messaging server's host (also the business server's).
        std::string imServerHost = "127.0.0.1";
        // The business server's base address, ending in "/"; empty means
        // "http://<imServerHost>:9060/".
        std::string businessBase;
        // The default enterprise of the expert directory: 16 decimal digits.
        std::string tdDefaultEnterCode = "1000000000000001";
        // Bundle identifiers of the two sibling applications.
        std::vector<std::string> pelmoraIdentifiers = {"com.kovara.pelmora",
                                                       "com.kovara.pelmora.hd"};
        std::vector<std::string> drosswayIdentifiers = {"com.kovara.drossway",
                                                        "com.kovara.drossway.hd"};
    };

    // The one services object of the process, made on first use.
    static MySingleton& instance();

    // A services object of its own, for tests: `defaults` null means the
    // standard user defaults.
    explicit MySingleton(std::shared_ptr<foundation::UserDefaults> defaults = nullptr);
    ~MySingleton();
    MySingleton(const MySingleton&) = delete;
    MySingleton& operator=(const MySingleton&) = delete;

    foundation::UserDefaults& userDefaults() const;
    Configuration configuration() const;
    void setConfiguration(Configuration configuration);
    std::string getIMServer() const;
    std::string businessServerBase() const;

    // Observes the server client's notices this object handles (labels, own
    // picture, welcome picture, expression answers). The shared object does
    // so on the default center when it is made; a test object on its own.
    void registerServiceObservers(foundation::NotificationCenter& center);

    // Avatar loading into image views and buttons.
    AvatarLoader& avatarLoader();

    // Up to 4 operations at once: reports and the welcome-picture download.
    foundation::OperationQueue& operationQueue();
    // One operation at a time, lent to the directory download and the picture viewer.
    foundation::OperationQueue& networkQueue();

    // --- Device and application ---
    bool is4inchScreen() const;
    // The numeric value of the system version's leading number is 7 or more.
    bool isIos7SystemVersion() const;
    std::optional<std::string> getSystemLanguages() const;
    // "phone" for an iPhone or iPod touch, "pad" for every other model.
    std::string getCurrentMachineType() const;
    std::string getCurrentAppID() const;
    std::string getCurrentDeviceName() const;
    std::string getCurrentDeviceModel() const;
    std::string getCurrentDeviceSystemVersion() const;
    std::string getCurrAppVersion() const;
    std::string getCurrAppName() const;
    bool canCalling() const;
    // 0 can send texts, 1 composer without service, 2 no composer: what the
    // installed composer says, 2 without one.
    int canSendMessage() const;
    std::string getDeviceOpenUDID() const;
    bool isVeskoHD() const;
    bool isPelmoraProject() const;
    bool isDrosswayProject() const;

    // --- Identifiers and protocol versions ---
    // 100000 ... 999999 as decimal text: the id of requests and reports.
    std::string getRandomId();
    // "ios_<last 6 of the device id>_<last 6 of MD5 of the bundle id>".
    std::string getIMResourceName() const;
    std::string getGroupNickUDID() const;
    std::string getCurrJsonVersion() const { return "1.0"; }
    std::string getAppCenterJsonVersion() const { return "2.0"; }
    // "1.0" for a contacts schema "0", "1.1" for any other, "error" without one.
    std::string getContactSynAgreeVersion() const;
    // The next value of the generator seeded from the time at creation.
    std::uint32_t nextRandom();

    // --- Avatar file map: mobile to the name of its local avatar file ---
    std::optional<std::string> getSaveImageFile(const std::string& mobile) const;
    void setSaveImageFile(const std::string& mobile, const std::string& fileName);
    void clearSaveImageDic();

    // --- JSON convenience ---
    // Nothing for text that is not one complete JSON value.
    static std::optional<foundation::Json> objectFromJSONString(std::string_view text);
    // Compact JSON text.
    static std::string JSONString(const foundation::Json& value);

  private:
    std::shared_ptr<foundation::UserDefaults> defaults_;
    std::unique_ptr<foundation::OperationQueue> operationQueue_;
    std::unique_ptr<foundation::OperationQueue> networkQueue_;
    std::unique_ptr<AvatarLoader> avatarLoader_;
    foundation::NotificationCenter* observedCenter_ = nullptr;

    mutable std::mutex mutex_;
    Configuration configuration_;                                // guarded by mutex_
    std::mt19937 random_;                                        // guarded by mutex_
    std::unordered_map<std::string, std::string> saveImageDic_;  // guarded by mutex_
};

template <class Theme>
MySingleton& MySingletonCategory<Theme>::self() {
    return static_cast<MySingleton&>(static_cast<Theme&>(*this));
}

template <class Theme>
const MySingleton& MySingletonCategory<Theme>::self() const {
    return static_cast<const MySingleton&>(static_cast<const Theme&>(*this));
}
