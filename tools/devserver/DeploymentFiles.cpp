#include "tools/devserver/DeploymentFiles.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"
#include "tools/devserver/HistoryArchive.h"
#include "tools/devserver/Rpc.h"

namespace devserver {

namespace fs = std::filesystem;
namespace files = foundation::files;

namespace {

constexpr std::uintmax_t kMaxSeedFileBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxPackageEntries = 32;

void notFound(httplib::Response& response, const std::string& what) {
    response.status = 404;
    response.set_content(rpcReply("404", what).dump(), "application/json");
}

std::string packageName() {
    return std::string("custom-") + kCustomInfoVersion + ".zip";
}

}  // namespace

std::string customInfoPackageUrl(const ServerContext& context) {
    return context.baseUrl + "dfs/download/M00/custom/" + packageName();
}

void handleWelcomePicture(ServerContext& context, httplib::Response& response,
                          const std::string& name) {
    auto path = foundation::safeJoin(context.config.seedDir / "welcome", name);
    auto bytes = path.isOk() && name.ends_with(".png")
                     ? files::readFile(*path, kMaxSeedFileBytes)
                     : foundation::Result<std::string>(foundation::Status::error("no picture"));
    if (!bytes.isOk()) {
        notFound(response, "欢迎图片不存在");
        return;
    }
    response.set_content(std::move(*bytes), "image/png");
}

void handleCustomInfoPackage(ServerContext& context, httplib::Response& response,
                             const std::string& name) {
    if (name != packageName()) {
        notFound(response, "定制包不存在");
        return;
    }
    const fs::path folder = context.config.seedDir / "custom";
    auto listed = files::contentsOfDirectory(folder);
    std::vector<std::pair<std::string, std::string>> entries;
    if (listed) {
        for (const fs::path& entry : *listed) {
            auto bytes = files::readFile(entry, kMaxSeedFileBytes);
            if (!bytes || entries.size() == kMaxPackageEntries)
                continue;
            entries.emplace_back(entry.filename().string(), std::move(*bytes));
        }
    }
    if (entries.empty()) {
        notFound(response, "定制包不存在");
        return;
    }
    // Zipped afresh each time into a path of its own, then served as bytes.
    static std::atomic<unsigned> made{0};
    const fs::path scratch = fs::temp_directory_path() /
                             ("devserver-custom-" + std::to_string(::getpid()) + "-" +
                              std::to_string(made++) + ".zip");
    auto written = writeZip(scratch, entries);
    auto bytes = written.isOk() ? files::readFile(scratch, kMaxSeedFileBytes)
                                : foundation::Result<std::string>(written);
    files::remove(scratch);
    if (!bytes.isOk()) {
        response.status = 500;
        response.set_content(rpcReply("500", bytes.status().message()).dump(), "application/json");
        return;
    }
    response.set_content(std::move(*bytes), "application/zip");
}

}  // namespace devserver
