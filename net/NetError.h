#pragma once
// Errors the server client makes itself carry a readable domain text and the
// code 99; transport errors of the platform travel on unchanged.

#include <string>

#include "platform/foundation/Result.h"

namespace net {

inline constexpr int kClientErrorCode = 99;

inline foundation::Status clientError(std::string domain) {
    return foundation::Status(kClientErrorCode, std::move(domain));
}

}  // namespace net
