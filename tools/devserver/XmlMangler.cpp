#include "tools/devserver/XmlMangler.h"

#include <optional>
#include <random>
#include <vector>

#include "tools/devserver/WireText.h"

namespace devserver {

namespace {

constexpr std::size_t kHugeText = 64 * 1024;
constexpr std::size_t kHugeBudget = 4 * 1024 * 1024;
constexpr int kDeepNesting = 100;
constexpr int kMaxDepth = 32;

struct Node {
    std::string name;
    std::string attributes;  // as written, with its leading space
    std::string text;        // unescaped
    std::vector<Node> children;
};

std::string unescaped(std::string_view text) {
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, c] : kEntities) {
                if (text.substr(i).starts_with(entity)) {
                    out.push_back(c);
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out.push_back(text[i++]);
    }
    return out;
}

// Reads the element at `at` (just past the whitespace before it).
std::optional<Node> readElement(std::string_view xml, std::size_t& at, int depth) {
    if (depth > kMaxDepth || at >= xml.size() || xml[at] != '<')
        return std::nullopt;
    const auto close = xml.find('>', at);
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string_view tag = xml.substr(at + 1, close - at - 1);
    const bool empty = tag.ends_with('/');
    if (empty)
        tag.remove_suffix(1);
    Node node;
    const auto space = tag.find(' ');
    node.name = std::string(tag.substr(0, space));
    if (space != std::string_view::npos)
        node.attributes = std::string(tag.substr(space));
    if (node.name.empty() || node.name.front() == '/')
        return std::nullopt;
    at = close + 1;
    if (empty)
        return node;
    const std::string end = "</" + node.name + ">";
    for (;;) {
        const auto next = xml.find('<', at);
        if (next == std::string_view::npos)
            return std::nullopt;
        node.text += unescaped(xml.substr(at, next - at));
        at = next;
        if (xml.substr(at).starts_with(end)) {
            at += end.size();
            return node;
        }
        auto child = readElement(xml, at, depth + 1);
        if (!child)
            return std::nullopt;
        node.children.push_back(std::move(*child));
    }
}

void write(const Node& node, std::string& out) {
    out += "<" + node.name + node.attributes + ">";
    out += xmlEscape(node.text);
    for (const Node& child : node.children)
        write(child, out);
    out += "</" + node.name + ">";
}

struct Bender {
    Mangling how;
    std::mt19937 random;
    std::size_t hugeBudget = kHugeBudget;

    bool coin() { return (random() & 1u) != 0; }

    std::string hugeText() {
        std::string text;
        const std::string piece = "超长文本 long text ";
        while (text.size() < kHugeText)
            text += piece;
        return text;
    }

    // The element's content moved 100 elements down.
    Node deep(Node node) {
        Node inner{"value", {}, std::move(node.text), std::move(node.children)};
        for (int i = 1; i < kDeepNesting; ++i)
            inner = Node{"value", {}, {}, {std::move(inner)}};
        node.text.clear();
        node.children = {std::move(inner)};
        return node;
    }

    // Text where elements were, an element where text was.
    Node swapped(Node node) {
        if (node.children.empty()) {
            node.children.push_back(Node{"value", {}, std::move(node.text), {}});
            node.text.clear();
            return node;
        }
        std::string texts;
        for (const Node& child : node.children)
            texts += child.text;
        node.children.clear();
        node.text = texts.empty() ? "7" : texts;
        return node;
    }

    // The children of the root and below, bent, the inner ones first; the
    // root keeps its name.
    void bendChildren(Node& node, int depth) {
        std::vector<Node> bent;
        for (Node& child : node.children) {
            Mangling step = how;
            if (how == Mangling::kMixed)
                step = static_cast<Mangling>(random() % 5);
            if (step == Mangling::kDrop && coin())
                continue;
            if (depth < kMaxDepth)
                bendChildren(child, depth + 1);
            switch (step) {
                case Mangling::kSwap:
                    child = swapped(std::move(child));
                    break;
                case Mangling::kArrays: {
                    // Repeated, the copies with other texts: which one counts?
                    Node empty = child;
                    empty.text.clear();
                    Node other = child;
                    other.text = "7";
                    bent.push_back(std::move(child));
                    bent.push_back(std::move(empty));
                    bent.push_back(std::move(other));
                    continue;
                }
                case Mangling::kHuge:
                    if (child.children.empty() && hugeBudget >= kHugeText) {
                        hugeBudget -= kHugeText;
                        child.text = hugeText();
                    }
                    break;
                case Mangling::kDeep:
                    child = deep(std::move(child));
                    break;
                case Mangling::kDrop:
                case Mangling::kMixed:
                    break;
            }
            bent.push_back(std::move(child));
        }
        node.children = std::move(bent);
    }
};

}  // namespace

std::string mangledXml(std::string_view xml, Mangling how, std::uint32_t seed) {
    std::size_t at = 0;
    std::string prolog;
    if (xml.starts_with("<?")) {
        const auto end = xml.find("?>");
        if (end == std::string_view::npos)
            return std::string(xml);
        prolog = std::string(xml.substr(0, end + 2));
        at = end + 2;
    }
    while (at < xml.size() && (xml[at] == ' ' || xml[at] == '\n' || xml[at] == '\r' || xml[at] == '\t'))
        ++at;
    auto root = readElement(xml, at, 0);
    if (!root)
        return std::string(xml);
    Bender bender{how, std::mt19937(seed)};
    bender.bendChildren(*root, 0);
    std::string out = prolog;
    write(*root, out);
    return out;
}

}  // namespace devserver
