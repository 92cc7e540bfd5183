// The operations of the server client that no scene walks, each with why.
// An operation added to the client's tables fails the table test until it
// is walked or named here.

#include "tests/integration/replies/ReplyWalk.h"

namespace integration::walk {

namespace {

constexpr const char* kNoCaller = "no screen calls it";
constexpr const char* kNothingStartsIt =
    "nothing in the app sends it: the welcome picture's refresh, the contacts' labels and the "
    "custom-information package have no caller yet";
constexpr const char* kBanner =
    "sent only when a project message's banner is tapped and its room had unread messages; the "
    "walk taps no banners yet";
constexpr const char* kOthersPhoto =
    "sent only for another user's new photo, which the stack's users do not change during the walk";
constexpr const char* kAccountForms =
    "the microblog binding or the one-key registration, not in the walk yet: each run would need "
    "an account or a number the stack has not bound or registered before";

}  // namespace

const std::map<std::string_view, const char*>& unwalked() {
    static const std::map<std::string_view, const char*> list = {
        // REST
        {"TDJsonQueryNodeListById", kNoCaller},
        {"TDAddBusiness", kNoCaller},
        // JSON-RPC
        {"m1_contact_bg", kNothingStartsIt},
        {"get_terminal_cstm", kNothingStartsIt},
        {"report_op_action", kBanner},
        {"m1_contact_label_batchquery", kNothingStartsIt},
        {"m1_contact_photo_query", kOthersPhoto},
        {"m1_auth_oaccount", kAccountForms},
        {"m1_banding_oaccount", kAccountForms},
        {"get_a_key_1", kAccountForms},
        {"get_a_key_2", kAccountForms},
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
