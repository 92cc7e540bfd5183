#pragma once
// What the directory sync asks of the services around it: the account's sync
// time and flags, the sync-log and counters, the safety copy of the contacts
// database, and the registration check that follows an import.
// AppDirectorySyncServices answers them from MySingleton and the server
// client; tests derive from it to change single answers.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MySingleton;
class DBAction;

namespace net {

// Cache categories and keys of the sync's bookkeeping.
inline constexpr const char* kSynEnterLogCategory = "VeskoSynEnterLog.plist";
inline constexpr const char* kEnterAddressSynKey = "kEnterAddressSynKey";
inline constexpr std::size_t kMaxSynLogEntries = 30;

class DirectorySyncServices {
  public:
    virtual ~DirectorySyncServices() = default;

    // Empty when no mobile is stored.
    virtual std::string userMobile() = 0;
    virtual std::optional<std::string> userName() = 0;
    // "0" when never synced, "" when the stored time is empty.
    virtual std::string getLastTime() = 0;
    virtual void setLastTime(const std::string& time) = 0;
    virtual void setSysEnterDate() = 0;
    virtual void setUserDBIsInit() = 0;
    virtual std::string getUserDBIsInit() = 0;
    virtual void setUserSigninStatus(const std::string& status) = 0;
    virtual std::optional<std::string> getUserSigninStatus() = 0;
    virtual std::string enterSynInfoPath() = 0;

    // Counts a sync that leads to a background download.
    virtual void synUpdateInfo() = 0;
    // The sync log: a new newest entry for `logKey`, and a field of it.
    virtual void addALogByLastTime(const std::string& logKey) = 0;
    virtual void updateSynEnterInfoByLast(const std::string& logKey, const std::string& field,
                                          const std::string& value) = 0;

    // "<User_Name>.db" copied to "temp_<User_Name>.db"; false when no copy was made.
    virtual bool backupEnterDbFile() = 0;
    // The copy put back in place of the database, the store reopened on next use.
    virtual bool undoEnterDbFile() = 0;
    virtual void removeBackupEnterDbFile() = 0;

    // Asks which of the unregistered numbers belong to registered users and
    // marks them. Blocks the calling worker.
    virtual void synEnterListDbLocal(std::optional<std::vector<std::string>> phoneBook,
                                     std::optional<std::vector<std::string>> directory) = 0;
};

class AppDirectorySyncServices : public DirectorySyncServices {
  public:
    using StoreProvider = std::function<std::shared_ptr<DBAction>()>;

    AppDirectorySyncServices(MySingleton& app, StoreProvider store);

    std::string userMobile() override;
    std::optional<std::string> userName() override;
    std::string getLastTime() override;
    void setLastTime(const std::string& time) override;
    void setSysEnterDate() override;
    void setUserDBIsInit() override;
    std::string getUserDBIsInit() override;
    void setUserSigninStatus(const std::string& status) override;
    std::optional<std::string> getUserSigninStatus() override;
    std::string enterSynInfoPath() override;

    void synUpdateInfo() override;
    void addALogByLastTime(const std::string& logKey) override;
    // Loads the sync-log file into its cache category before the first change
    // of the process, so a change keeps every user's earlier entries; without
    // a file the user's log starts with a full-sync entry.
    void cacheSynEnterLog();
    void updateSynEnterInfoByLast(const std::string& logKey, const std::string& field,
                                  const std::string& value) override;

    bool backupEnterDbFile() override;
    bool undoEnterDbFile() override;
    void removeBackupEnterDbFile() override;

    void synEnterListDbLocal(std::optional<std::vector<std::string>> phoneBook,
                             std::optional<std::vector<std::string>> directory) override;

  protected:
    MySingleton& app() { return app_; }

  private:
    std::optional<std::string> databaseName(const std::string& prefix);

    MySingleton& app_;
    StoreProvider store_;
};

}  // namespace net
