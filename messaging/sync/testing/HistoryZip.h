#pragma once
// History archives made on the spot for tests, benchmarks and fuzz seeds:
// any entry names (hostile ones included) and lines in the archive format.

#include <zip.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Codecs.h"
#include "platform/foundation/Result.h"

namespace messaging::sync::testing {

inline foundation::Status writeZip(
    const std::filesystem::path& path,
    const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        return foundation::Status::error("cannot create " + path.string());
    bool ok = true;
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        ok = ok &&
             zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1) == ZIP_OK &&
             zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    return ok ? foundation::Status::ok() : foundation::Status::error("zip write failed");
}

// One archive line with its line feed; the body is Base64-encoded here.
inline std::string archiveLine(std::string_view time, std::string_view id, std::string_view sender,
                               std::string_view receiver, std::string_view body) {
    std::string line;
    line.append(time).append("###").append(id).append("###").append(sender).append("###");
    line.append(receiver).append("###").append(foundation::base64Encode(body)).append("\n");
    return line;
}

}  // namespace messaging::sync::testing
