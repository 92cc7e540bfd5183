#pragma once
// Puts a file on the stack's file server through the file proxy, as a
// sender's upload would, and answers its download address (empty, with a
// test failure, when the server gives no file id).

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/http/HttpClient.h"

namespace integration {

inline std::string uploadToFileProxy(const std::string& base, const std::string& bytes,
                                     const std::string& name) {
    http::HttpClient client;
    auto reply = client.perform(http::Request::post(
        base + "dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId=" + name,
        http::Body::bytes(bytes), "application/octet-stream"));
    EXPECT_TRUE(reply.isOk());
    std::smatch m;
    const std::string body = reply.isOk() ? reply->body : std::string();
    if (!std::regex_search(body, m, std::regex("M00/([^<]+)</result>"))) {
        ADD_FAILURE() << "no file id in " << body;
        return {};
    }
    return base + "dfs/download/M00/" + m[1].str();
}

}  // namespace integration
