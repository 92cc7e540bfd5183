#pragma once
// Writes small zip archives for tests, benchmarks and fuzz seeds, entry
// names exactly as given, so that a test can make hostile ones.

#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Result.h"

namespace foundation::testing {

inline Status writeZip(const std::filesystem::path& file,
                       const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        return Status::error("cannot create " + file.string());
    bool ok = true;
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        ok =
            ok &&
            zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
            zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
            zipCloseFileInZip(zip) == ZIP_OK;
    }
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    return ok ? Status::ok() : Status::error("cannot write " + file.string());
}

}  // namespace foundation::testing
