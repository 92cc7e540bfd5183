/*
 * Answers the engine's and the message store's questions from plain fields and writes down what
 * they did, so that a test steers one side and reads the other. A test sets the fields, the engine
 * calls the overridden methods, and the test then reads copies of the logs. In the engine's fake
 * one mutex guards the logs and some of the steering fields; callbacks and the download handler
 * run with it released, so they may call the fake again. The sound player and the local
 * notification center only record what they are told, and the store's fake gives mostly fixed
 * answers.
 */
#pragma once
// Stand-ins for what the engine asks of the rest of the app, for tests,
// integration tests and benchmarks: plain fields to steer it and logs of
// what the engine did (badges, downloads, alerts). Safe from any thread.

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "messaging/body/MessageBody.h"
#include "messaging/platform/LocalNotificationCenter.h"
#include "messaging/platform/SoundPlayer.h"
#include "messaging/session/EngineServices.h"
#include "platform/foundation/UserDefaults.h"
#include "store/messages/IMDBServices.h"
#include "store/messages/MessageInfo.h"

namespace messaging::testing {

// A call that needs an outcome gets it at once on the calling thread: queryMessageStatus() and
// download() have run their callbacks by the time they return. The getters that lock nothing, such
// as getUserMobile() and userDataFolder(), read their fields directly, so those fields are to be
// set before the engine starts using them.
class FakeEngineServices : public EngineServices {
  public:
    // One changeBadgeMode() call with its arguments as they came. The defaulted comparison lets a
    // test match a whole entry at once.
    struct Badge {
        std::string mode;
        int num;
        std::string jid;
        bool operator==(const Badge&) const = default;
    };
    // One download request, which is both the log entry and what the handler gets to decide on.
    struct Download {
        std::string url;
        std::string folder;
        std::string fileName;
    };
    // Decides a download: ok (after writing the file, if it wishes) or an error.
    using DownloadHandler = std::function<foundation::Status(const Download&)>;

    // --- Steering (set before use, or under lock()) ---
    std::string mobile = "13800000001";
    std::string account;  // empty: the mobile
    // Read under the mutex by getIMPassword(), so a test may change it through lock() while the
    // engine runs; nullopt stands for having no password at all.
    std::optional<std::string> password = std::string("123456");
    std::string server = "kovara.local";
    std::string resource = "ios_test01_abcdef";
    ConnectionSettings settings;
    std::string dataFolder;
    std::atomic<bool> active{true};
    bool hd = false;
    std::string model = "iPhone";
    std::string roleType = "0";
    std::string countryCode = "86";
    double cellHeight = 61.5;
    // isHasInResourceOrSandbox() looks names up here, and updateExprfilePassive() only logs its
    // request: a test that wants the file to turn up adds the name itself, under lock().
    std::set<std::string> expressions;         // present expression files
    std::map<std::string, std::string> names;  // the directory's names by number
    // Replies of "get_msg_status"; nothing: a transport error.
    std::optional<foundation::Json> messageStatusReply;
    // Empty by default, and then download() fails every request.
    DownloadHandler downloadHandler;

    // Holds the same mutex that the log readers and most overrides take, and a std::mutex cannot
    // be taken twice by one thread: let the returned lock go before calling badges(),
    // setLastRead() or the like.
    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

    // --- Logs ---
    std::vector<Badge> badges() const { return locked(badges_); }
    // Lists requests in the order they came, including those that failed or had no handler.
    std::vector<Download> downloads() const { return locked(downloads_); }
    // Each entry is "title: message"; the button text is not kept. Session alerts appear here too,
    // since showSessionAlert() goes through showAlert().
    std::vector<std::string> alerts() const { return locked(alerts_); }
    // The alerts taken away, as alerts() names them.
    std::vector<std::string> dismissedAlerts() const { return locked(dismissed_); }
    // The session alerts still up: shown and not yet taken down.
    std::vector<std::string> sessionAlertsUp() const { return locked(sessionAlertsUp_); }
    int credentialRefusals() const { return locked(credentialRefusals_); }
    std::vector<std::pair<std::string, std::string>> expressionRequests() const {
        return locked(expressionRequests_);
    }
    std::vector<std::string> recheckedNumbers() const { return locked(rechecked_); }
    // Writes the same map as setLastReadMsgDate(), so a test can plant a date before the engine
    // asks or read back what the engine stored. A second date under a key replaces the first.
    void setLastRead(const std::string& key, const std::string& date) {
        std::lock_guard guard(mutex_);
        lastRead_[key] = date;
    }
    // Tells a key that was never set (nullopt) from one set to an empty date. The explicit
    // std::optional is needed because nullopt and a string have no common type for the
    // conditional.
    std::optional<std::string> lastRead(const std::string& key) const {
        std::lock_guard guard(mutex_);
        auto it = lastRead_.find(key);
        return it == lastRead_.end() ? std::nullopt : std::optional(it->second);
    }

    // --- EngineServices ---
    std::string getUserMobile() override { return mobile; }
    std::string getIMAccount() override { return account.empty() ? mobile : account; }
    std::optional<std::string> getIMPassword() override {
        std::lock_guard guard(mutex_);
        return password;
    }
    std::string getIMServer() override { return server; }
    std::string getIMResourceName() override { return resource; }
    ConnectionSettings connectionSettings() override {
        std::lock_guard guard(mutex_);
        return settings;
    }
    std::string userDataFolder() override { return dataFolder; }
    // A number that is not in `names` is its own name, so the answer is empty only for an empty
    // number or a name set to empty. The parameter hides the field `mobile` here.
    std::string getNameByMobile(const std::string& mobile) override {
        const auto it = names.find(mobile);
        return it == names.end() ? mobile : it->second;
    }
    bool isApplicationActive() override { return active.load(); }
    bool isVeskoHD() override { return hd; }
    std::string deviceModel() override { return model; }
    std::string getUserRoleType() override { return roleType; }
    // Returns the spellings under which a number may be known, the given one first. With
    // countryCode "86", "+8613800000001" gives itself, "8613800000001" and "13800000001", and
    // "008613800000001" ends in the same two.
    std::vector<std::string> dealWithCountryCodeForMobile(const std::string& number) override {
        std::vector<std::string> variants{number};
        std::string bare = number;
        if (bare.starts_with("+"))
            bare.erase(0, 1);
        else if (bare.starts_with("00"))
            bare.erase(0, 2);
        // Only a number written with "+" or "00" gets more variants. A bare "8613800000001" stays
        // alone, because without the prefix its leading 86 is not taken for a country code.
        if (bare != number) {
            variants.push_back(bare);
            if (bare.starts_with(countryCode))
                variants.push_back(bare.substr(countryCode.size()));
        }
        return variants;
    }
    void optVeskoUserForMobile(const std::string& number) override {
        std::lock_guard guard(mutex_);
        rechecked_.push_back(number);
    }
    std::optional<std::string> getLastReadMsgDateByAccount(const std::string& key) override {
        return lastRead(key);
    }
    void setLastReadMsgDate(const std::string& date, const std::string& key) override {
        setLastRead(key, date);
    }
    std::string getMessageStatusTime() override {
        std::lock_guard guard(mutex_);
        return statusTime_;
    }
    void setMessageStatusTime(const std::string& time) override {
        std::lock_guard guard(mutex_);
        statusTime_ = time;
    }
    // The reply is copied under the mutex and the completion runs after it is released, so the
    // completion can call setMessageStatusTime() or another locking method without blocking on
    // itself. The time asked about is ignored: the test's reply is handed over whatever it is.
    void queryMessageStatus(const std::string&, Completion completion) override {
        std::optional<foundation::Json> reply;
        {
            std::lock_guard guard(mutex_);
            reply = messageStatusReply;
        }
        if (reply) {
            completion(*reply, foundation::Status::ok());
        } else {
            // With no reply set, the completion gets a null Json and an error, which is the path
            // of a failed request.
            completion(nullptr, foundation::Status::error("offline"));
        }
    }
    void changeBadgeMode(const std::string& mode, int num, const std::string& jid) override {
        std::lock_guard guard(mutex_);
        badges_.push_back({mode, num, jid});
    }
    // The key comes back as the text, so tests compare alerts with keys and do not depend on a
    // language.
    std::string localizedString(const std::string& key) override { return key; }
    std::string decodingUtfCharOf4Bytes(const std::string& text) override { return text; }
    double getAndCacheIMCellHeightForMessage(const std::string&, const std::string&,
                                             const std::string&, const std::string&) override {
        return cellHeight;
    }
    void showAlert(const std::string& title, const std::string& message,
                   const std::string&) override {
        std::lock_guard guard(mutex_);
        alerts_.push_back(title + ": " + message);
    }
    // Adds to a log of its own and leaves alerts() as it was: an alert shown and taken away is
    // found in both.
    void dismissAlert(const std::string& title, const std::string& message) override {
        std::lock_guard guard(mutex_);
        dismissed_.push_back(title + ": " + message);
    }
    // Enters the alert twice: in alerts(), which only grows, and in the list of those still up,
    // which dismissSessionAlerts() empties.
    void showSessionAlert(const std::string& title, const std::string& message,
                          const std::string& button) override {
        // showAlert() locks the mutex itself, so it has to run before the guard below is taken.
        showAlert(title, message, button);
        std::lock_guard guard(mutex_);
        sessionAlertsUp_.push_back(title + ": " + message);
    }
    // Takes down all session alerts at once. Nothing goes into dismissedAlerts(), which follows
    // dismissAlert() alone.
    void dismissSessionAlerts() override {
        std::lock_guard guard(mutex_);
        sessionAlertsUp_.clear();
    }
    void messagingCredentialRefused() override {
        std::lock_guard guard(mutex_);
        ++credentialRefusals_;
    }
    std::string getImageInfoPath() override { return dataFolder + "/images"; }
    std::string getAvInfoPath() override { return dataFolder + "/av"; }
    std::string getFileInfoPath() override { return dataFolder + "/files"; }
    // Logs the request, lets the handler decide and then runs exactly one side, success or
    // failure, if that callback was given. All of it happens before download() returns, so the
    // caller must not hold a lock that its callbacks need.
    void download(const std::string& url, const std::string& folder, const std::string& fileName,
                  std::function<void()> success,
                  std::function<void(const foundation::Status&)> failure) override {
        Download d{url, folder, fileName};
        // The handler is copied out and called without the mutex: it may write files, read the
        // logs or set fields through lock(), and a test may replace it meanwhile.
        DownloadHandler handler;
        {
            std::lock_guard guard(mutex_);
            downloads_.push_back(d);
            handler = downloadHandler;
        }
        // A missing handler counts as a failed download and not as a silent success, so a test
        // that expects a file has to supply one.
        const foundation::Status status =
            handler ? handler(d) : foundation::Status::error("downloads are not faked");
        if (status.isOk()) {
            if (success)
                success();
        } else if (failure) {
            failure(status);
        }
    }
    bool isHasInResourceOrSandbox(const std::string& name) override {
        std::lock_guard guard(mutex_);
        return expressions.count(name) > 0;
    }
    void updateExprfilePassive(const std::string& messageId, const std::string& name) override {
        std::lock_guard guard(mutex_);
        expressionRequests_.emplace_back(messageId, name);
    }

  private:
    // Copies a log while the mutex is held: the return value is built before the guard goes, so
    // the caller's copy is untouched by later entries. The argument is only a reference, so
    // passing it reads nothing early.
    template <class T>
    T locked(const T& value) const {
        std::lock_guard guard(mutex_);
        return value;
    }

    mutable std::mutex mutex_;
    std::vector<Badge> badges_;
    std::vector<Download> downloads_;
    std::vector<std::string> alerts_;
    std::vector<std::string> dismissed_;
    std::vector<std::string> sessionAlertsUp_;
    int credentialRefusals_ = 0;
    std::vector<std::pair<std::string, std::string>> expressionRequests_;
    std::vector<std::string> rechecked_;
    std::map<std::string, std::string> lastRead_;
    std::string statusTime_;
};

// The message store's services for an engine under test: the store's own
// operations with the user's mobile, and no neighbours.
class FakeIMDBServices : public IMDBServices {
  public:
    // defaults_ is built from the member folder_ and not from the parameter, which has been moved
    // from by then. This relies on folder_ being declared before defaults_, as members are
    // initialised in the order of declaration.
    FakeIMDBServices(std::string userName, std::string mobile, std::string folder)
        : userName_(std::move(userName)),
          mobile_(std::move(mobile)),
          folder_(std::move(folder)),
          defaults_(std::filesystem::path(folder_) / "defaults.plist") {}

    std::string userName() override { return userName_; }
    std::string documentsFolder() override { return folder_; }
    std::string userMobile() override { return mobile_; }
    std::string userRoleType() override { return "0"; }
    foundation::UserDefaults& userDefaults() override { return defaults_; }
    // Keeps only where the store's file went; the path it came from is dropped.
    void messageStoreSetAside(const std::filesystem::path&,
                              const std::filesystem::path& aside) override {
        std::lock_guard lock(asideMutex_);
        setAside_.push_back(aside);
    }
    void messageStoreCheckFailing(const std::filesystem::path&, const std::string&) override {
        ++checkFailing_;
    }
    int checkFailing() const { return checkFailing_.load(); }
    std::vector<std::filesystem::path> setAside() const {
        std::lock_guard lock(asideMutex_);
        return setAside_;
    }
    // Numbers pass unchanged and every number counts as a user, so the store's lookups behave the
    // same for any number a test picks.
    std::string getJIDWithCountryCode(const std::string& number) override { return number; }
    bool isVeskoUserForMobile(const std::string&) override { return true; }
    void JsonContactIsOnlineASynArray(const std::vector<std::string>&) override {}
    std::string nameFromDBMobile(const std::string& mobile) override { return mobile; }
    std::string getNameByMobile(const std::string& mobile) override { return mobile; }
    // Fixed: setUserCountryCode() drops what it is given, so a code set there is not read back.
    std::optional<std::string> getUserCountryCode() override { return "0086"; }
    void setUserCountryCode(const std::string&) override {}
    void downLoadExprfileFrist() override {}
    void deleteMessageFiles(const MessageInfo&) override {}
    std::string getDescStringByIMStatus(const std::string&, const std::string&,
                                        const std::string&) override {
        return "";
    }
    double getAndCacheIMCellHeightForMessage(const std::string&, const std::string&,
                                             const std::string&, const std::string&) override {
        return 0;
    }
    // Uses the real body parser, as parseExtenedMessage() does, so fields that the store reads
    // from a message body are the ones written in it.
    std::string getStringFromBody(const std::string& body, const std::string& key) override {
        return std::string(body::fieldOf(body, key));
    }
    std::map<std::string, std::string> parseExtenedMessage(const std::string& body) override {
        return body::parseFields(body);
    }
    // Decodes nothing: the caller gets its fallback whatever the input, so a test cannot expect
    // decoded text from the store through this path.
    std::string getStringWithBase64Decoded(const std::string& base64,
                                           const std::string& fallback) override {
        (void)base64;
        return fallback;
    }

  private:
    std::string userName_;
    std::string mobile_;
    std::string folder_;
    foundation::UserDefaults defaults_;
    mutable std::mutex asideMutex_;
    std::atomic<int> checkFailing_{0};
    std::vector<std::filesystem::path> setAside_;
};

// Sounds are kept by name in order, vibrations only as a count, so the order between a sound and a
// vibration cannot be read back.
class RecordingSoundPlayer : public SoundPlayer {
  public:
    void playSystemSound(const std::string& resource) override {
        std::lock_guard guard(mutex_);
        sounds_.push_back(resource);
    }
    void vibrate() override { ++vibrations_; }
    std::vector<std::string> sounds() const {
        std::lock_guard guard(mutex_);
        return sounds_;
    }
    int vibrations() const { return vibrations_.load(); }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> sounds_;
    std::atomic<int> vibrations_{0};
};

// Keeps a copy of each notification in the order presented, and nothing is shown on the device.
class RecordingLocalNotificationCenter : public LocalNotificationCenter {
  public:
    void presentLocalNotificationNow(const LocalNotification& notification) override {
        std::lock_guard guard(mutex_);
        presented_.push_back(notification);
    }
    std::vector<LocalNotification> presented() const {
        std::lock_guard guard(mutex_);
        return presented_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<LocalNotification> presented_;
};

}  // namespace messaging::testing
