#pragma once
// Why a transfer produced no response. An HTTP status such as 404 or 500 is
// not an error here: it arrives as a Response and the caller reads it.

#include <string>

#include "platform/foundation/Result.h"

namespace http {

enum class Error : int {
    InvalidRequest = 1,    // bad URL, unsupported scheme, header with a line break
    CannotConnect = 2,     // refused, unreachable, name not resolved: nothing was sent
    Network = 3,           // the connection failed during the exchange
    TimedOut = 4,          // connect, total or idle time-out
    Cancelled = 5,         // cancelled by the caller or by the client's shutdown
    TooLarge = 6,          // reply body or headers beyond the allowed size
    File = 7,              // the body file or the output file could not be read or written
    TooManyRedirects = 8,  // more redirects than the request allows
    Tls = 9,               // handshake failed or the certificate was not trusted
    BadResponse = 10,      // a reply that cannot be used (e.g. the wrong range)
    Insecure = 11,         // plain http to another machine, or a redirect from https to
                           // http (TransportPolicy.h): nothing was sent there
};

foundation::Status makeError(Error error, std::string message);

// True when the status failed with that error.
bool hasError(const foundation::Status& status, Error error);

const char* errorName(Error error);

}  // namespace http
