#pragma once
// The newer version the operator offers, set on demand by the tests and the
// window trials (POST /_control/version). While one is set the update
// permission check answers `isupdate` "1" and the login-device report's
// versioninfo names it; without one the phone hears it is up to date.

#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace httplib {
class Server;
}

namespace devserver {

struct ServerContext;

struct VersionOffer {
    std::string version;  // dotted numbers, "2.3.1"
    std::string url;      // the download page, http or https
    std::string notes;    // what is new, shown as the alert's message
};

class UpdateOffers {
  public:
    void set(VersionOffer offer) {
        std::lock_guard lock(mutex_);
        offer_ = std::move(offer);
    }
    void clear() {
        std::lock_guard lock(mutex_);
        offer_.reset();
    }
    std::optional<VersionOffer> current() const {
        std::lock_guard lock(mutex_);
        return offer_;
    }

  private:
    mutable std::mutex mutex_;
    std::optional<VersionOffer> offer_;  // guarded by mutex_
};

// The offer a control call describes, or why it is refused: `version` dotted
// numbers, `url` an http(s) address without spaces or control characters,
// `notes` at most 2 KiB; each bounded.
foundation::Result<VersionOffer> versionOfferFrom(const std::string& version,
                                                  const std::string& url,
                                                  const std::string& notes);

// The `getclientupdate` reply: status "0" and `isupdate` "1" while an offer is set.
foundation::Json clientUpdateReply(const std::optional<VersionOffer>& offer);
// The versioninfo element of the login-device report's answer: the offer, or
// version "0" (older than any installed one) without one.
std::string versionInfoXml(const std::optional<VersionOffer>& offer);

// POST /_control/version?version=&url=&notes=  sets the offer;
// POST /_control/version with no version withdraws it.
void addVersionControlRoutes(httplib::Server& http, ServerContext& context);

}  // namespace devserver
