#pragma once
// Who may use the control routes (/_control/...), and what of a request the
// journal keeps.
//
// The control routes read verification codes, provision accounts and replay
// what clients sent: they answer only a caller holding the stack's admin
// secret (ADMIN_SECRET of the private stack.env, the devserver's
// --admin-secret), sent in the header Prosody's admin API takes it in. A
// devserver started without a secret answers them for nobody.
//
// The journal (/_control/requests) keeps no credential even for the secret's
// holder: the members that carry a password, a token, a cookie or a
// verification code are blanked when a request is recorded.

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/BoundedJson.h"

namespace devserver {

inline constexpr std::string_view kControlSecretHeader = "X-Kovara-Secret";

// Whether `given` is the configured secret, compared by digest so the time
// taken says nothing about it. Never true without a configured secret.
bool controlSecretMatches(std::string_view configured, std::string_view given);

// Whether a member (of a JSON body, a form or a query) by this name carries
// a credential: a password, a token, a cookie or a verification code.
bool isCredentialMember(std::string_view name);

// The body as the journal keeps it: a JSON body with its credential members
// blanked (at any depth), a form with its credential fields blanked and the
// JSON in its fields (requestJson, plain or encrypted under one of
// `appKeys`) likewise; anything else (JSON beyond `limits` too, which the
// server refuses unread) as it came.
std::string journalBody(std::string_view body, const std::vector<std::string>& appKeys,
                        const foundation::JsonLimits& limits);
// A query string with the values of its credential fields blanked.
std::string journalQuery(std::string_view query);

}  // namespace devserver
