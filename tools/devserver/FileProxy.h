#pragma once
// The file server's two routes:
//   POST dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId=<name>
//        the file as the raw body (what the phone sends) or as the first file
//        part of a multipart form; answers <result>group1/M00/...</result>.
//   GET  dfs/download/M00/<path>  the stored file, whole or by one or more
//        byte ranges (206), 416 for a range outside the file.

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/devserver/ServerContext.h"

namespace devserver {

void handleUpload(ServerContext& context, const httplib::Request& request,
                  httplib::Response& response, const httplib::ContentReader& reader);

void handleDownload(ServerContext& context, const httplib::Request& request,
                    httplib::Response& response, const std::string& downloadPath);

// The ranges made concrete for a file of `size` bytes: suffix and open ends
// resolved, a last byte past the end cut to it. Nothing when any range starts
// outside the file (answered 416).
std::optional<httplib::Ranges> satisfiableRanges(const httplib::Ranges& ranges, std::uint64_t size);

// The file proxy's XML answers.
std::string uploadResultXml(std::string_view fileId);
std::string uploadErrorXml(std::string_view message);

}  // namespace devserver
