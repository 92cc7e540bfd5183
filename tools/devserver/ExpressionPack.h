#pragma once
// The expression pack the operator's file server hands out, from the seed's
// "expression" folder: GET dfs/download/M00/expression/<name>. The
// description "exprfile.txt" is served with every category's "suburl"
// pointing at this same folder on this server (the seed writes "[PACK_URL]"
// there); the pictures as they are. One plain file name, nothing else.

#include <httplib.h>

#include <string>

#include "tools/devserver/ServerContext.h"

namespace devserver {

void handleExpressionPack(ServerContext& context, httplib::Response& response,
                          const std::string& name);

}  // namespace devserver
