#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/http/Headers.h"

namespace http {

struct Response {
    int statusCode = 0;
    // The fields of the final reply (those of redirects are dropped).
    Headers headers;
    // The body when it was kept in memory.
    std::string body;
    // Set when the body went to the request's output file.
    std::filesystem::path file;
    // Body bytes of this reply, wherever they went.
    std::uint64_t bytesReceived = 0;
    // True when the bytes continued a partial output file (a 206 reply).
    bool resumed = false;
    // The address that answered, after redirects.
    std::string effectiveUrl;

    bool isSuccess() const { return statusCode >= 200 && statusCode < 300; }
    std::string contentType() const { return headers.valueOr("Content-Type"); }
};

// Bytes moved so far in this exchange and the totals announced, 0 when unknown.
struct Progress {
    std::uint64_t downloaded = 0;
    std::uint64_t downloadTotal = 0;
    std::uint64_t uploaded = 0;
    std::uint64_t uploadTotal = 0;

    friend bool operator==(const Progress&, const Progress&) = default;
};

}  // namespace http
