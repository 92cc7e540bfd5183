#pragma once
// Small settings kept under string keys in a property-list file: texts,
// integers, reals, booleans, arrays and dictionaries of them.
//
// Changes live in memory until synchronize() writes the whole store at once
// (atomically, so a crash leaves either the old or the new file); pending
// changes are also written when the store is destroyed and, for standard(),
// when the process exits normally. A file that cannot be read as a dictionary
// (or holds what a property list cannot be written with) is renamed to
// "<file>.corrupt-<UTC time>" and kept for inspection; the store then starts
// empty. All operations are safe from any thread.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace foundation {

class UserDefaults {
  public:
    explicit UserDefaults(std::filesystem::path file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // "<bundle identifier>.plist" in the preferences folder; opened on first use.
    static UserDefaults& standard();
    // Writes pending changes and closes the standard store, so that the next
    // standard() opens it again under the current root folder. For tests only:
    // references obtained before are dangling afterwards.
    static void resetStandard();

    const std::filesystem::path& file() const { return file_; }

    bool contains(std::string_view key) const;
    // The stored value, or nothing when the key is absent.
    std::optional<Json> object(std::string_view key) const;

    // The getters below answer a neutral value when the key is absent or holds
    // another kind of value.
    std::string string(std::string_view key) const;  // "" unless a string
    // Numbers (reals truncated), booleans as 0/1, and texts with a leading
    // decimal number; 0 otherwise.
    std::int64_t integer(std::string_view key) const;
    double doubleValue(std::string_view key) const;  // as integer(), with decimals
    // true, non-zero numbers, and texts starting with Y, y, T, t or a non-zero
    // digit ("YES", "true", "1"); false otherwise.
    bool boolean(std::string_view key) const;
    Json array(std::string_view key) const;       // [] unless an array
    Json dictionary(std::string_view key) const;  // {} unless an object

    // Stores `value` under `key`; a null value removes the key. A value that a
    // property list cannot hold (see PropertyList::validate) is refused and the
    // store stays as it was.
    Status set(std::string_view key, Json value);
    void remove(std::string_view key);

    // A copy of every key and value.
    Json dictionaryRepresentation() const;

    // Writes the store to its file when something changed since the last write.
    Status synchronize();

    // Where the unreadable file found at open time was moved, if one was.
    std::optional<std::filesystem::path> setAsideFile() const;

  private:
    void load();

    const std::filesystem::path file_;
    // Serialises writers of the file, so an older snapshot never lands after a newer one.
    std::mutex writeMutex_;
    mutable std::mutex mutex_;
    Json values_ = Json::object();                   // guarded by mutex_
    std::uint64_t generation_ = 0;                   // guarded by mutex_; bumped per change
    std::uint64_t writtenGeneration_ = 0;            // guarded by mutex_
    std::optional<std::filesystem::path> setAside_;  // guarded by mutex_
};

}  // namespace foundation
