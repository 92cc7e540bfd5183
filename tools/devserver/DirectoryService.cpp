/*
 * Keeps an address book in memory as typed JSON rows and serves it to phones as downloadable text
 * and zip files. Loading a folder fills the rows and sets the base time; later change sets alter
 * the rows, are kept with a growing time stamp, and let a query send just what a phone has not
 * seen. A query renders rows or change sets to text, stores the bytes under a file name and
 * answers with URLs, so the query must come before the download of those names. One mutex guards
 * the shared state, and the helpers whose names end in Locked expect the caller to hold it.
 */
#include "tools/devserver/DirectoryService.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/FileManager.h"
#include "tools/devserver/HistoryArchive.h"
#include "tools/devserver/TextField.h"
#include "tools/devserver/WireText.h"
#include "tools/dirgen/DirectoryGenerator.h"

namespace devserver {

using foundation::Json;
using foundation::JsonLimits;
using foundation::parseBoundedJsonObject;
using foundation::Status;
namespace fs = std::filesystem;

namespace {

// The columns that name one row of each record type, after the type itself.
const std::vector<std::vector<const char*>>& keyColumns() {
    // The position in this table is the type digit, so keyOf relies on there being six rows for
    // "0" to "5". The spellings must match the field names in the records, because a column that
    // is not found makes the record unusable.
    static const std::vector<std::vector<const char*>> columns = {
        {"enter_code"},          {"enter_code", "deptid"},
        {"enter_code", "empid"}, {"enter_code", "vgroudid"},
        {"enter_code", "empid"}, {"enter_code", "empid"},
    };
    return columns;
}

// The views point into the given text, which must outlive them. Blank lines are dropped and a
// trailing carriage return is cut, so "a\r\n\nb" gives "a" and "b".
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline ends at the end of the text; start then becomes size + 1,
        // which ends the loop.
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            out.push_back(line);
        start = end + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, char separator) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty())
            out += separator;
        out += part;
    }
    return out;
}

// The zip of one text file, as bytes.
foundation::Result<std::string> zipOf(const std::string& entryName, const std::string& text) {
    // The process id and a random part keep two runs, or two zips made at once, from writing to
    // the same scratch file.
    fs::path scratch =
        fs::temp_directory_path() /
        ("devserver-directory-" + std::to_string(::getpid()) + "-" + randomHex(8) + ".zip");
    if (auto written = writeZip(scratch, {{entryName, text}}); !written.isOk())
        return written;
    auto bytes = foundation::files::readFile(scratch, DirectoryService::kMaxSeedBytes);
    // The scratch file goes away whether or not the read worked; the read's own result is what the
    // caller gets.
    foundation::files::remove(scratch);
    return bytes;
}

// The directory the benchmarks generate, when the seed asks for one: a
// "generate.json" of the generator's sizes. No such file gives no lines.
foundation::Result<std::vector<std::string>> generatedLines(const fs::path& file) {
    if (!foundation::files::exists(file))
        return std::vector<std::string>{};
    auto text = foundation::files::readFile(file, 64 * 1024);
    if (!text)
        return Status::error(file.string() + ": " + text.status().message());
    auto json = parseBoundedJsonObject(*text, JsonLimits{64 * 1024, 4});
    if (!json)
        return Status::error(file.string() + ": " + json.status().message());
    dirgen::Options options;
    // A missing, negative or non-integer size leaves the generator's default, and a larger one is
    // cut to the cap: 500 enterprises become 100.
    auto size = [&](const char* key, std::size_t& target, std::size_t most) {
        if (auto it = json->find(key); it != json->end() && it->is_number_unsigned())
            target = std::min<std::size_t>(it->get<std::size_t>(), most);
    };
    size("enterprises", options.enterprises, 100);
    size("departments", options.departments, 100000);
    size("employees", options.employees, 1000000);
    size("subjectGroups", options.subjectGroups, 10000);
    size("departmentFanOut", options.departmentFanOut, 1000);
    size("expertEvery", options.expertEvery, 1000000);
    if (auto it = json->find("enterCode"); it != json->end() && it->is_string())
        options.enterCode = it->get<std::string>();
    if (auto it = json->find("province"); it != json->end() && it->is_string())
        options.province = it->get<std::string>();
    if (auto it = json->find("seed"); it != json->end() && it->is_number_unsigned())
        options.seed = it->get<std::uint64_t>();
    return dirgen::directoryLines(options);
}

}  // namespace

// Builds the type number plus the key columns' values, each closed by a separator. Type "1" with
// enter_code "E1" and deptid "D7" gives {1, "E1\x1fD7\x1f"}. A record with a bad type or an empty
// key column has no key.
std::optional<DirectoryService::Key> DirectoryService::keyOf(const Json& record) {
    const std::string type = textField(record, "type");
    // This check also keeps the index below within the six rows of the table.
    if (type.size() != 1 || type[0] < '0' || type[0] > '5')
        return std::nullopt;
    const int index = type[0] - '0';
    std::string key;
    for (const char* column : keyColumns()[static_cast<std::size_t>(index)]) {
        const std::string value = textField(record, column);
        if (value.empty())
            return std::nullopt;
        key += value;
        // Without the separator, "ab" + "c" and "a" + "bc" would make the same key.
        key += '\x1f';
    }
    return Key{index, key};
}

// Starts from nothing on each call, then applies the generated rows first and the .txt files after
// them, so a text file can change or delete what the generator made. Lines that do not parse are
// skipped here, while addChanges refuses them. The optional edit runs before a record is applied,
// so it can still alter the key fields.
Status DirectoryService::load(const std::string& folder, std::int64_t now,
                              void (*edit)(Json&)) {
    std::lock_guard lock(mutex_);
    records_.clear();
    changes_.clear();
    served_.clear();
    servedOrder_.clear();
    cleared_ = false;
    // A phone whose last sync is older than this gets a full copy, since changes_ holds nothing
    // from before the load.
    baseTime_ = now;
    latest_ = now;
    std::error_code ec;
    // A missing folder is not an error; it gives an empty directory.
    if (!fs::is_directory(folder, ec))
        return Status::ok();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
            files.push_back(entry.path());
    }
    // Directory iteration has no set order, and a later record can replace an earlier one, so
    // sorting makes the result repeatable. The order is by text: "10.txt" comes before "2.txt".
    std::sort(files.begin(), files.end());
    if (auto generated = generatedLines(fs::path(folder) / "generate.json"); !generated) {
        return generated.status();
    } else {
        for (const std::string& line : *generated) {
            if (auto record = parseBoundedJsonObject(line, JsonLimits{64 * 1024, 8})) {
                if (edit)
                    edit(*record);
                applyLocked(*record);
            }
        }
    }
    for (const auto& path : files) {
        auto text = foundation::files::readFile(path, kMaxSeedBytes);
        if (!text)
            return Status::error(path.string() + ": " + text.status().message());
        for (std::string_view line : lines(*text)) {
            auto record = parseBoundedJsonObject(line, JsonLimits{64 * 1024, 8});
            if (!record)
                continue;
            if (edit)
                edit(*record);
            applyLocked(*record);
        }
    }
    return Status::ok();
}

// Empties the rows and the change history, and the flag makes queries answer status "5" until a
// change set or a load resets it. Files already served stay available for download.
void DirectoryService::clear(std::int64_t now) {
    std::lock_guard lock(mutex_);
    records_.clear();
    changes_.clear();
    cleared_ = true;
    nextTimeLocked(now);
}

// Parses the whole set before taking the lock or touching a row, so one bad line rejects the set
// and leaves the directory as it was. The returned time is the one given to this set.
foundation::Result<std::string> DirectoryService::addChanges(std::string_view text,
                                                             std::int64_t now) {
    if (text.size() > kMaxChangeBytes)
        return Status::error("a change set of more than " + std::to_string(kMaxChangeBytes) +
                             " bytes");
    std::vector<Json> parsed;
    for (std::string_view line : lines(text)) {
        auto record = parseBoundedJsonObject(line, JsonLimits{64 * 1024, 8});
        if (!record)
            return Status::error("a change line is not a JSON object: " +
                                 record.status().message());
        parsed.push_back(std::move(record).value());
    }
    if (parsed.empty())
        return Status::error("an empty change set");
    std::lock_guard lock(mutex_);
    ChangeSet change;
    change.time = nextTimeLocked(now);
    for (const Json& record : parsed) {
        applyLocked(record);
        // Bytes that are not valid UTF-8 are replaced rather than making dump throw.
        change.text += record.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    }
    // Counts the lines sent, including those that applyLocked ignored, because the text given to
    // phones holds them too.
    change.records = parsed.size();
    changes_.push_back(std::move(change));
    cleared_ = false;
    return chinaCompactTime(latest_);
}

// Each call gives a later time than the one before, even if the clock stands still or goes back:
// with latest_ at 100, a now of 100 or 90 gives 101. Query depends on this to tell change sets
// apart.
std::int64_t DirectoryService::nextTimeLocked(std::int64_t now) {
    latest_ = std::max(now, latest_ + 1);
    return latest_;
}

// The record as the phone would apply it: adds replace, changes merge, deletes
// remove (an enterprise takes its departments and employees along).
void DirectoryService::applyLocked(const Json& record) {
    // Records without a key, and further down those with an unknown op, are passed over silently.
    auto key = keyOf(record);
    if (!key)
        return;
    const std::string op = textField(record, "op");
    if (op == "a") {
        Json row = record;
        // The op says how to apply a record and is not part of the row; the merge below leaves it
        // out for the same reason.
        row.erase("op");
        records_[*key] = std::move(row);
    } else if (op == "m") {
        auto it = records_.find(*key);
        // A change to a row that does not exist creates nothing.
        if (it == records_.end())
            return;
        for (const auto& [name, value] : record.items()) {
            if (name != "op")
                it->second[name] = value;
        }
    } else if (op == "d") {
        records_.erase(*key);
        if (key->first == 0) {
            const std::string code = textField(record, "enter_code");
            // A department's or employee's key starts with the enterprise code, but the match here
            // is made on the row's own enter_code field. Rows of types 3, 4 and 5 are left in
            // place.
            std::erase_if(records_, [&](const auto& entry) {
                return (entry.first.first == 1 || entry.first.first == 2) &&
                       textField(entry.second, "enter_code") == code;
            });
        }
    }
}

// Stores a file under its name and drops the oldest names once there are more than
// kMaxServedFiles. A name served again gets new bytes but keeps its place in the queue; queueing
// it twice would let the older entry evict the current file.
void DirectoryService::serveLocked(const std::string& name, std::string bytes) {
    if (served_.insert_or_assign(name, std::move(bytes)).second)
        servedOrder_.push_back(name);
    while (servedOrder_.size() > kMaxServedFiles) {
        served_.erase(servedOrder_.front());
        servedOrder_.pop_front();
    }
}

// Stores each text as .txt and .zip and returns their URLs joined by '|'. The base URL is put
// straight in front of the path, so it must end in a slash. The file size is the sum of the plain
// texts, not of the zips: texts of 300 and 200 bytes give "500".
Json DirectoryService::fileListLocked(const std::vector<std::pair<std::string, std::string>>& texts,
                                      const std::string& baseUrl, std::size_t records) {
    std::vector<std::string> plain;
    std::vector<std::string> zipped;
    std::size_t bytes = 0;
    for (const auto& [name, text] : texts) {
        bytes += text.size();
        serveLocked(name + ".txt", text);
        plain.push_back(baseUrl + "addressbook/files/" + name + ".txt");
        // If a zip cannot be made, its URL is left out and the plain file is still offered.
        if (auto zip = zipOf(name + ".txt", text)) {
            serveLocked(name + ".zip", std::move(zip).value());
            zipped.push_back(baseUrl + "addressbook/files/" + name + ".zip");
        }
    }
    return Json{{"status", "0"},
                {"sendnum", std::to_string(records)},
                {"filesize", std::to_string(bytes)},
                {"filedir", joined(plain, '|')},
                {"filezipdir", joined(zipped, '|')},
                {"nowtime", chinaCompactTime(latest_)}};
}

// Answers are tried in order: unknown account, no directory for this phone, full copy, nothing
// new, and last the missed change sets. With a base time of 100 and changes at 103 and 105, a last
// time of 90 gets everything, 103 gets just the set of 105, and 105 gets an empty list.
Json DirectoryService::query(std::string_view lasttime, std::string_view phone, bool knownAccount,
                             const std::string& baseUrl) {
    auto answer = [](std::string_view status, std::string_view desc, Json result) {
        // The status appears both in the outer answer and inside the result, so the result passed
        // in must be a JSON object.
        result["status"] = std::string(status);
        return Json{{"status", status}, {"desc", desc}, {"result", std::move(result)}};
    };
    if (!knownAccount)
        return answer("3", "该手机号码尚未注册", Json::object());

    std::lock_guard lock(mutex_);
    const bool listed = std::any_of(records_.begin(), records_.end(), [&](const auto& entry) {
        return entry.first.first == 2 && textField(entry.second, "mobile") == phone;
    });
    if (cleared_ || !listed)
        return answer("5", "该号码没有企业通讯录", Json::object());

    auto since = parseChinaCompactTime(lasttime);
    // The test for an unreadable time must come before the comparison that dereferences it; such a
    // time leads to a full copy.
    const bool full = lasttime == "0" || !since || *since < baseTime_;
    if (!full && *since >= latest_) {
        return answer("0", "通讯录已是最新",
                      Json{{"sendnum", "0"},
                           {"filesize", "0"},
                           {"filedir", ""},
                           {"filezipdir", ""},
                           {"nowtime", chinaCompactTime(latest_)}});
    }

    std::vector<std::pair<std::string, std::string>> texts;
    std::size_t count = 0;
    const std::string stamp = chinaCompactTime(latest_);
    if (full) {
        std::string text;
        int part = 0;
        std::size_t inFile = 0;
        for (const auto& [key, row] : records_) {
            Json line = row;
            // Rows are stored without an op, so each is sent as an add, on a copy that leaves the
            // stored row alone.
            line["op"] = "a";
            text += line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
            ++count;
            // Starts a new file after kRecordsPerFile rows. If that were 2, five rows would give
            // parts _0 and _1 with two rows each and _2 with one.
            if (++inFile == kRecordsPerFile) {
                texts.emplace_back("full_" + stamp + "_" + std::to_string(part++), std::move(text));
                // A moved-from string has an unspecified value, so it must be cleared before more
                // is appended.
                text.clear();
                inFile = 0;
            }
        }
        // When the row count is an exact multiple of the file size, nothing is left over and no
        // empty file is added.
        if (!text.empty())
            texts.emplace_back("full_" + stamp + "_" + std::to_string(part), std::move(text));
    } else {
        for (const ChangeSet& change : changes_) {
            if (change.time <= *since)
                continue;
            texts.emplace_back("change_" + chinaCompactTime(change.time), change.text);
            count += change.records;
        }
    }
    return answer("0", "成功", fileListLocked(texts, baseUrl, count));
}

// Returns a copy, so the bytes stay valid after the lock is released and the entry is evicted. An
// evicted name gives the same empty result as an unknown one.
std::optional<std::string> DirectoryService::file(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = served_.find(name);
    if (it == served_.end())
        return std::nullopt;
    return it->second;
}

std::string DirectoryService::nowtime() const {
    std::lock_guard lock(mutex_);
    return chinaCompactTime(latest_);
}

std::size_t DirectoryService::size() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

std::vector<Json> DirectoryService::departments() const {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    for (const auto& [key, record] : records_) {
        if (key.first == 1)
            out.push_back(record);
    }
    return out;
}

// Works in three passes: departments in the group, then the type 4 rows that place employees in
// them, then the experts among those employees. Separate passes make the result independent of row
// order between types. An expert row that matches adds its number, so a number shared by two such
// rows appears twice.
std::vector<std::string> DirectoryService::expertMobilesBelow(const std::string& deptid) const {
    std::vector<std::string> out;
    if (deptid.empty())
        return out;
    // The commas keep a code from matching part of a longer one: "12" is found in ",1,12,30," but
    // not in ",1,123,".
    std::lock_guard lock(mutex_);
    // A department lies below the group when its path names the group.
    const std::string step = "," + deptid + ",";
    // The enterprise code is part of the pair because two enterprises may use the same department
    // code.
    std::set<std::pair<std::string, std::string>> inGroup;  // (enter_code, deptid)
    for (const auto& [key, record] : records_) {
        if (key.first != 1)
            continue;
        const std::string code = textField(record, "deptid");
        if (code == deptid || textField(record, "group_path").find(step) != std::string::npos)
            inGroup.emplace(textField(record, "enter_code"), code);
    }
    std::set<std::pair<std::string, std::string>> working;  // (enter_code, empid)
    for (const auto& [key, record] : records_) {
        if (key.first == 4 &&
            inGroup.count({textField(record, "enter_code"), textField(record, "deptid")}))
            working.emplace(textField(record, "enter_code"), textField(record, "empid"));
    }
    for (const auto& [key, record] : records_) {
        if (key.first != 2 || textField(record, "is_expert") != "Y")
            continue;
        const std::string mobile = textField(record, "mobile");
        if (!mobile.empty() &&
            working.count({textField(record, "enter_code"), textField(record, "empid")}))
            out.push_back(mobile);
    }
    return out;
}

// Returns the first employee row with this number. The department takes two lookups: the type 4
// row under the same enterprise and employee gives the deptid, and that gives the department's
// name. Whatever cannot be found stays an empty string.
std::optional<Json> DirectoryService::employeeByMobile(const std::string& mobile) const {
    if (mobile.empty())
        return std::nullopt;
    std::lock_guard lock(mutex_);
    // Keys as keyOf makes them: each column's value and a separator.
    auto find = [this](int type, const std::vector<std::string>& parts) -> const Json* {
        std::string key;
        for (const std::string& part : parts)
            key += part + '\x1f';
        auto it = records_.find({type, key});
        return it == records_.end() ? nullptr : &it->second;
    };
    for (const auto& [key, record] : records_) {
        if (key.first != 2 || textField(record, "mobile") != mobile)
            continue;
        const std::string enterCode = textField(record, "enter_code");
        Json person = {{"name", textField(record, "name")},
                       {"is_expert", textField(record, "is_expert")},
                       {"department", ""},
                       {"parentDept", ""}};
        if (const Json* enterprise = find(0, {enterCode}))
            person["parentDept"] = textField(*enterprise, "enter_name");
        if (const Json* place = find(4, {enterCode, textField(record, "empid")})) {
            if (const Json* dept = find(1, {enterCode, textField(*place, "deptid")}))
                person["department"] = textField(*dept, "deptname");
        }
        return person;
    }
    return std::nullopt;
}

}  // namespace devserver
