#pragma once
// The contact-directory service: the enterprise directory as the operator's
// server keeps it, and the files a phone downloads to sync it.
//
//   POST addressbook/fileurl/contactsyn/contact!fileurl?lasttime=<t>&phone=<m>
//        {"status", "result": {status, sendnum, filesize, filedir, filezipdir, nowtime}}
//   GET  addressbook/files/<name>   a listed record file (".txt") or its zip
//
// The directory is read from the seed (every "*.txt" of seed/directory: one
// JSON record per line, keyed by type as the phone keys them, and, when
// seed/directory/generate.json names the generator's sizes, the directory
// tools/dirgen makes for the benchmarks) and stamped with the time the server
// started. Tests add change sets through the
// control API; each gets the next time stamp, and a phone that synced at an
// earlier time is sent the change sets after it. "lasttime" 0, or a time
// older than the seed, gets the whole directory, in files of at most
// kRecordsPerFile records, plain and zipped (each zip holds "<name>.txt").
//
// Status 5 (no directory for this user) answers a number that no employee
// record carries, and everyone once the directory was cleared; status 3 a
// number that is no account.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace devserver {

class DirectoryService {
  public:
    static constexpr std::size_t kRecordsPerFile = 5000;
    static constexpr std::size_t kMaxSeedBytes = 256u << 20;
    static constexpr std::size_t kMaxChangeBytes = 4u << 20;
    // Generated files kept for download; older ones answer 404.
    static constexpr std::size_t kMaxServedFiles = 256;

    // Reads the seed's directory folder; a missing folder is an empty
    // directory. `edit`, when given, changes each seed record as it is read.
    foundation::Status load(const std::string& folder, std::int64_t now,
                            void (*edit)(foundation::Json&) = nullptr);
    // The service holds no directory any more.
    void clear(std::int64_t now);
    // One change set of record lines; answers its time stamp ("yyyyMMddHHmmss").
    foundation::Result<std::string> addChanges(std::string_view lines, std::int64_t now);

    // The answer to a directory query. `knownAccount` tells whether the phone
    // is an account at all.
    foundation::Json query(std::string_view lasttime, std::string_view phone, bool knownAccount,
                           const std::string& baseUrl);

    // The bytes of a generated file, or nothing when it is unknown or gone.
    std::optional<std::string> file(std::string_view name) const;

    // The current time stamp and the number of records held (tests).
    std::string nowtime() const;
    std::size_t size() const;
    // The department records (type "1") held now, in key order.
    std::vector<foundation::Json> departments() const;
    // The mobiles of the experts (employees marked is_expert "Y") who work
    // in the department or anywhere below it, in employee order: what the
    // expert directory of a local group lists.
    std::vector<std::string> expertMobilesBelow(const std::string& deptid) const;
    // What the directory says of the employee with this mobile: `name`,
    // `is_expert`, `department` (its department's name) and `parentDept`
    // (its enterprise's name); nothing when no employee has it.
    std::optional<foundation::Json> employeeByMobile(const std::string& mobile) const;

  private:
    struct ChangeSet {
        std::int64_t time = 0;
        std::string text;  // the record lines, one per line
        std::size_t records = 0;
    };
    using Key = std::pair<int, std::string>;

    static std::optional<Key> keyOf(const foundation::Json& record);
    void applyLocked(const foundation::Json& record);
    std::int64_t nextTimeLocked(std::int64_t now);
    void serveLocked(const std::string& name, std::string bytes);
    foundation::Json fileListLocked(const std::vector<std::pair<std::string, std::string>>& texts,
                                    const std::string& baseUrl, std::size_t records);

    mutable std::mutex mutex_;
    std::map<Key, foundation::Json> records_;  // the directory now, by type and key
    std::int64_t baseTime_ = 0;                // when the seed was read
    std::int64_t latest_ = 0;                  // the newest time stamp
    bool cleared_ = false;
    std::vector<ChangeSet> changes_;
    std::map<std::string, std::string, std::less<>> served_;
    std::deque<std::string> servedOrder_;
};

}  // namespace devserver
