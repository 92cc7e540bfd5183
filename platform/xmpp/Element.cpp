/*
 * Keeps an XML element as a tree of names, attributes, text and children, and turns it into text
 * and back. Parsing checks the size, lets libxml2 build its document, refuses document types and
 * then copies the nodes into Elements through TreeReader, which enforces the limits on depth and
 * count. An empty namespace on an element stands for its parent's; reading, child lookup and
 * writing share that convention. Writing runs down the tree and passes each value through
 * escapeInto, which also cleans it.
 */
#include "platform/xmpp/Element.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace xmpp {

namespace {
// libxml2 builds its global tables on the first parse without a lock; two
// first parses on two threads at once lose one of them. Every file that
// parses sets it up while the program starts, before any thread runs.
[[maybe_unused]] const bool kLibxmlReady = (xmlInitParser(), true);

// The prefix `xml` is bound to this namespace by the XML standard, so names such as xml:lang need
// no declaration.
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// The characters XML 1.0 permits: tab, line feed and carriage return are the only ones below 0x20,
// and surrogates, U+FFFE and U+FFFF are left out.
bool allowedCodePoint(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Decodes one UTF-8 sequence at `i`; returns its length, or 0 when broken.
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& out) {
    // `i` must lie inside `s`. The lead byte tells the length, and its remaining low bits begin
    // the code point.
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t c;
    if (b0 < 0x80) {
        out = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        c = b0 & 0x07;
    } else {
        // A continuation byte without a lead, or a byte from 0xF8 up, cannot start a sequence.
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        // Each further byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 = 0xE9.
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms and surrogates are as broken as a bad byte.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // `kMin` is indexed by length and holds the smallest value that needs that many bytes. C0 80
    // decodes to 0, below 0x80, and is refused.
    if (c < kMin[len] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return 0;
    out = c;
    return len;
}

void escapeInto(std::string& out, std::string_view raw, bool attribute) {
    // Declared out here because `text` may point into it until the end of the function. Text that
    // is already clean is not copied.
    std::string cleaned;
    std::string_view text = raw;
    if (!isCleanXmlText(raw)) {
        cleaned = sanitizeXmlText(raw);
        text = cleaned;
    }
    std::size_t start = 0;
    // Going byte by byte is enough, as the characters looked for are ASCII and do not occur inside
    // a longer UTF-8 sequence. Unchanged stretches are copied whole: for "a&b" the "a" goes out at
    // i = 1 together with the entity, `start` becomes 2, and "b" follows after the loop.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* rep = nullptr;
        switch (c) {
            case '&':
                rep = "&amp;";
                break;
            case '<':
                rep = "&lt;";
                break;
            // Escaped in text too, since "]]>" may not stand there as it is.
            case '>':
                rep = "&gt;";
                break;
            case '"':
                rep = attribute ? "&quot;" : nullptr;
                break;
            // A parser turns a bare carriage return into a line feed, in text as well as in
            // attributes.
            case '\r':
                rep = "&#13;";
                break;
            // Attribute values would otherwise come back with these turned into spaces.
            case '\n':
                rep = attribute ? "&#10;" : nullptr;
                break;
            case '\t':
                rep = attribute ? "&#9;" : nullptr;
                break;
            default:
                break;
        }
        if (rep) {
            out.append(text.substr(start, i - start));
            out.append(rep);
            start = i + 1;
        }
    }
    out.append(text.substr(start));
}

// A child without a namespace of its own is matched by the one stored on its direct parent.
bool sameNs(std::string_view childNs, std::string_view parentNs, std::string_view wanted) {
    return childNs == wanted || (childNs.empty() && parentNs == wanted);
}

// ---- parsing with libxml2 -------------------------------------------------

void initLibxml() {
    // Covers a parse that runs while the program is still starting, before this file's own
    // constant is set up. Calling xmlInitParser again does no harm.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct CtxtFree {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

// libxml2 gives null for absent strings, which becomes an empty view. The view borrows libxml2's
// memory and must be copied before that is freed.
std::string_view sv(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// Serves one document: the element count runs on through the whole recursion and is not reset. The
// limits are held by reference and must outlive the reader.
class TreeReader {
  public:
    explicit TreeReader(const ParseLimits& limits) : limits_(limits) {}

    foundation::Status read(const xmlNode* node, std::string_view parentNs, int depth,
                            Element& out) {
        // The root is at depth 1, so a limit of 1 admits the root alone. Checking on entry also
        // bounds how deep this recursion goes.
        if (depth > limits_.maxDepth)
            return foundation::Status::error("XML nested too deeply");
        // Counts first and compares then: with a limit of 3 the fourth element fails before it is
        // built.
        if (++elements_ > limits_.maxElements)
            return foundation::Status::error("XML has too many elements");

        const std::string_view ns = node->ns ? sv(node->ns->href) : std::string_view();
        // A namespace equal to the parent's is stored as empty: in <a xmlns='x'><b/></a>, a keeps
        // "x" and b keeps nothing.
        out =
            Element(std::string(sv(node->name)), ns == parentNs ? std::string() : std::string(ns));

        for (const xmlAttr* a = node->properties; a; a = a->next) {
            std::string name(sv(a->name));
            if (a->ns && a->ns->prefix) {
                const std::string prefix(sv(a->ns->prefix));
                // libxml2 lists declarations apart from the attributes, so the one a prefixed
                // attribute needs is added here as an attribute; without it the written text would
                // use an unbound prefix. Two attributes with the same prefix add it once.
                if (sv(a->ns->href) != kXmlNamespace && !out.hasAttr("xmlns:" + prefix))
                    out.setAttr("xmlns:" + prefix, std::string(sv(a->ns->href)));
                name = prefix + ":" + name;
            }
            // Returns a string of its own, or null for an empty value. It is copied into the
            // element before it is freed.
            xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
            out.setAttr(std::move(name), std::string(sv(value)));
            xmlFree(value);
        }

        std::string text;
        for (const xmlNode* c = node->children; c; c = c->next) {
            switch (c->type) {
                case XML_ELEMENT_NODE: {
                    Element child;
                    // Passes on the namespace in force and not the stored one, which may be empty;
                    // otherwise each grandchild would seem to change namespace.
                    auto st = read(c, ns, depth + 1, child);
                    if (!st)
                        return st;
                    out.addChild(std::move(child));
                    break;
                }
                case XML_TEXT_NODE:
                case XML_CDATA_SECTION_NODE:
                    // Text around children is joined: "a<b/>c" gives the text "ac" and the child
                    // b, and where the child stood is lost.
                    text.append(sv(c->content));
                    break;
                case XML_ENTITY_REF_NODE:
                    return foundation::Status::error("XML refers to an undeclared entity");
                default:
                    break;  // comments and processing instructions carry nothing for us
            }
        }
        out.setText(std::move(text));
        return foundation::Status::ok();
    }

  private:
    const ParseLimits& limits_;
    std::size_t elements_ = 0;
};

}  // namespace

// ---- Element ----------------------------------------------------------------

bool Element::hasAttr(std::string_view name) const {
    return std::any_of(attributes_.begin(), attributes_.end(),
                       [&](const Attribute& a) { return a.name == name; });
}

// A missing attribute and an empty one look the same here; hasAttr tells them apart. The view
// points into the element.
std::string_view Element::attr(std::string_view name) const {
    for (const auto& a : attributes_) {
        if (a.name == name)
            return a.value;
    }
    return {};
}

Element& Element::setAttr(std::string name, std::string value) & {
    // The namespace lives in `ns_`, outside the attribute list, so hasAttr and removeAttr do not
    // find "xmlns" and write cannot put it out twice.
    if (name == "xmlns") {
        ns_ = std::move(value);
        return *this;
    }
    // Replacing in place keeps names unique, which XML demands within one tag, and keeps their
    // order.
    for (auto& a : attributes_) {
        if (a.name == name) {
            a.value = std::move(value);
            return *this;
        }
    }
    attributes_.push_back({std::move(name), std::move(value)});
    return *this;
}

bool Element::removeAttr(std::string_view name) {
    auto it = std::find_if(attributes_.begin(), attributes_.end(),
                           [&](const Attribute& a) { return a.name == name; });
    if (it == attributes_.end())
        return false;
    attributes_.erase(it);
    return true;
}

// Gives the first match in document order among direct children. An empty `ns` accepts any
// namespace. The pointer leads into this element's own storage.
const Element* Element::child(std::string_view name, std::string_view ns) const {
    for (const auto& c : children_) {
        if (c.name_ == name && (ns.empty() || sameNs(c.ns_, ns_, ns)))
            return &c;
    }
    return nullptr;
}

Element* Element::child(std::string_view name, std::string_view ns) {
    // Casting const away is allowed because this overload runs only on an element that is not
    // const.
    return const_cast<Element*>(std::as_const(*this).child(name, ns));
}

std::vector<const Element*> Element::childrenNamed(std::string_view name,
                                                   std::string_view ns) const {
    std::vector<const Element*> found;
    for (const auto& c : children_) {
        if (c.name_ == name && (ns.empty() || sameNs(c.ns_, ns_, ns)))
            found.push_back(&c);
    }
    return found;
}

// No such child and a child without text both give an empty view.
std::string_view Element::childText(std::string_view name, std::string_view ns) const {
    const Element* c = child(name, ns);
    return c ? std::string_view(c->text_) : std::string_view();
}

std::string Element::toString() const {
    std::string out;
    out.reserve(128);
    // With no parent namespace given, the outermost element declares its own if it has one.
    write(out, {});
    return out;
}

void Element::write(std::string& out, std::string_view parentNs) const {
    out.push_back('<');
    out.append(name_);
    if (!ns_.empty() && ns_ != parentNs) {
        out.append(" xmlns=\"");
        escapeInto(out, ns_, true);
        out.push_back('"');
    }
    for (const auto& a : attributes_) {
        out.push_back(' ');
        out.append(a.name);
        out.append("=\"");
        escapeInto(out, a.value, true);
        out.push_back('"');
    }
    if (text_.empty() && children_.empty()) {
        out.append("/>");
        return;
    }
    out.push_back('>');
    // Text goes out before the children, whatever their order was in a parsed source.
    escapeInto(out, text_, false);
    // An element without a namespace hands its parent's on, so a grandchild in that same namespace
    // does not declare it again.
    const std::string_view effectiveNs = ns_.empty() ? parentNs : std::string_view(ns_);
    for (const auto& c : children_)
        c.write(out, effectiveNs);
    out.append("</");
    out.append(name_);
    out.push_back('>');
}

foundation::Result<Element> Element::parse(std::string_view xml, const ParseLimits& limits) {
    // Checked before libxml2 sees any of the input. The cast to int further down relies on this
    // limit fitting an int.
    if (xml.size() > limits.maxBytes)
        return foundation::Status::error("XML too large");
    if (xml.empty())
        return foundation::Status::error("XML is empty");
    initLibxml();

    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        return foundation::Status::error("out of memory");
    // No network, no entity substitution, no DTD loading; errors are
    // reported to us, not printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // Naming the encoding here makes libxml2 read the bytes as UTF-8 whatever the XML declaration
    // says.
    std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(
        ctxt.get(), xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", options));
    if (!doc || !ctxt->wellFormed) {
        const xmlError* err = xmlCtxtGetLastError(ctxt.get());
        std::string why = err && err->message ? err->message : "not well-formed";
        // libxml2 ends its messages with a line break, which would split the status text.
        while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
            why.pop_back();
        return foundation::Status::error("XML not well-formed: " + why);
    }
    if (doc->intSubset || doc->extSubset)
        return foundation::Status::error("XML with a document type is not accepted");
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root)
        return foundation::Status::error("XML has no element");

    Element out;
    TreeReader reader(limits);
    // The root has no parent, so whatever namespace it has is stored on it.
    auto st = reader.read(root, {}, 1, out);
    if (!st)
        return st;
    return out;
}

// ---- text hygiene ---------------------------------------------------------------

bool isCleanXmlText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // A short way for plain ASCII. Control characters and longer sequences take the full check
        // below.
        if (b >= 0x20 && b < 0x80) {
            ++i;
            continue;
        }
        char32_t c;
        const std::size_t len = decodeUtf8(text, i, c);
        if (len == 0 || !allowedCodePoint(c))
            return false;
        i += len;
    }
    return true;
}

std::string sanitizeXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        const std::size_t len = decodeUtf8(text, i, c);
        // Broken bytes and forbidden characters are treated differently: the first become U+FFFD,
        // the second are dropped. "a", 01, FF, "b" gives "a", U+FFFD, "b". The result passes
        // isCleanXmlText, and it can be longer than the input, as one bad byte becomes three.
        if (len == 0) {
            out.append("\xEF\xBF\xBD");
            // Steps over one byte only, so a good character after a broken lead survives: E2 41
            // gives U+FFFD and then "A".
            ++i;
            continue;
        }
        if (allowedCodePoint(c))
            out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

}  // namespace xmpp
