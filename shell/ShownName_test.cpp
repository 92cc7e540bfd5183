// The app names itself one way: the display name, the sign-in title's
// table entry and the notification banner all say the same, and no other
// name is left in the string table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Json.h"
#include "shell/HintViews.h"

namespace shell {
namespace {

TEST(ShownName, EveryPlaceTheAppNamesItselfUsesTheOneName) {
    const std::string name = foundation::DeviceInfo{}.appName;
    EXPECT_EQ(name, "Kerul");
    EXPECT_EQ(std::string(hintviews::kBannerAppName), name + "专家版");

    std::ifstream file(std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/strings/zh.json");
    const foundation::Json table = foundation::Json::parse(file, nullptr, false);
    ASSERT_TRUE(table.is_object());
    // The sign-in screen's title is the entry of this key.
    EXPECT_EQ(table.value("Dorva", ""), name);
    for (const auto& [key, value] : table.items()) {
        if (!value.is_string())
            continue;
        const std::string text = value.get<std::string>();
        for (const char* other : {"科瓦拉", "Kovara", "Dorva"})
            EXPECT_EQ(text.find(other), std::string::npos) << key << ": " << text;
    }
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

// A reader of the app's sources just good enough to find the keys it looks
// up: string literals (escapes kept as written), brackets matched across
// literals.
std::size_t afterLiteral(const std::string& text, std::size_t i, std::string* literal = nullptr) {
    const char quote = text[i++];
    std::string value;
    while (i < text.size() && text[i] != quote) {
        if (text[i] == '\\' && i + 1 < text.size())
            value += text[i++];
        value += text[i++];
    }
    if (literal)
        *literal = value;
    return i + 1;
}

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::size_t closingBracket(const std::string& text, std::size_t open) {
    const char opening = text[open];
    const char closing = opening == '(' ? ')' : opening == '{' ? '}' : ']';
    int depth = 0;
    for (std::size_t i = open; i < text.size();) {
        if (text[i] == '"' || text[i] == '\'') {
            i = afterLiteral(text, i);
            continue;
        }
        if (text[i] == opening)
            ++depth;
        else if (text[i] == closing && --depth == 0)
            return i;
        ++i;
    }
    return std::string::npos;
}

std::vector<std::string> literalsBetween(const std::string& text, std::size_t from, std::size_t to) {
    std::vector<std::string> literals;
    for (std::size_t i = from; i < to && i < text.size();) {
        if (text[i] == '"') {
            literals.emplace_back();
            i = afterLiteral(text, i, &literals.back());
        } else if (text[i] == '\'') {
            i = afterLiteral(text, i);
        } else {
            ++i;
        }
    }
    return literals;
}

std::size_t afterSpace(const std::string& text, std::size_t i) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

// The literals a name stands for in a file: the braced list a range-for
// walks (`for (const char* key : {"A", "B"})`), the list or table an array
// or constant is initialised with, or the literal a constant is set to.
std::vector<std::string> valuesOfName(const std::string& text, const std::string& name) {
    std::vector<std::string> values;
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const std::size_t after = at + name.size();
        if ((at > 0 && isNameCharacter(text[at - 1])) ||
            (after < text.size() && isNameCharacter(text[after])))
            continue;
        std::size_t i = afterSpace(text, after);
        if (i < text.size() && text[i] == '[') {
            i = closingBracket(text, i);
            if (i == std::string::npos)
                break;
            i = afterSpace(text, i + 1);
        }
        if (i + 1 >= text.size())
            break;
        const bool walked = text[i] == ':' && text[i + 1] != ':';
        const bool assigned = text[i] == '=' && text[i + 1] != '=';
        if (!walked && !assigned)
            continue;
        i = afterSpace(text, i + 1);
        if (i < text.size() && text[i] == '{') {
            for (std::string& literal : literalsBetween(text, i, closingBracket(text, i)))
                values.push_back(std::move(literal));
        } else if (assigned && i < text.size() && text[i] == '"') {
            values.emplace_back();
            afterLiteral(text, i, &values.back());
        }
    }
    return values;
}

// Every key a source file hands to localizedString() or L(): the literals
// of the call itself (a key, or the keys of a ?:), and the literals of the
// names it passes (a loop's variable, a table, a constant of the file).
std::vector<std::string> keysLookedUp(const std::string& text) {
    std::vector<std::string> keys;
    for (const std::string call : {"localizedString(", "L("}) {
        for (std::size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
            if (at > 0 && isNameCharacter(text[at - 1]))
                continue;
            const std::size_t open = at + call.size() - 1;
            const std::size_t close = closingBracket(text, open);
            if (close == std::string::npos)
                continue;
            for (std::string& literal : literalsBetween(text, open + 1, close))
                keys.push_back(std::move(literal));
            const std::string argument = text.substr(open + 1, close - open - 1);
            for (std::size_t i = 0; i < argument.size();) {
                if (argument[i] == '"' || argument[i] == '\'') {
                    i = afterLiteral(argument, i);
                } else if (isNameCharacter(argument[i]) &&
                           !std::isdigit(static_cast<unsigned char>(argument[i]))) {
                    std::size_t end = i;
                    while (end < argument.size() && isNameCharacter(argument[end]))
                        ++end;
                    for (std::string& value : valuesOfName(text, argument.substr(i, end - i)))
                        keys.push_back(std::move(value));
                    i = end;
                } else {
                    ++i;
                }
            }
        }
    }
    return keys;
}

// The reader finds the keys however a screen passes them.
TEST(ShownName, TheKeyReaderSeesKeysPassedThroughNames) {
    const std::string source = R"src(
        constexpr const char* kTabTitles[] = {"Tab one", "Tab two"};
        constexpr const char* kAlone = "Alone";
        void f(bool on) {
            for (const char* key : {"Walked one", "Walked two"})
                titles.push_back(localizedString(key));
            label->setText(L(kTabTitles[i]));
            other->setText(foundation::localizedString(on ? "Either" : "Or"));
            alert(localizedString(kAlone), L("Plain"));
            std::map<int, int> m = {{1, 2}};
            compare(on == other);
        }
    )src";
    auto keys = keysLookedUp(source);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"Alone", "Either", "Or", "Plain", "Tab one",
                                              "Tab two", "Walked one", "Walked two"}));
}

// An English key the app looks up must have its Chinese words in the
// table, or the user reads the key. Keys with a format ("%@"), file names
// ("countrycode", pictures) are not shown as they stand.
TEST(ShownName, EveryEnglishKeyTheAppLooksUpHasItsChineseWords) {
    std::ifstream file(std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/strings/zh.json");
    const foundation::Json table = foundation::Json::parse(file, nullptr, false);
    ASSERT_TRUE(table.is_object());
    const auto shown = [](const std::string& key) {
        const bool english = std::all_of(key.begin(), key.end(), [](unsigned char c) {
            return c >= 0x20 && c <= 0x7e;
        }) && std::any_of(key.begin(), key.end(), [](unsigned char c) { return std::isalpha(c); });
        return english && key.find('%') == std::string::npos && key.find('"') == std::string::npos &&
               key != "countrycode" && !key.ends_with(".png") && !key.ends_with(".jpg");
    };
    std::set<std::string> missing;
    for (const char* folder : {"account", "app", "chat", "experts", "home", "media", "questions",
                               "shell", "ui", "messaging", "net", "processes", "projects",
                               "business", "community", "notices"}) {
        const auto root = std::filesystem::path(APP_SOURCE_DIR) / folder;
        if (!std::filesystem::exists(root))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() != ".cpp" || name.ends_with("_test.cpp"))
                continue;
            std::ifstream source(entry.path());
            const std::string text((std::istreambuf_iterator<char>(source)), {});
            for (const std::string& key : keysLookedUp(text)) {
                if (shown(key) && !table.contains(key))
                    missing.insert(name + ": " + key);
            }
        }
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

}  // namespace
}  // namespace shell
