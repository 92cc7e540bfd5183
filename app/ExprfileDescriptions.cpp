#include "app/ExprfileDescriptions.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"

std::optional<std::string> exprfileDescription(const std::filesystem::path& file,
                                               const std::string& name) {
    if (name.empty())
        return std::nullopt;
    auto data = foundation::files::readFile(file, kExprfileMaxBytes);
    if (!data.isOk())
        return std::nullopt;
    return exprfileDescriptionIn(data.value(), name);
}

std::optional<std::string> exprfileDescriptionIn(std::string_view text, const std::string& name) {
    if (name.empty() || text.size() > kExprfileMaxBytes)
        return std::nullopt;
    std::string_view rest(text);
    while (!rest.empty()) {
        const auto end = rest.find_first_of("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty())
            continue;
        const auto object = foundation::Json::parse(line, nullptr, false);
        if (!object.is_object())
            continue;
        const auto list = object.find("list");
        if (list == object.end() || !list->is_array())
            continue;
        for (const auto& entry : *list) {
            if (!entry.is_object())
                continue;
            const auto n = entry.find("name");
            const auto d = entry.find("desc");
            if (n != entry.end() && n->is_string() && n->get<std::string>() == name &&
                d != entry.end() && d->is_string())
                return d->get<std::string>();
        }
    }
    return std::nullopt;
}
