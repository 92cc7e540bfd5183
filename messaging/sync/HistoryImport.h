#pragma once
// The import of one history text file into the message store: each line
// becomes a message row (or is skipped), the business kinds are handed to
// the live receivers instead, and each conversation's list row takes the
// newest line once; a room row's id is recorded as received, so the room's
// own copy of the message is a repeat when it comes later. Rows, ids and list
// rows of a file are written in one transaction: all of them or none.
//
// The importer itself touches no thread: it runs where it is called (the
// sync calls it on the engine's queue, where reception runs too). A file is
// read whole before its transaction begins: a business line is replayed
// through live reception, which uses the store, so no transaction of the
// import may hold the store while lines are still being read.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/foundation/Json.h"

class IMDBAction;

namespace messaging::sync {

class SyncServices;

// A business or question line (types 1001, 1002, 1003, 1006), for the
// receiver of its type.
struct BusinessLine {
    std::string type;
    std::string room;  // the sync's JID
    std::string messageId;
    std::string sender;
    std::string body;
    // The archive's own time: China time, the form of the server's stamp.
    std::string serverTime;
    bool own = false;
};

// "yyyy-MM-dd HH:mm:ss" in China time as the same moment in the phone's
// zone; a text that is no such time comes back unchanged.
std::string localTimeFromChinaTime(std::string_view chinaTime);

class HistoryImport {
  public:
    using Replay = std::function<void(const BusinessLine&)>;

    struct Outcome {
        // The rows were committed (also when there were none).
        bool stored = false;
        std::size_t messages = 0;
        std::size_t business = 0;
        std::size_t skipped = 0;
    };

    HistoryImport(IMDBAction& store, SyncServices& services, std::string ownMobile, Replay replay);

    // Imports the lines of one file: `jid` is the sync's (room, peer or ""),
    // `fileType` one of the four file types.
    Outcome handleMessage(const std::vector<std::string_view>& lines, const std::string& jid,
                          const std::string& fileType);

    // The longest line read; longer ones are skipped.
    static constexpr std::size_t kMaxLineBytes = 1u << 20;

  private:
    struct Row {
        std::string style, bigUrl, smallUrl, bigName, smallName;
    };
    enum class Kind { kSkipped, kBusiness, kStored };
    Kind kindOf(const std::string& body, const std::string& messageId, bool own,
                const std::string& newsJid, Row& row, std::string& businessType);
    void noteConversation(const std::string& key, const std::string& mode,
                          const std::string& subtitle, const std::string& date,
                          const std::string& style);
    foundation::Json listRowUpdates() const;
    foundation::Json listRowInserts() const;

    IMDBAction& store_;
    SyncServices& services_;
    std::string ownMobile_;
    Replay replay_;

    // The newest line of a conversation so far, for its list row.
    struct ListRow {
        std::string mode, subtitle, date, style;
    };

    // Per file. The list rows stay plain until the file's end: a line costs
    // a look-up and a few assignments, not a JSON object.
    std::unordered_set<std::string> knownIds_;
    std::unordered_map<std::string, std::string> rowDates_;
    std::unordered_map<std::string, ListRow> updates_;
    std::unordered_map<std::string, ListRow> inserts_;
};

}  // namespace messaging::sync
