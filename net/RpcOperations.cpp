#include "net/RpcOperations.h"

#include <algorithm>
#include <array>

#include "net/DirectorySync.h"
#include "net/RestOperations.h"

namespace net {

namespace {

using enum RpcAddress;

constexpr std::array kRpcOperations{
    // Sign-in, registration and passwords
    RpcSpec{"m1_contact_voktlogin", kAuth},
    RpcSpec{"m1_contact_login", kAuth},  // also the session renewal on the contacts plug-in
    RpcSpec{"m1_send_verify_code", kAuth},
    RpcSpec{"m1_register_via_mobile", kAuth},
    RpcSpec{"m1_contact_findPwd", kAuth},
    RpcSpec{"m1_auth_oaccount", kAuth},
    RpcSpec{"m1_banding_oaccount", kAuth},
    RpcSpec{"m1_send_dynamic_pwd", kAuth},
    RpcSpec{"get_expression_url", kAuth},
    RpcSpec{"m1_contact_updatePwd", kContactsPlugin},
    RpcSpec{"get_a_key_1", kContactsPlugin},
    RpcSpec{"get_a_key_2", kContactsPlugin},
    // Profile: nicknames, labels, photos
    RpcSpec{"m1_contact_nickname_upd", kCommon},
    RpcSpec{"m1_contact_nickname_query", kCommon},
    RpcSpec{"m1_contact_label_query", kCommon},
    RpcSpec{"m1_contact_label_batchquery", kCommon},
    RpcSpec{"m1_contact_photo_upload", kCommon},
    RpcSpec{"m1_contact_photo_isUpload", kCommon},
    RpcSpec{"m1_contact_photo_query", kCommon},
    // Terminal customisation, reports, session and server list
    RpcSpec{"get_terminal_cstm", kContact},
    RpcSpec{"report_op_action", kContact},
    RpcSpec{"m1_contact_bg", kContactsPlugin},
    RpcSpec{"m1_contact_imregstatus", kContactsPlugin},
    RpcSpec{"m1_contact_server_query", kContactsPlugin},
    RpcSpec{"JsonCheckUpdate", kConferenceService},
    RpcSpec{"m2d_report_device", kConferenceService},  // its own XML exchange
    RpcSpec{kDirectoryQueryLabel, kDirectory},
    // History and read states
    RpcSpec{"download_p2p_msg", kImHttp},
    RpcSpec{"download_group_msg", kContact},
    RpcSpec{"download_msg", kImHttps},
    RpcSpec{"download_lately_msg", kImHttps},
    RpcSpec{"get_msg_status", kContact},
    // Rooms and groups
    RpcSpec{"m1_group_add", kRoomControl},
    RpcSpec{"m1_chatroom_member_add", kRoomControl},
    RpcSpec{"m1_chatroom_leave", kRoomControl},
    RpcSpec{"m1_chatroom_members_query", kContactsPlugin},
    RpcSpec{"m1_chatroom_all_members", kRoomControl},
};

}  // namespace

std::span<const RpcSpec> rpcOperations() { return kRpcOperations; }

std::vector<std::string_view> allOperationLabels() {
    std::vector<std::string_view> labels;
    for (int op = 0; op < static_cast<int>(RestOp::kCount); ++op)
        labels.push_back(restSpec(static_cast<RestOp>(op)).label);
    for (const RpcSpec& spec : kRpcOperations)
        labels.push_back(spec.label);
    return labels;
}

bool isListedOperation(std::string_view label) {
    static const std::vector<std::string_view> labels = allOperationLabels();
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

std::mutex& OperationLog::mutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, int>& OperationLog::counts() {
    static auto* c = new std::map<std::string, int>();  // outlives every caller
    return *c;
}

void OperationLog::record(std::string_view label) {
    std::lock_guard lock(mutex());
    ++counts()[std::string(label)];
}

std::map<std::string, int> OperationLog::sent() {
    std::lock_guard lock(mutex());
    return counts();
}

std::vector<std::string> OperationLog::unlisted() {
    std::vector<std::string> out;
    for (const auto& [label, count] : sent())
        if (!isListedOperation(label))
            out.push_back(label);
    return out;
}

}  // namespace net
