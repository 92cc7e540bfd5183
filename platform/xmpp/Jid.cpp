#include "platform/xmpp/Jid.h"

#include <stringprep.h>

#include <cstdlib>
#include <memory>

namespace xmpp {

namespace {

// Each prepared part is at most 1023 bytes long.
constexpr std::size_t kMaxPart = 1023;

foundation::Result<std::string> prepare(std::string_view part, const char* profile,
                                        const char* what) {
    if (part.size() > 4 * kMaxPart)
        return foundation::Status::error(std::string("address ") + what + " too long");
    if (part.find('\0') != std::string_view::npos)
        return foundation::Status::error(std::string("address ") + what + " holds a NUL");
    const std::string in(part);
    char* out = nullptr;
    const int rc = stringprep_profile(in.c_str(), &out, profile, Stringprep_profile_flags(0));
    std::unique_ptr<char, decltype(&std::free)> owned(out, &std::free);
    if (rc != STRINGPREP_OK) {
        return foundation::Status::error(std::string("address ") + what +
                                         " invalid: " + stringprep_strerror(Stringprep_rc(rc)));
    }
    std::string prepared(out);
    if (prepared.size() > kMaxPart)
        return foundation::Status::error(std::string("address ") + what + " too long");
    return prepared;
}

bool validDomain(std::string_view d) {
    if (d.empty())
        return false;
    if (d.front() == '[') {  // IPv6 literal
        if (d.size() < 3 || d.back() != ']')
            return false;
        for (char c : d.substr(1, d.size() - 2)) {
            const bool ok =
                (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
            if (!ok)
                return false;
        }
        return true;
    }
    std::size_t labelLen = 0;
    for (char c : d) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '.') {
            if (labelLen == 0)
                return false;
            labelLen = 0;
            continue;
        }
        ++labelLen;
        if (u >= 0x80)
            continue;  // internationalised label, already nameprepped
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return labelLen > 0;
}

}  // namespace

foundation::Result<Jid> Jid::make(std::string_view node, std::string_view domain,
                                  std::string_view resource) {
    Jid jid;
    if (!node.empty()) {
        auto n = prepare(node, "Nodeprep", "node");
        if (!n)
            return n.status();
        if (n->empty())
            return foundation::Status::error("address node empty after preparation");
        jid.node_ = std::move(n).value();
    }
    if (!domain.empty() && domain.back() == '.')
        domain.remove_suffix(1);
    if (domain.empty())
        return foundation::Status::error("address has no domain");
    auto d = prepare(domain, "Nameprep", "domain");
    if (!d)
        return d.status();
    if (!validDomain(*d))
        return foundation::Status::error("address domain invalid: " + *d);
    jid.domain_ = std::move(d).value();
    if (!resource.empty()) {
        auto r = prepare(resource, "Resourceprep", "resource");
        if (!r)
            return r.status();
        if (r->empty())
            return foundation::Status::error("address resource empty after preparation");
        jid.resource_ = std::move(r).value();
    }
    return jid;
}

foundation::Result<Jid> Jid::parse(std::string_view text) {
    std::string_view rest = text;
    std::string_view resource;
    bool hasResource = false;
    if (auto slash = rest.find('/'); slash != std::string_view::npos) {
        resource = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
        hasResource = true;
    }
    std::string_view node;
    bool hasNode = false;
    if (auto at = rest.find('@'); at != std::string_view::npos) {
        node = rest.substr(0, at);
        rest = rest.substr(at + 1);
        hasNode = true;
    }
    if (hasNode && node.empty())
        return foundation::Status::error("address has an empty node");
    if (hasResource && resource.empty())
        return foundation::Status::error("address has an empty resource");
    return make(node, rest, resource);
}

Jid Jid::bare() const {
    Jid b = *this;
    b.resource_.clear();
    return b;
}

foundation::Result<Jid> Jid::withResource(std::string_view resource) const {
    if (resource.empty())
        return bare();
    auto r = prepare(resource, "Resourceprep", "resource");
    if (!r)
        return r.status();
    if (r->empty())
        return foundation::Status::error("address resource empty after preparation");
    Jid j = *this;
    j.resource_ = std::move(r).value();
    return j;
}

std::string Jid::bareString() const {
    if (node_.empty())
        return domain_;
    std::string s;
    s.reserve(node_.size() + 1 + domain_.size());
    s.append(node_).append("@").append(domain_);
    return s;
}

std::string Jid::toString() const {
    std::string s = bareString();
    if (!resource_.empty())
        s.append("/").append(resource_);
    return s;
}

std::string_view nodeOf(std::string_view jid) {
    jid = jid.substr(0, jid.find('/'));
    const auto at = jid.find('@');
    return at == std::string_view::npos ? std::string_view() : jid.substr(0, at);
}

}  // namespace xmpp
