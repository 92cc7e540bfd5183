#include "store/contacts/Record.h"

#include <algorithm>

namespace contacts {

Record::Record(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
    fields_.reserve(fields.size());
    for (const auto& [key, value] : fields)
        set(key, std::string(value));
}

const std::string* Record::find(std::string_view key) const {
    for (const auto& field : fields_) {
        if (field.first == key)
            return &field.second;
    }
    return nullptr;
}

std::optional<std::string> Record::get(std::string_view key) const {
    if (const std::string* value = find(key))
        return *value;
    return std::nullopt;
}

std::string_view Record::valueOr(std::string_view key, std::string_view fallback) const {
    if (const std::string* value = find(key))
        return *value;
    return fallback;
}

void Record::set(std::string_view key, std::string value) {
    for (auto& field : fields_) {
        if (field.first == key) {
            field.second = std::move(value);
            return;
        }
    }
    fields_.emplace_back(std::string(key), std::move(value));
}

void Record::erase(std::string_view key) {
    std::erase_if(fields_, [&](const Field& field) { return field.first == key; });
}

std::optional<Record> Record::fromJson(const foundation::Json& object) {
    if (!object.is_object())
        return std::nullopt;
    Record record;
    record.reserve(object.size());
    for (const auto& [key, value] : object.items()) {
        if (value.is_string())
            record.set(key, value.get<std::string>());
        else if (value.is_number_integer())
            record.set(key, value.dump());
    }
    return record;
}

foundation::Json Record::toJson() const {
    foundation::Json object = foundation::Json::object();
    for (const auto& [key, value] : fields_)
        object[key] = value;
    return object;
}

bool Record::operator==(const Record& other) const {
    if (fields_.size() != other.fields_.size())
        return false;
    return std::all_of(fields_.begin(), fields_.end(), [&](const Field& field) {
        const std::string* mine = other.find(field.first);
        return mine != nullptr && *mine == field.second;
    });
}

}  // namespace contacts
