#pragma once
// XMPP addresses: node@domain/resource. Each part is prepared with its
// stringprep profile (nodeprep folds case, nameprep lowercases the domain,
// resourceprep keeps case), so two spellings of one address compare equal.
// Anything that is no valid address is an error value, never a crash.

#include <string>
#include <string_view>

#include "platform/foundation/Result.h"

namespace xmpp {

class Jid {
  public:
    Jid() = default;

    static foundation::Result<Jid> parse(std::string_view text);
    static foundation::Result<Jid> make(std::string_view node, std::string_view domain,
                                        std::string_view resource = {});

    const std::string& node() const { return node_; }
    const std::string& domain() const { return domain_; }
    const std::string& resource() const { return resource_; }

    bool isBare() const { return resource_.empty(); }
    bool isEmpty() const { return domain_.empty(); }
    Jid bare() const;
    foundation::Result<Jid> withResource(std::string_view resource) const;

    std::string toString() const;  // full form
    std::string bareString() const;

    bool operator==(const Jid&) const = default;

  private:
    std::string node_;
    std::string domain_;
    std::string resource_;
};

// The node part of an address as it stands, without preparing it: for
// reading the user part of a stanza's from or to quickly. Empty when none.
std::string_view nodeOf(std::string_view jid);

}  // namespace xmpp
