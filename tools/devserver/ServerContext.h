#pragma once
// Everything the handlers share. Each member guards itself; the context is
// made before the server listens and outlives every request.

#include <chrono>
#include <cstdint>
#include <set>
#include <string>

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/Clock.h"
#include "tools/devserver/Accounts.h"
#include "tools/devserver/BusinessState.h"
#include "tools/devserver/Config.h"
#include "tools/devserver/DirectoryService.h"
#include "tools/devserver/FileStore.h"
#include "tools/devserver/MailOutbox.h"
#include "tools/devserver/MicroblogAuth.h"
#include "tools/devserver/OneKeyRegistrations.h"
#include "tools/devserver/ProsodyAdmin.h"
#include "tools/devserver/PushRelay.h"
#include "tools/devserver/RoomService.h"
#include "tools/devserver/SmsOutbox.h"
#include "tools/devserver/TestHooks.h"
#include "tools/devserver/TokenService.h"
#include "tools/devserver/TransferCuts.h"
#include "tools/devserver/UpdateOffer.h"
#include "tools/devserver/TransferThrottles.h"
#include "tools/devserver/UserState.h"

namespace devserver {

struct ServerContext {
    explicit ServerContext(Config c)
        : config(std::move(c)),
          tokens(config.stateDir / "tokens.json", config.tokenLifetime),
          files(config.stateDir / "files"),
          prosody(config.prosodyAdmin, config.adminSecret) {}

    Config config;
    // "https://127.0.0.1:<port>/": the base address clients are told about
    // (file and archive addresses). Set once the port is bound.
    std::string baseUrl;
    AccountRegistry accounts;
    TokenService tokens;
    FileStore files;
    ProsodyAdmin prosody;
    TestHooks hooks;
    // What the account calls, the directory service and the business
    // services keep between calls.
    UserState users;
    // Every room the operator's server makes, and what it says in them.
    RoomService rooms{config, users, prosody};
    DirectoryService directory;
    BusinessState business;
    TransferCuts cuts;
    TransferThrottles throttles;
    // Texts "sent" to phones, and the verification codes among them.
    SmsOutbox sms;
    VerificationCodes codes;
    // Mails phones handed to the mail gateway.
    MailOutbox mail;
    // The push service: device tokens and the payloads waiting for them.
    PushRelay push;
    // Accounts made by a phone's text to the one-key gateway number.
    OneKeyRegistrations oneKey;
    // The newer version on offer, if the operator set one.
    UpdateOffers updates;
    // The microblog platforms' authorising service.
    MicroblogAuth microblogs;
    // Numbers (as accounts keep them) whose region the SMS centre cannot
    // reach: the send-code request answers "4" and the phone offers one-key
    // registration. Read from the seed before the server listens.
    std::set<std::string> smsUnreachable;

    foundation::JsonLimits jsonLimits() const { return {config.maxJsonBytes, config.maxJsonDepth}; }

    static std::int64_t nowSeconds() {
        auto wall = foundation::Clock::current().wallNow();
        return std::chrono::duration_cast<std::chrono::seconds>(wall.time_since_epoch()).count();
    }
};

}  // namespace devserver
