#pragma once
// How a screen judges the answer to one of its requests. Three ways to fail
// and each has its own words: the request never got an answer (the network
// text), the server answered with something no client can use (the screen's
// server-error text; never the parser's own words), or the server refused
// with a status of its own (its description when that is a non-empty text,
// else the server-error text). A status or a description of another JSON
// type than a text counts as absent, so a bent reply can neither pass for a
// success nor put a number in an alert.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace net {

enum class ReplyFault {
    kNone,       // the status says success
    kNetwork,    // no answer: not connected, cut off, timed out
    kMalformed,  // an answer no client can read, or one without a status
    kRefused,    // a readable answer whose status is not success
};

struct ReplyVerdict {
    ReplyFault fault = ReplyFault::kNone;
    // The server's own description of a refusal, when it sent a non-empty text.
    std::optional<std::string> serverText;

    bool ok() const { return fault == ReplyFault::kNone; }
    // What an alert says: `networkText` when no answer came, the server's
    // description of a refusal, else `serverErrorText` (`refusedText` for a
    // refusal without words, where a screen has a text of its own for it).
    std::string message(std::string_view networkText, std::string_view serverErrorText,
                        std::string_view refusedText = {}) const;
};

// The screens' two usual texts.
inline constexpr std::string_view kNetworkFailureText = "连接失败，请检查你的网络设置。";
inline constexpr std::string_view kServerBusyText = "当前服务器繁忙或网络异常,请稍后再试!";

// True when the request got no answer at all; an answer that could not be
// read (HTTP errors, unreadable or oversized bodies) is the server's fault.
bool isNetworkFailure(const foundation::Status& error);

// The longest status code a server sends; a longer one is malformed.
inline constexpr std::size_t kMaxStatusBytes = 32;

struct ReplyShape {
    std::string_view statusKey = "status";
    std::string_view descKey = "desc";
    std::string_view success = "0";
};

// `reply` and `error` as the server client hands them over. The servers send
// their status as a text; a status of any other type is malformed.
ReplyVerdict checkReply(const foundation::Json& reply, const foundation::Status& error,
                        ReplyShape shape = {});

}  // namespace net
