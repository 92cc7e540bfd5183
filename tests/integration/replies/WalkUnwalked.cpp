// The operations of the server client that no scene walks, each with why.
// An operation added to the client's tables fails the table test until it
// is walked or named here.

#include "tests/integration/replies/ReplyWalk.h"

namespace integration::walk {

namespace {

constexpr const char* kNoCaller = "no screen calls it";

}  // namespace

const std::map<std::string_view, const char*>& unwalked() {
    static const std::map<std::string_view, const char*> list = {
        // REST
        {"TDJsonQueryNodeListById", kNoCaller},
        {"TDAddBusiness", kNoCaller},
        // JSON-RPC
        {"m1_contact_nickname_query", kNoCaller},
        {"m1_contact_label_query", kNoCaller},
        {"download_p2p_msg", kNoCaller},
        {"download_msg", kNoCaller},
        {"download_lately_msg", kNoCaller},
        {"m1_chatroom_all_members", kNoCaller},
        {"m1_chatroom_leave", kNoCaller},
    };
    return list;
}

}  // namespace integration::walk
