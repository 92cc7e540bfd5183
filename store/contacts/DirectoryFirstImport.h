#pragma once
// The work of the directory-download screen shown once after sign-in: ask
// the user, run the directory query as a full sync, download the listed
// files with a progress bar, import them into the new store, and hand over to
// the app's start path. The screen itself (views, localised texts) and the
// server client sit behind DirectoryDownloadHost; this class is the state
// machine between them, driven on the main queue.
//
// Unlike the phone's first releases, download callbacks that arrive after a
// failed or cancelled round are ignored, so a late success can never start
// an import of a half-downloaded directory.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "store/contacts/ContactsServices.h"
#include "store/contacts/DirectoryFiles.h"

class DBAction;

namespace contacts {

// An alert of the screen; texts are localisation keys, shown as the key
// itself when the table has no entry.
struct DirectoryAlert {
    std::optional<int> tag;  // none: an untagged alert
    std::optional<std::string> title;
    std::string message;
    std::string cancelButton;
    std::optional<std::string> otherButton;
};

inline constexpr int kAlertSkip = 1000;
inline constexpr int kAlertDownload = 1001;
inline constexpr int kAlertImported = 5667;
inline constexpr int kAlertFailed = 5668;
inline constexpr int kAlertNoDirectory = 5669;
inline constexpr int kAlertServerQueryFailed = 5670;

// The server addresses could not be fetched: the user may try again.
inline constexpr const char* kServerQueryFailedText = "获取通讯录服务器地址失败,请检查网络后重试.";

class DirectoryDownloadHost {
  public:
    using Progress = std::function<void(std::int64_t bytesRead, std::int64_t bytesExpected)>;
    using Done = std::function<void(const foundation::Status&)>;

    virtual ~DirectoryDownloadHost() = default;

    // --- Server client ---
    virtual bool hasContactServer() = 0;
    // Asks for the server addresses; `done` tells whether they arrived.
    virtual void queryContactServer(std::function<void(bool arrived)> done) = 0;
    // The full, not automatic, directory sync; its answer comes back through
    // DirectoryFirstImport's on...() operations.
    virtual void startDirectorySync() = 0;
    // A plain GET of `url` streamed into `destination` (replaced), one
    // download at a time; progress and completion on the main queue.
    virtual void download(const std::string& url, const std::filesystem::path& destination,
                          Progress progress, Done done) = 0;
    virtual void cancelDownloads() = 0;

    // --- Screen ---
    virtual void showWaitingView(const std::string& text) = 0;
    virtual void showDownloadView(const std::string& title) = 0;
    // Removes the waiting and download views.
    virtual void removeOverlays() = 0;
    virtual void setButtonsEnabled(bool enabled) = 0;
    virtual void setProgress(double progress) = 0;
    virtual void showAlert(const DirectoryAlert& alert) = 0;

    // --- App ---
    virtual void firstEnterApp() = 0;
    virtual void accessContact() = 0;
    // The registration check of unregistered numbers, run on a worker.
    virtual void synEnterListDbLocal(std::optional<std::vector<std::string>> phoneBook,
                                     std::optional<std::vector<std::string>> directory) = 0;
    // The directory sync log (entry key, field, value). This and
    // accessContact() are also called from the import's worker.
    virtual void updateSynEnterInfo(const std::string& logKey, const std::string& field,
                                    const std::string& value) = 0;
};

class DirectoryFirstImport : public std::enable_shared_from_this<DirectoryFirstImport> {
  public:
    enum class State { kShown, kQuerying, kDownloading, kImporting, kDone };
    using StoreProvider = std::function<std::shared_ptr<DBAction>()>;

    static std::shared_ptr<DirectoryFirstImport> create(std::shared_ptr<DirectoryDownloadHost> host,
                                                        std::shared_ptr<ContactsServices> services,
                                                        StoreProvider store = nullptr,
                                                        foundation::QueuePtr mainQueue = nullptr,
                                                        foundation::QueuePtr workerQueue = nullptr);

    State state() const { return state_; }
    const foundation::Json& methodResult() const { return methodResult_; }
    int downFileErrorCount() const { return downFileErrorCount_; }

    // --- Screen events ---
    void viewDidLoad();
    void viewDidDisappear();
    void onClickRightBar();
    void onClickDownloadContacts();
    void alertDismissed(int tag, int buttonIndex);

    // --- Answers of the directory query ---
    void onContactInfoOver(const std::optional<foundation::Json>& answer);
    void onContactInfoError(const std::optional<foundation::Json>& answer);
    void onContactInfoReadFileError();
    void onContactInfoNoEnterUser();

    // The failure message for an error answer: "<status text>,<failure>".
    static std::string failureMessage(const std::optional<foundation::Json>& answer);

  private:
    DirectoryFirstImport(std::shared_ptr<DirectoryDownloadHost> host,
                         std::shared_ptr<ContactsServices> services, StoreProvider store,
                         foundation::QueuePtr mainQueue, foundation::QueuePtr workerQueue);

    void gotoMainView();
    void goEnterSynAction();
    void removeWaitView();
    void startDownloads(const std::vector<std::string>& urls);
    void downloadFinished(std::uint64_t round, const std::string& url,
                          const foundation::Status& status);
    void initDB(std::vector<std::string> urls, std::optional<std::string> nowtime);
    void log(const std::string& field, const std::string& value);
    // Two seconds later on the main queue: the registration check.
    void scheduleRegistrationCheck(bool withDirectory);

    std::shared_ptr<DirectoryDownloadHost> host_;
    std::shared_ptr<ContactsServices> services_;
    StoreProvider store_;
    foundation::QueuePtr main_;
    foundation::QueuePtr worker_;

    // Touched on the main queue only.
    State state_ = State::kShown;
    foundation::Json methodResult_ = foundation::Json::object();
    std::vector<std::string> downFileArray_;
    int downFileErrorCount_ = 0;
    std::uint64_t round_ = 0;  // download rounds; callbacks of older ones are ignored
};

}  // namespace contacts
