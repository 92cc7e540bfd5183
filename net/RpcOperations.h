#pragma once
// Every JSON-RPC method the app calls, by the label its request goes out
// under, and the address it posts to. With the REST table
// (RestOperations.h) this is the list of every operation of the server
// client: the reply walk takes its operations from here, and the client
// logs each label it sends, so a call made under a label neither table
// lists shows up (OperationLog::unlisted).

#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace net {

enum class RpcAddress : unsigned char {
    kAuth,                // httpserver/auth/apis/<method>/v1.0
    kCommon,              // httpserver/common/apis/<method>/v1.0
    kContact,             // httpserver/contact/apis/<method>/v1.0
    kImHttp,              // the IM server's history service over http
    kImHttps,             // the same over https
    kContactsPlugin,      // plugins/contacts/apis, the method in the body
    kRoomControl,         // plugins/controlchatroom/chatroomservlet, the method in the body
    kConferenceService,   // the update check (an XML reply)
    kDirectory,           // the directory query
};

struct RpcSpec {
    std::string_view label;
    RpcAddress address;
};

std::span<const RpcSpec> rpcOperations();

// The label of every operation: the REST rows' and the JSON-RPC methods'.
std::vector<std::string_view> allOperationLabels();
bool isListedOperation(std::string_view label);

// The labels this process has sent requests under, with their counts.
class OperationLog {
  public:
    static void record(std::string_view label);
    static std::map<std::string, int> sent();
    // Labels sent that no table lists.
    static std::vector<std::string> unlisted();

  private:
    static std::mutex& mutex();
    static std::map<std::string, int>& counts();
};

}  // namespace net
