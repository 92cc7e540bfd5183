#pragma once
// An ordered list of HTTP header fields. Order and repeats are kept as sent or
// received; lookups ignore the case of the name, as HTTP does.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

class Headers {
  public:
    using Field = std::pair<std::string, std::string>;

    Headers() = default;
    Headers(std::initializer_list<Field> fields) : fields_(fields) {}

    // Appends a field, keeping any earlier one of the same name.
    void add(std::string name, std::string value);
    // Replaces every field of that name by one field at the first one's place.
    void set(std::string name, std::string value);
    void remove(std::string_view name);
    // Continues the value of the last field (a folded header line).
    void appendToLastValue(std::string_view more);

    // The value of the first field of that name.
    std::optional<std::string_view> get(std::string_view name) const;
    std::string valueOr(std::string_view name, std::string_view fallback = {}) const;
    bool contains(std::string_view name) const { return get(name).has_value(); }

    const std::vector<Field>& fields() const { return fields_; }
    std::vector<Field>::const_iterator begin() const { return fields_.begin(); }
    std::vector<Field>::const_iterator end() const { return fields_.end(); }
    std::size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }
    void clear() { fields_.clear(); }

  private:
    std::vector<Field> fields_;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace http
