#pragma once
// The directory sync of JsonRpcMethods: ask the contact-directory service
// which files to fetch, download them, and import their records into the
// contacts store, replacing the whole directory (full) or applying the listed
// changes (incremental).
//
// Sound behaviour where the phone's first releases went wrong:
// - The files of an incremental sync are applied in one transaction: a sync
//   that fails half-way leaves the store as it was, and the next sync (which
//   asks again from the same time) applies each change exactly once.
// - A full import that fails puts the safety copy back.
// - Wiping the directory (the service holds none any more) rebuilds the
//   organisation tree, as every other directory change does.
// - A downloaded file that cannot be written is fetched again a bounded
//   number of times; then the sync stops as a failed download, and the
//   screens hear of it through the error notification of the sync's size.
//
// Threads: start() and the answer run on the main queue; downloads and
// imports on one worker of the global queue. Only one sync runs at a time
// (the client's `syncing` flag).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

class JsonRpcMethods;
class DBAction;

namespace contacts {
struct DirectoryAnswer;
}

namespace net {

class DirectorySyncServices;

inline constexpr const char* kJsonContactInfoOver = "JsonContactInfoOver";
inline constexpr const char* kJsonContactInfoNoEnterUserNotice = "JsonContactInfoNoEnterUserNotice";
inline constexpr const char* kJsonContactInfoError = "JsonContactInfoError";
inline constexpr const char* kJsonContactInfoBackSynStart = "JsonContactInfoBackSynStart";
inline constexpr const char* kJsonContactInfoBackSynSuccess = "JsonContactInfoBackSynSuccess";
inline constexpr const char* kJsonContactInfoBackSynSuccessBackGround =
    "JsonContactInfoBackSynSuccessBackGround";
inline constexpr const char* kJsonContactInfoBackSynError = "JsonContactInfoBackSynError";
inline constexpr const char* kJsonContactInfoBackSynReadFileError =
    "JsonContactInfoBackSynReadFileError";
inline constexpr const char* kJsonContactInfoBackSynErrorBackGround =
    "JsonContactInfoBackSynErrorBackGround";
inline constexpr const char* kJsonContactInfoBackSynReadFileErrorBackGround =
    "JsonContactInfoBackSynReadFileErrorBackGround";

// The method label of the directory query (never sent).
inline constexpr const char* kDirectoryQueryLabel = "通讯录同步接口";
// More files than this make a large update.
inline constexpr int kLargeUpdate = 20;
// Attempts at fetching and writing one file.
inline constexpr int kMaxFileAttempts = 3;

class DirectorySync {
  public:
    explicit DirectorySync(JsonRpcMethods& client);
    ~DirectorySync();

    // 0 started, 1 cannot start, 2 a sync is running.
    int JsonContactInfoIsAllUpdate(bool full, bool isAuto);

    // The worker part, after a status-0 answer: downloads and imports.
    void downFileForURL(const foundation::Json& answer, bool full);
    // Wipes every enterprise with its departments, employees, recent
    // contacts and favourites in one transaction; 0 done, 1 failed.
    int delAllEnterData();

  private:
    struct Run;

    void onAnswer(const std::shared_ptr<Run>& run, const foundation::Json& result,
                  const foundation::Status& error);
    // Fetches the listed files; false when the sync stops.
    bool download(const Run& run, const std::vector<std::string>& urls, bool large);
    void fullImport(const Run& run, const std::vector<std::string>& urls,
                    const std::string& nowtime);
    void incrementalImport(const Run& run, const std::vector<std::string>& urls,
                           const std::string& nowtime, bool large);
    void registrationCheckLater();
    void log(const std::string& logKey, const std::string& field, const std::string& value);
    void finishLog(const std::string& logKey, const std::string& description);
    void postOnMain(const char* name, foundation::Json object = nullptr);

    std::shared_ptr<DBAction> store();
    DirectorySyncServices& services();

    JsonRpcMethods& client_;
    std::shared_ptr<DirectorySyncServices> services_;
};

}  // namespace net
