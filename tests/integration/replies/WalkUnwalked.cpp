// The operations of the server client that no scene walks, each with why.
// An operation added to the client's tables fails the table test until it
// is walked or named here.

#include "tests/integration/replies/ReplyWalk.h"

namespace integration::walk {

namespace {

constexpr const char* kNoCaller = "no screen calls it";
constexpr const char* kLaunch =
    "sent as the app starts, or on entering it once a day; the walk starts the app once, on sound "
    "replies, and signing in again does not send it";
constexpr const char* kRenewal =
    "the session renewal, sent only when the server says the session has expired";
constexpr const char* kNotYet = "its screen is not in the walk yet";

}  // namespace

const std::map<std::string_view, const char*>& unwalked() {
    static const std::map<std::string_view, const char*> list = {
        // REST
        {"TDJsonQueryNodeListById", kNoCaller},
        {"TDAddBusiness", kNoCaller},
        {"TDSaveLoginIofo", kLaunch},
        {"TDJsonGetProjectsInfoByUserId", kLaunch},
        // JSON-RPC
        {"m1_contact_login", kRenewal},
        {"m1_contact_bg", kLaunch},
        {"m1_contact_imregstatus", kNotYet},
        {"m1_contact_server_query", kLaunch},
        {"get_terminal_cstm", kLaunch},
        {"report_op_action", kLaunch},
        {"JsonCheckUpdate", kLaunch},
        {"get_expression_url", kLaunch},
        {"m1_contact_label_batchquery", kLaunch},
        {"m1_contact_photo_query", kLaunch},
        {"m2d_report_device",
         "an XML exchange of its own at start-up, which the devserver's mangling (JSON) leaves as it is"},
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
