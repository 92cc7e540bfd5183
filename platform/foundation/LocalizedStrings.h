#pragma once
// The texts of the screens by language. A table is a JSON object of key to
// text, one per language ("zh.json", "en.json"...). A key without a text in
// the current language falls back to its base language ("zh" for "zh-Hans")
// and then to the key itself, so a missing translation shows the key rather
// than nothing.

#include <filesystem>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"

namespace foundation {

class LocalizedStrings {
  public:
    static constexpr std::size_t kMaxTableBytes = 16 * 1024 * 1024;

    LocalizedStrings() = default;
    LocalizedStrings(const LocalizedStrings&) = delete;
    LocalizedStrings& operator=(const LocalizedStrings&) = delete;

    // The table the app's screens use.
    static LocalizedStrings& shared();

    // Replaces the table of `language`. Every value must be a string; on any
    // error the table already loaded stays as it was.
    Status loadTableFromJson(const std::string& language, std::string_view json);
    Status loadTable(const std::string& language, const std::filesystem::path& file);
    // Loads every "<language>.json" of `dir`; stops at the first bad file.
    Status loadDirectory(const std::filesystem::path& dir);

    void setLanguage(std::string language);
    std::string language() const;

    std::string localizedString(std::string_view key) const;
    // The text of `key` in the current language or its base; none when the
    // tables have none (the key itself is then not a translation).
    std::optional<std::string> find(std::string_view key) const;

  private:
    using Table = std::map<std::string, std::string, std::less<>>;

    mutable std::shared_mutex mutex_;
    std::map<std::string, Table, std::less<>> tables_;  // guarded by mutex_
    std::string language_ = "zh";                       // guarded by mutex_
};

// LocalizedStrings::shared().localizedString(key).
std::string localizedString(std::string_view key);

}  // namespace foundation
