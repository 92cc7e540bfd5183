#pragma once
// A directory row as it travels to and from the store: texts keyed by column
// name. Records are small (a dozen members at most), so the members sit in
// one vector and are found by a short scan, which is much cheaper than a
// tree of nodes when a directory of a hundred thousand people passes through.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Json.h"

namespace contacts {

class Record {
  public:
    using Field = std::pair<std::string, std::string>;

    Record() = default;
    Record(std::initializer_list<std::pair<std::string_view, std::string_view>> fields);

    // The value, or null when the member is absent.
    const std::string* find(std::string_view key) const;
    bool has(std::string_view key) const { return find(key) != nullptr; }
    std::optional<std::string> get(std::string_view key) const;
    // The value, or `fallback` when absent.
    std::string_view valueOr(std::string_view key, std::string_view fallback = {}) const;

    // A later value for the same key replaces the earlier one.
    void set(std::string_view key, std::string value);
    void erase(std::string_view key);
    void reserve(std::size_t count) { fields_.reserve(count); }

    bool empty() const { return fields_.empty(); }
    std::size_t size() const { return fields_.size(); }
    std::vector<Field>::const_iterator begin() const { return fields_.begin(); }
    std::vector<Field>::const_iterator end() const { return fields_.end(); }

    // Texts are taken as they are and whole numbers as decimal text; other
    // values (true, false, null, reals, objects, arrays) count as absent,
    // since no directory column holds them. Nothing for a non-object.
    static std::optional<Record> fromJson(const foundation::Json& object);
    foundation::Json toJson() const;

    bool operator==(const Record& other) const;

  private:
    std::vector<Field> fields_;
};

using Records = std::vector<Record>;

}  // namespace contacts
