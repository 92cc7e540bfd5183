/*
 * Rebuilds a JSON reply in a bent form by walking it recursively. mangled() starts a fresh Mangler
 * at depth 0, and apply() either returns a replacement for the value at hand or falls through to
 * copy its container and bend the children. The random generator and the budget for huge texts are
 * shared by the whole walk, so a change in the order of visits or draws changes what a seed
 * produces. Nothing is kept between calls.
 */
#include "tools/devserver/ReplyMangler.h"

#include <array>
#include <charconv>
#include <random>
#include <utility>

namespace devserver {

using foundation::Json;

namespace {

constexpr std::size_t kHugeText = 64 * 1024;
constexpr std::size_t kHugeBudget = 4 * 1024 * 1024;
constexpr int kDeepNesting = 100;
// Replies are small objects; this only keeps a hand-made one from recursing
// without end.
constexpr int kMaxDepth = 64;

// Draws come straight from std::mt19937, whose sequence the standard fixes, and are reduced with &
// and %. The standard distributions may differ between libraries and would make a seed mean
// different replies.
struct Mangler {
    Mangling how;
    std::mt19937 random;
    // Room for 4 MiB / 64 KiB = 64 huge texts; from the 65th on, texts stay as they are.
    std::size_t hugeBudget = kHugeBudget;

    bool coin() { return (random() & 1u) != 0; }

    Json swapped(const Json& value) {
        if (value.is_string()) {
            const std::string& text = value.get_ref<const std::string&>();
            long long number = 0;
            const char* end = text.data() + text.size();
            auto [stop, error] = std::from_chars(text.data(), end, number);
            // The whole text must parse: "12" becomes 12, but "12a" becomes its length 3. An empty
            // text, or digits too large for long long, also falls back to the length in bytes.
            if (error == std::errc() && stop == end && !text.empty())
                return number;
            return text.size();
        }
        if (value.is_number())
            return value.dump();
        return value;
    }

    std::string hugeText() {
        std::string text;
        const std::string piece = "超长文本 long text ";
        // Appends whole pieces so that no multi-byte character is cut, which lets the text end
        // slightly over kHugeText.
        while (text.size() < kHugeText)
            text += piece;
        return text;
    }

    Json deep(Json value) {
        for (int i = 0; i < kDeepNesting; ++i)
            value = Json::array({std::move(value)});
        return value;
    }

    // A value of another JSON type than `value`.
    Json otherType(const Json& value) {
        static const std::array<Json, 6> kinds = {Json(), Json(true), Json(7), Json("7"),
                                                  Json::array({"7"}), Json{{"7", "7"}}};
        // The kinds all differ in type, so at most one of them can be rejected and a redraw soon
        // succeeds.
        for (;;) {
            const Json& pick = kinds[random() % kinds.size()];
            if (pick.type() != value.type())
                return pick;
        }
    }

    Json apply(const Json& value, int depth) {
        if (depth > kMaxDepth)
            return value;
        Mangling step = how;
        if (how == Mangling::kMixed) {
            // Draws 0 to 4 are cast to Mangling and rely on kDrop to kDeep being its first five
            // enumerators in that order; 5 stands for another type. kMixed is never drawn, and
            // each child draws anew because apply() reads `how` again.
            const unsigned pick = random() % 6;
            if (pick == 5)
                return otherType(value);
            step = static_cast<Mangling>(pick);
        }
        switch (step) {
            case Mangling::kDrop:
                if (value.is_object()) {
                    Json kept = Json::object();
                    for (const auto& [key, member] : value.items()) {
                        // Only object members are dropped. Arrays keep their length and go to the
                        // copy below, where objects inside them lose members in turn.
                        if (coin())
                            kept[key] = apply(member, depth + 1);
                    }
                    return kept;
                }
                break;
            case Mangling::kSwap:
                if (value.is_string() || value.is_number())
                    return swapped(value);
                break;
            case Mangling::kArrays:
                if (value.is_object()) {
                    Json list = Json::array();
                    for (const auto& member : value)
                        list.push_back(apply(member, depth + 1));
                    return list;
                }
                if (value.is_array()) {
                    Json object = Json::object();
                    for (std::size_t i = 0; i < value.size(); ++i)
                        object[std::to_string(i)] = apply(value[i], depth + 1);
                    return object;
                }
                break;
            case Mangling::kHuge:
                if (value.is_string() && hugeBudget >= kHugeText) {
                    hugeBudget -= kHugeText;
                    return hugeText();
                }
                break;
            case Mangling::kDeep:
                // The top level is left alone so that the reply itself keeps its type. The wrapped
                // member is returned without descending, so nesting is added once per branch.
                if (depth > 0)
                    return deep(value);
                break;
            case Mangling::kMixed:
                break;
        }
        // Reached when the chosen step does not apply to this value: containers are copied with
        // their children bent, and other values return unchanged.
        if (value.is_object()) {
            Json copy = Json::object();
            for (const auto& [key, member] : value.items())
                copy[key] = apply(member, depth + 1);
            return copy;
        }
        if (value.is_array()) {
            Json copy = Json::array();
            for (const auto& member : value)
                copy.push_back(apply(member, depth + 1));
            return copy;
        }
        return value;
    }
};

}  // namespace

std::optional<Mangling> manglingNamed(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, Mangling>, 6> kNames = {{
        {"drop", Mangling::kDrop},
        {"swap", Mangling::kSwap},
        {"arrays", Mangling::kArrays},
        {"huge", Mangling::kHuge},
        {"deep", Mangling::kDeep},
        {"mixed", Mangling::kMixed},
    }};
    for (const auto& [text, how] : kNames) {
        if (text == name)
            return how;
    }
    return std::nullopt;
}

Json mangled(const Json& reply, Mangling how, std::uint32_t seed) {
    Mangler mangler{how, std::mt19937(seed)};
    return mangler.apply(reply, 0);
}

}  // namespace devserver
