#include "platform/http/HttpError.h"

namespace http {

foundation::Status makeError(Error error, std::string message) {
    return foundation::Status(static_cast<int>(error), std::move(message));
}

bool hasError(const foundation::Status& status, Error error) {
    return !status.isOk() && status.code() == static_cast<int>(error);
}

const char* errorName(Error error) {
    switch (error) {
        case Error::InvalidRequest:
            return "invalid request";
        case Error::CannotConnect:
            return "cannot connect";
        case Error::Network:
            return "network error";
        case Error::TimedOut:
            return "timed out";
        case Error::Cancelled:
            return "cancelled";
        case Error::TooLarge:
            return "too large";
        case Error::File:
            return "file error";
        case Error::TooManyRedirects:
            return "too many redirects";
        case Error::Tls:
            return "TLS error";
        case Error::BadResponse:
            return "bad response";
        case Error::Insecure:
            return "refused unencrypted address";
    }
    return "unknown error";
}

}  // namespace http
