#include "tools/devserver/ExpressionPack.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"
#include "tools/devserver/Rpc.h"

namespace devserver {

namespace {

constexpr std::uintmax_t kMaxPackFileBytes = 4 * 1024 * 1024;
constexpr std::string_view kPackUrlMark = "[PACK_URL]";

std::string contentTypeOf(const std::string& name) {
    if (name.ends_with(".gif"))
        return "image/gif";
    if (name.ends_with(".png"))
        return "image/png";
    if (name.ends_with(".txt"))
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

}  // namespace

void handleExpressionPack(ServerContext& context, httplib::Response& response,
                          const std::string& name) {
    auto path = foundation::safeJoin(context.config.seedDir / "expression", name);
    auto bytes = path.isOk() ? foundation::files::readFile(*path, kMaxPackFileBytes)
                             : foundation::Result<std::string>(path.status());
    if (!bytes.isOk()) {
        response.status = 404;
        response.set_content(rpcReply("404", "表情文件不存在").dump(),
                             "application/json");
        return;
    }
    std::string content = std::move(*bytes);
    if (name == "exprfile.txt") {
        const std::string here = context.baseUrl + "dfs/download/M00/expression/";
        for (auto at = content.find(kPackUrlMark); at != std::string::npos;
             at = content.find(kPackUrlMark, at + here.size()))
            content.replace(at, kPackUrlMark.size(), here);
    }
    response.set_content(std::move(content), contentTypeOf(name));
}

}  // namespace devserver
