// The operations of the server client that no scene walks, each with why.
// An operation added to the client's tables fails the table test until it
// is walked or named here.

#include "tests/integration/replies/ReplyWalk.h"

namespace integration::walk {

namespace {

constexpr const char* kNoCaller = "no screen calls it";
constexpr const char* kSignIn =
    "sent while signing in and starting the session; the walk signs in once, on sound replies";
constexpr const char* kAccountForms =
    "an account form (registration, password, binding, nickname, photo) not in the walk yet";
constexpr const char* kEngine =
    "the messaging engine's own call (history, read states, rooms), answered to no screen";

}  // namespace

const std::map<std::string_view, const char*>& unwalked() {
    static const std::map<std::string_view, const char*> list = {
        // REST
        {"TDJsonQueryNodeListById", kNoCaller},
        {"TDAddBusiness", kNoCaller},
        {"TDJsonSignInandCallBack", kSignIn},
        {"TDSaveLoginIofo", kSignIn},
        {"TDJsonGetProjectsInfoByUserId", kSignIn},
        {"getCanChooseQuestionType", kSignIn},
        {"TDJsonGetTokenByUserId", kSignIn},
        // JSON-RPC
        {"m1_contact_voktlogin", kSignIn},
        {"m1_contact_login", kSignIn},
        {"m1_contact_bg", kSignIn},
        {"m1_contact_imregstatus", kSignIn},
        {"m1_contact_server_query", kSignIn},
        {"get_terminal_cstm", kSignIn},
        {"report_op_action", kSignIn},
        {"JsonCheckUpdate", kSignIn},
        {"m2d_report_device",
         "an XML exchange of its own at start-up, which the devserver's mangling (JSON) leaves as it is"},
        {"get_expression_url", kSignIn},
        {"m1_contact_label_batchquery", kSignIn},
        {"m1_contact_photo_isUpload", kSignIn},
        {"m1_contact_photo_query", kSignIn},
        {"m1_send_dynamic_pwd", kSignIn},
        {"通讯录同步接口", kSignIn},
        {"m1_send_verify_code", kAccountForms},
        {"m1_register_via_mobile", kAccountForms},
        {"m1_contact_findPwd", kAccountForms},
        {"m1_auth_oaccount", kAccountForms},
        {"m1_banding_oaccount", kAccountForms},
        {"m1_contact_updatePwd", kAccountForms},
        {"get_a_key_1", kAccountForms},
        {"get_a_key_2", kAccountForms},
        {"m1_contact_nickname_upd", kAccountForms},
        {"m1_contact_nickname_query", kAccountForms},
        {"m1_contact_label_query", kAccountForms},
        {"m1_contact_photo_upload", kAccountForms},
        {"download_p2p_msg", kEngine},
        {"download_group_msg", kEngine},
        {"download_msg", kEngine},
        {"download_lately_msg", kEngine},
        {"get_msg_status", kEngine},
        {"m1_chatroom_members_query", kEngine},
        {"m1_chatroom_all_members", kEngine},
        {"m1_chatroom_leave", kNoCaller},
    };
    return list;
}

}  // namespace integration::walk
