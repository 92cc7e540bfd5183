/*
 * Keeps a table of texts per language and looks keys up in the current language, then in its
 * shorter base names. Loading narrows from a folder to a file to a JSON text, and
 * loadTableFromJson() is where a table is checked and stored. Loaders and setLanguage() take the
 * mutex exclusively, while lookups share it.
 */
#include "platform/foundation/LocalizedStrings.h"

#include <mutex>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"

namespace foundation {

LocalizedStrings& LocalizedStrings::shared() {
    static LocalizedStrings* instance = new LocalizedStrings();  // lives as long as the process
    return *instance;
}

Status LocalizedStrings::loadTableFromJson(const std::string& language, std::string_view json) {
    if (language.empty()) {
        return Status::error("localized strings: the language is empty");
    }
    if (json.size() > kMaxTableBytes) {
        return Status::error("localized strings for " + language + ": table is too large");
    }
    // With exceptions off, malformed input comes back as a discarded value instead of a throw.
    const Json parsed = Json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return Status::error("localized strings for " + language +
                             ": not a JSON object of key to text");
    }
    // The table is built apart and without the lock, so a bad value returns before anything stored
    // has changed and readers don't wait for the parsing.
    Table table;
    for (const auto& [key, text] : parsed.items()) {
        if (!text.is_string()) {
            return Status::error("localized strings for " + language + ": the value of \"" + key +
                                 "\" is not a string");
        }
        table.emplace(key, text.get<std::string>());
    }
    std::unique_lock lock(mutex_);
    // Replaces the whole table: keys found only in the old one are gone, not merged.
    tables_[language] = std::move(table);
    return Status::ok();
}

Status LocalizedStrings::loadTable(const std::string& language, const std::filesystem::path& file) {
    auto bytes = files::readFile(file, kMaxTableBytes);
    if (!bytes) {
        return bytes.status();
    }
    if (Status status = loadTableFromJson(language, *bytes); !status) {
        return Status::error(file.string() + ": " + status.message());
    }
    return Status::ok();
}

Status LocalizedStrings::loadDirectory(const std::filesystem::path& dir) {
    auto entries = files::contentsOfDirectory(dir);
    if (!entries) {
        return entries.status();
    }
    for (const auto& entry : *entries) {
        if (entry.extension() != ".json" || files::isDirectory(entry)) {
            continue;
        }
        // The file name without its extension is the language, so "zh-Hant.json" loads "zh-Hant".
        // Tables loaded before a bad file stay loaded.
        if (Status status = loadTable(entry.stem().string(), entry); !status) {
            return status;
        }
    }
    return Status::ok();
}

void LocalizedStrings::setLanguage(std::string language) {
    std::unique_lock lock(mutex_);
    language_ = std::move(language);
}

std::string LocalizedStrings::language() const {
    std::shared_lock lock(mutex_);
    return language_;
}

std::string LocalizedStrings::localizedString(std::string_view key) const {
    auto text = find(key);
    // An empty text in a table counts as found and is returned as it is; only a missing one gives
    // the key.
    return text ? std::move(*text) : std::string(key);
}

std::optional<std::string> LocalizedStrings::find(std::string_view key) const {
    std::shared_lock lock(mutex_);
    // A view into language_, valid only while the lock is held.
    std::string_view language = language_;
    while (true) {
        if (const auto table = tables_.find(language); table != tables_.end()) {
            if (const auto text = table->second.find(key); text != table->second.end()) {
                return text->second;
            }
        }
        const std::size_t dash = language.rfind('-');
        if (dash == std::string_view::npos) {
            return std::nullopt;
        }
        // Cuts the last part off: "zh-Hant-TW" is tried first, then "zh-Hant", then "zh", and with
        // no dash left the search ends.
        language = language.substr(0, dash);
    }
}

std::string localizedString(std::string_view key) {
    return LocalizedStrings::shared().localizedString(key);
}

}  // namespace foundation
