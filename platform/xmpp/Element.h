#pragma once
// An XML element as the app sees a stanza: name, namespace, ordered
// attributes, text and children. Built with chained setters, serialised to
// compact XML, parsed from a string with bounds on size and depth.
//
// Namespaces: an element with an empty ns() is in its parent's namespace (it
// inherits it); the serialiser writes xmlns only where it changes. The parser
// keeps that shape: a child declared in its parent's namespace gets an empty
// ns(). Mixed content is not kept in order: an element's text is the
// concatenation of its text nodes, written before its children.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Result.h"

namespace xmpp {

struct Attribute {
    std::string name;
    std::string value;
    bool operator==(const Attribute&) const = default;
};

// Limits for Element::parse. The defaults fit any stanza the server lets
// through; hostile input beyond them is an error, never a crash.
struct ParseLimits {
    std::size_t maxBytes = 1 << 20;
    int maxDepth = 32;
    std::size_t maxElements = 20000;
};

class Element {
  public:
    Element() = default;
    explicit Element(std::string name, std::string ns = {})
        : name_(std::move(name)), ns_(std::move(ns)) {}

    const std::string& name() const { return name_; }
    const std::string& ns() const { return ns_; }
    Element& setNs(std::string ns) & {
        ns_ = std::move(ns);
        return *this;
    }
    Element&& setNs(std::string ns) && { return std::move(setNs(std::move(ns))); }

    // Attributes keep the order they were first set in. Setting "xmlns" sets
    // the namespace, so builders may spell it either way.
    const std::vector<Attribute>& attributes() const { return attributes_; }
    bool hasAttr(std::string_view name) const;
    // The value, or the empty text when the attribute is absent.
    std::string_view attr(std::string_view name) const;
    Element& setAttr(std::string name, std::string value) &;
    Element&& setAttr(std::string name, std::string value) && {
        return std::move(setAttr(std::move(name), std::move(value)));
    }
    bool removeAttr(std::string_view name);

    const std::string& text() const { return text_; }
    Element& setText(std::string text) & {
        text_ = std::move(text);
        return *this;
    }
    Element&& setText(std::string text) && { return std::move(setText(std::move(text))); }

    const std::vector<Element>& children() const { return children_; }
    std::vector<Element>& children() { return children_; }
    Element& addChild(Element child) & {
        children_.push_back(std::move(child));
        return *this;
    }
    Element&& addChild(Element child) && { return std::move(addChild(std::move(child))); }

    // First child with this name and, when `ns` is given, in that namespace
    // (a child with an empty ns() matches its parent's namespace).
    const Element* child(std::string_view name, std::string_view ns = {}) const;
    Element* child(std::string_view name, std::string_view ns = {});
    std::vector<const Element*> childrenNamed(std::string_view name,
                                              std::string_view ns = {}) const;
    // Text of the first matching child, or the empty text.
    std::string_view childText(std::string_view name, std::string_view ns = {}) const;

    // Compact XML. Characters XML cannot carry (controls other than tab, line
    // feed and carriage return; broken UTF-8) are dropped or replaced, so a
    // careless text never breaks the stream.
    std::string toString() const;

    static foundation::Result<Element> parse(std::string_view xml, const ParseLimits& limits = {});

    bool operator==(const Element&) const = default;

  private:
    void write(std::string& out, std::string_view parentNs) const;

    std::string name_;
    std::string ns_;
    std::vector<Attribute> attributes_;
    std::string text_;
    std::vector<Element> children_;
};

// Text made safe to stand in XML: broken UTF-8 becomes U+FFFD and characters
// outside XML 1.0's range are dropped. Returns `text` unchanged when it is clean.
std::string sanitizeXmlText(std::string_view text);
bool isCleanXmlText(std::string_view text);

}  // namespace xmpp
