#include "platform/foundation/JsonText.h"

#include <charconv>
#include <cmath>

namespace foundation {

namespace {

const Json& nullJson() {
    static const Json value;
    return value;
}

// A whole double that fits an int64; beyond that range the conversion would
// be undefined.
std::optional<std::int64_t> wholeNumber(double v) {
    if (std::isfinite(v) && std::fabs(v) < 0x1p63 && v == std::trunc(v))
        return static_cast<std::int64_t>(v);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> jsonText(const Json& value) {
    if (value.is_string())
        return value.get_ref<const std::string&>();
    if (value.is_number_float()) {
        if (auto whole = wholeNumber(value.get<double>()))
            return std::to_string(*whole);
    }
    if (value.is_number())
        return value.dump();
    return std::nullopt;
}

std::optional<std::string> jsonMemberText(const Json& object, std::string_view name) {
    return jsonText(jsonMember(object, name));
}

std::string jsonMemberTextOr(const Json& object, std::string_view name, std::string_view fallback) {
    auto text = jsonMemberText(object, name);
    return text ? std::move(*text) : std::string(fallback);
}

std::optional<std::string> jsonString(const Json& value) {
    if (value.is_string())
        return value.get_ref<const std::string&>();
    return std::nullopt;
}

std::optional<std::string> jsonMemberString(const Json& object, std::string_view name) {
    return jsonString(jsonMember(object, name));
}

std::string jsonMemberStringOr(const Json& object, std::string_view name, std::string_view fallback) {
    auto text = jsonMemberString(object, name);
    return text ? std::move(*text) : std::string(fallback);
}

bool jsonHasMember(const Json& object, std::string_view name) {
    return !jsonMember(object, name).is_null();
}

const Json& jsonMember(const Json& object, std::string_view name) {
    if (!object.is_object())
        return nullJson();
    auto it = object.find(name);
    return it == object.end() ? nullJson() : *it;
}

const Json& jsonMemberArray(const Json& object, std::string_view name) {
    static const Json empty = Json::array();
    const Json& member = jsonMember(object, name);
    return member.is_array() ? member : empty;
}

const Json& jsonMemberObject(const Json& object, std::string_view name) {
    static const Json empty = Json::object();
    const Json& member = jsonMember(object, name);
    return member.is_object() ? member : empty;
}

const Json& jsonElement(const Json& array, std::size_t index) {
    if (!array.is_array() || index >= array.size())
        return nullJson();
    return array[index];
}

std::optional<double> jsonNumber(const Json& value) {
    if (value.is_number()) {
        const double v = value.get<double>();
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }
    if (!value.is_string())
        return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    double v = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, v);
    if (error != std::errc() || stop != end || text.empty() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> jsonMemberNumber(const Json& object, std::string_view name) {
    return jsonNumber(jsonMember(object, name));
}

std::optional<std::int64_t> jsonInteger(const Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX)
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        std::int64_t v = 0;
        const char* end = text.data() + text.size();
        auto [stop, error] = std::from_chars(text.data(), end, v);
        if (error == std::errc() && stop == end && !text.empty())
            return v;
    }
    const auto number = jsonNumber(value);
    return number ? wholeNumber(*number) : std::nullopt;
}

std::optional<std::int64_t> jsonMemberInteger(const Json& object, std::string_view name) {
    return jsonInteger(jsonMember(object, name));
}

}  // namespace foundation
