#pragma once
// What the operator's file server hands out for the deployment itself, from
// the seed: the welcome picture that `m1_contact_bg` names
// (GET dfs/download/M00/welcome/<name>, seed/welcome) and the
// custom-information package that `get_terminal_cstm` offers
// (GET dfs/download/M00/custom/custom-<version>.zip: a zip of the files of
// seed/custom, "custom-styles.json" at its top). One plain file name,
// nothing else; anything else gives 404.

#include <httplib.h>

#include <string>

#include "tools/devserver/ServerContext.h"

namespace devserver {

// The version of the deployment's custom-information package.
inline constexpr const char* kCustomInfoVersion = "1";

// The package's download address on this server.
std::string customInfoPackageUrl(const ServerContext& context);

void handleWelcomePicture(ServerContext& context, httplib::Response& response,
                          const std::string& name);
void handleCustomInfoPackage(ServerContext& context, httplib::Response& response,
                             const std::string& name);

}  // namespace devserver
