#include "net/ReplyCheck.h"

#include "platform/foundation/JsonText.h"
#include "platform/http/HttpError.h"

namespace net {

std::string ReplyVerdict::message(std::string_view networkText, std::string_view serverErrorText,
                                  std::string_view refusedText) const {
    switch (fault) {
        case ReplyFault::kNone:
            return {};
        case ReplyFault::kNetwork:
            return std::string(networkText);
        case ReplyFault::kRefused:
            if (serverText)
                return *serverText;
            if (!refusedText.empty())
                return std::string(refusedText);
            [[fallthrough]];
        case ReplyFault::kMalformed:
            break;
    }
    return std::string(serverErrorText);
}

bool isNetworkFailure(const foundation::Status& error) {
    using http::Error;
    if (error.isOk())
        return false;
    for (Error e : {Error::CannotConnect, Error::Network, Error::TimedOut, Error::Tls,
                    Error::Insecure, Error::Cancelled, Error::InvalidRequest,
                    Error::TooManyRedirects})
        if (http::hasError(error, e))
            return true;
    return false;
}

ReplyVerdict checkReply(const foundation::Json& reply, const foundation::Status& error,
                        ReplyShape shape) {
    if (!error.isOk())
        return {isNetworkFailure(error) ? ReplyFault::kNetwork : ReplyFault::kMalformed, {}};
    const std::optional<std::string> code = foundation::jsonMemberString(reply, shape.statusKey);
    // A status is a short code; a long text in its place is no status, and
    // the words beside it (often "成功") are no reason for a failure.
    if (!code || code->empty() || code->size() > kMaxStatusBytes)
        return {ReplyFault::kMalformed, {}};
    if (*code == shape.success)
        return {};
    std::optional<std::string> text = foundation::jsonMemberString(reply, shape.descKey);
    if (text && text->empty())
        text.reset();
    return {ReplyFault::kRefused, std::move(text)};
}

}  // namespace net
