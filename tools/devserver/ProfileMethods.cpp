// Account, profile, terminal and session calls beyond sign-in: verification
// codes, registration, passwords, accounts of other platforms, nicknames,
// labels, photos, the registration status of numbers, the welcome picture,
// read states and the expression-pack address.
//
// Failure codes: "1" a request the server cannot use (a missing or malformed
// member), "2" an unknown number or a wrong verification code, "3" a wrong
// password, "5" a number that is already registered.

#include <algorithm>
#include <set>

#include "platform/foundation/Codecs.h"
#include "tools/devserver/Crypto.h"
#include "tools/devserver/Methods.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;

namespace {

constexpr std::size_t kMaxListedNumbers = 1000;
constexpr std::size_t kMaxNicknameBytes = 96;

bool isNumber(std::string_view text) {
    return text.size() >= 3 && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The national number of a number written with or without its dialling code.
std::string nationalForm(std::string_view number) {
    for (std::string_view prefix : {"+86", "0086"}) {
        if (number.starts_with(prefix))
            return std::string(number.substr(prefix.size()));
    }
    return std::string(number);
}

std::string sealedPassword(std::string_view plain, std::string_view key) {
    auto cipher = aes128EcbEncrypt(plain, key);
    return cipher ? foundation::base64Encode(*cipher) : std::string();
}

Json missing(std::string_view member) {
    return rpcReply("1", "missing or malformed " + std::string(member));
}

const Account* accountOf(const ServerContext& context, const std::string& name,
                         std::shared_ptr<const Accounts>& keep) {
    keep = context.accounts.snapshot();
    if (const Account* account = keep->findByMobile(nationalForm(name)))
        return account;
    return keep->findByLoginName(name);
}

std::string currentPassword(const ServerContext& context, const Account& account) {
    return context.users.password(account.mobile).value_or(account.password);
}

bool isPhotoType(std::string_view type) {
    return !type.empty() && type.size() <= 5 &&
           std::all_of(type.begin(), type.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

}  // namespace

void addProfileMethods(RpcTable& table, ServerContext& context) {
    // ----- Verification codes, registration, passwords -----
    table.add("m1_send_verify_code", {Endpoint::kAuth}, [](const RpcCall& call) {
        const std::string mobile = textField(call.params, "mobile");
        if (!isNumber(nationalForm(mobile)))
            return missing("mobile");
        return rpcReply("0", "the code was sent");
    });

    table.add("m1_register_via_mobile", {Endpoint::kAuth}, [&context](const RpcCall& call) {
        const std::string mobile = nationalForm(textField(call.params, "mobile"));
        if (!isNumber(mobile))
            return missing("mobile");
        if (textField(call.params, "verify_code") != UserState::verifyCodeFor(mobile))
            return rpcReply("2", "wrong verification code");
        if (context.accounts.snapshot()->findByMobile(mobile) ||
            context.users.isRegistered(mobile)) {
            return rpcReply("5", "this number is already registered");
        }
        const std::string password = randomDigits(6);
        context.users.setPassword(mobile, password);
        Json reply = rpcReply("0", "registered");
        reply["password"] = password;
        return reply;
    });

    table.add("m1_contact_findPwd", {Endpoint::kAuth}, [&context](const RpcCall& call) {
        std::shared_ptr<const Accounts> keep;
        const Account* account = accountOf(context, textField(call.params, "username"), keep);
        if (!account)
            return rpcReply("2", "no account for this number");
        if (textField(call.params, "verify_code") != UserState::verifyCodeFor(account->mobile))
            return rpcReply("3", "wrong verification code");
        context.users.setPassword(account->mobile, randomDigits(6));
        return rpcReply("0", "a new password was sent");
    });

    table.add("m1_contact_updatePwd", {Endpoint::kContactsPlugin}, [&context](const RpcCall& call) {
        std::shared_ptr<const Accounts> keep;
        const Account* account = accountOf(context, textField(call.params, "username"), keep);
        if (!account)
            return rpcReply("2", "no account for this name");
        const std::string next = textField(call.params, "new_password");
        if (next.empty() || next.size() > 64)
            return missing("new_password");
        if (textField(call.params, "password") != currentPassword(context, *account))
            return rpcReply("3", "wrong password");
        context.users.setPassword(account->mobile, next);
        Json reply = rpcReply("0", "password changed");
        reply["im_username"] = account->username;
        reply["im_pwd"] = sealedPassword(account->xmppPassword, context.config.imPasswordKey);
        reply["sip_username"] = account->sipUsername;
        reply["sip_pwd"] = sealedPassword(account->sipPassword, context.config.imPasswordKey);
        return reply;
    });

    table.add("m1_send_dynamic_pwd", {Endpoint::kAuth}, [&context](const RpcCall& call) {
        const std::string mobile = textField(call.params, "mobile");
        if (!isNumber(mobile))
            return missing("mobile");
        if (!context.accounts.snapshot()->findByMobile(mobile))
            return rpcReply("2", "no account for this number");
        return rpcReply("0", "a one-time password was sent");
    });

    // ----- Accounts of other platforms -----
    table.add("m1_auth_oaccount", {Endpoint::kAuth}, [&context](const RpcCall& call) {
        const std::string account = textField(call.params, "account");
        const std::string opt = textField(call.params, "opt");
        if (account.empty() || opt.empty())
            return missing("account");
        auto mobile = context.users.boundMobile(account, opt);
        if (!mobile)
            return rpcReply("1", "this account is not bound");
        std::shared_ptr<const Accounts> keep;
        const Account* bound = accountOf(context, *mobile, keep);
        Json reply = rpcReply("0", "bound");
        reply["list"] = Json::array({*mobile});
        if (bound)
            reply["pwd"] = currentPassword(context, *bound);
        return reply;
    });

    table.add("m1_banding_oaccount", {Endpoint::kAuth}, [&context](const RpcCall& call) {
        const std::string account = textField(call.params, "account");
        const std::string opt = textField(call.params, "opt");
        const std::string mobile = nationalForm(textField(call.params, "mobile"));
        if (account.empty() || opt.empty() || !isNumber(mobile))
            return missing("account, opt or mobile");
        if (textField(call.params, "ver_code") != UserState::verifyCodeFor(mobile))
            return rpcReply("2", "wrong verification code");
        std::shared_ptr<const Accounts> keep;
        const Account* owner = accountOf(context, mobile, keep);
        if (!owner)
            return rpcReply("3", "no account for this number");
        context.users.bind(account, opt, mobile);
        Json reply = rpcReply("0", "bound");
        reply["pwd"] = currentPassword(context, *owner);
        return reply;
    });

    // ----- Nicknames and labels -----
    table.add("m1_contact_nickname_upd", {Endpoint::kCommon}, [&context](const RpcCall& call) {
        std::shared_ptr<const Accounts> keep;
        const Account* account = accountOf(context, textField(call.params, "username"), keep);
        if (!account)
            return rpcReply("2", "no account for this name");
        const std::string nickname = textField(call.params, "nickname");
        if (nickname.empty() || nickname.size() > kMaxNicknameBytes)
            return missing("nickname");
        context.users.setNickname(account->mobile, nickname);
        return rpcReply("0", "nickname changed");
    });

    table.add("m1_contact_nickname_query", {Endpoint::kCommon}, [&context](const RpcCall& call) {
        std::shared_ptr<const Accounts> keep;
        const Account* account = accountOf(context, textField(call.params, "username"), keep);
        if (!account)
            return rpcReply("2", "no account for this name");
        Json reply = rpcReply("0", "ok");
        reply["nickname"] = context.users.nickname(account->mobile).value_or(account->nickname);
        return reply;
    });

    table.add("m1_contact_label_query", {Endpoint::kCommon}, [&context](const RpcCall& call) {
        std::shared_ptr<const Accounts> keep;
        const Account* account = accountOf(context, textField(call.params, "username"), keep);
        if (!account)
            return rpcReply("2", "no account for this name");
        Json reply = rpcReply("0", "ok");
        reply["labels"] = account->labels;
        return reply;
    });

    table.add("m1_contact_label_batchquery", {Endpoint::kCommon}, [&context](const RpcCall& call) {
        auto list = call.params.find("meblist");
        if (list == call.params.end() || !list->is_array() || list->size() > kMaxListedNumbers)
            return missing("meblist");
        auto accounts = context.accounts.snapshot();
        Json found = Json::array();
        for (const Json& item : *list) {
            if (!item.is_string())
                continue;
            // Numbers may come as messaging addresses.
            const std::string mobile = nationalForm(nodeOf(item.get<std::string>()));
            if (const Account* account = accounts->findByMobile(mobile))
                found.push_back({{"mobile", account->mobile}, {"label", account->labels}});
        }
        Json reply = rpcReply("0", "ok");
        reply["meblist"] = std::move(found);
        return reply;
    });

    // ----- Photos -----
    table.add("m1_contact_photo_upload", {Endpoint::kCommon}, [&context](const RpcCall& call) {
        std::shared_ptr<const Accounts> keep;
        const Account* account = accountOf(context, textField(call.params, "username"), keep);
        if (!account)
            return rpcReply("2", "no account for this name");
        Photo photo{textField(call.params, "photo_type"), textField(call.params, "photo_content"),
                    chinaCompactTime(ServerContext::nowSeconds())};
        if (!isPhotoType(photo.type))
            return missing("photo_type");
        if (photo.content.empty() || photo.content.size() > UserState::kMaxPhotoBytes ||
            !foundation::base64Decode(photo.content)) {
            return missing("photo_content");
        }
        Json reply = rpcReply("0", "photo stored");
        reply["timestamp"] = photo.timestamp;
        context.users.setPhoto(account->mobile, std::move(photo));
        return reply;
    });

    table.add("m1_contact_photo_isUpload", {Endpoint::kCommon}, [&context](const RpcCall& call) {
        std::shared_ptr<const Accounts> keep;
        const Account* account = accountOf(context, textField(call.params, "username"), keep);
        if (!account)
            return rpcReply("2", "no account for this name");
        auto photo = context.users.photo(account->mobile);
        // "0": the server holds a newer photo than the phone's time stamp.
        const bool newer = photo && photo->timestamp != textField(call.params, "timestamp");
        Json reply = rpcReply("0", "ok");
        reply["flag"] = newer ? "0" : "1";
        return reply;
    });

    table.add("m1_contact_photo_query", {Endpoint::kCommon}, [&context](const RpcCall& call) {
        std::shared_ptr<const Accounts> keep;
        const Account* account = accountOf(context, textField(call.params, "username"), keep);
        if (!account)
            return rpcReply("2", "no account for this name");
        auto photo = context.users.photo(account->mobile);
        if (!photo)
            return rpcReply("1", "no photo");
        Json reply = rpcReply("0", "ok");
        reply["photo_type"] = photo->type;
        reply["photo_content"] = photo->content;
        reply["timestamp"] = photo->timestamp;
        return reply;
    });

    // ----- Terminal calls -----
    table.add("get_terminal_cstm", {Endpoint::kContact}, [](const RpcCall& call) {
        Json reply = rpcReply("0", "no newer package");
        reply["currVersion"] = textField(call.params, "currVersion").empty()
                                   ? std::string("0")
                                   : textField(call.params, "currVersion");
        reply["url"] = "";
        return reply;
    });

    table.add("report_op_action", {Endpoint::kContact}, [&context](const RpcCall& call) {
        const std::string user = textField(call.params, "username");
        const std::string relation = textField(call.params, "relation_id");
        if (user.empty() || relation.empty() || relation.size() > 256)
            return missing("username or relation_id");
        const auto now = ServerContext::nowSeconds();
        context.users.addOperation(
            user, Json{{"operator", user},
                       {"relation_id", relation},
                       {"op_type", textField(call.params, "op_type")},
                       {"resource", textField(call.params, "resource")},
                       {"optime", chinaDateTime(now)},
                       {"optime_compact", chinaCompactTime(now)}});
        return rpcReply("0", "ok");
    });

    table.add("get_msg_status", {Endpoint::kContact}, [&context](const RpcCall& call) {
        const std::string user = textField(call.params, "username");
        if (user.empty())
            return missing("username");
        Json data = Json::array();
        for (const Json& op :
             context.users.operationsSince(user, textField(call.params, "lastQueryTime"))) {
            data.push_back("m1_extend_msg@@@kovara-vesko@@@v1.0|||type=" +
                           op.value("op_type", "1") + "|||operator=" + op.value("operator", "") +
                           "|||relation_id=" + op.value("relation_id", "") +
                           "|||optime=" + op.value("optime", ""));
        }
        Json reply = rpcReply("0", "ok");
        reply["queryTime"] = chinaCompactTime(ServerContext::nowSeconds());
        reply["data"] = std::move(data);
        return reply;
    });

    table.add("download_lately_msg", {Endpoint::kImServer}, [](const RpcCall& call) {
        if (textField(call.params, "username").empty())
            return missing("username");
        Json reply = rpcReply("0", "no recent messages");
        reply["file_url"] = "";
        return reply;
    });

    // ----- Contacts plug-in: welcome picture, registration status -----
    table.add("m1_contact_bg", {Endpoint::kContactsPlugin}, [&context](const RpcCall& call) {
        const std::string type = textField(call.params, "device_type");
        Json reply = rpcReply("0", "ok");
        reply["url"] = context.baseUrl + "dfs/download/M00/welcome/" +
                       (type == "pad" ? "bg_pad.jpg" : "bg_phone.jpg");
        reply["switch"] = "0";
        return reply;
    });

    table.add("m1_contact_imregstatus", {Endpoint::kContactsPlugin}, [&context](const RpcCall& call) {
        auto list = call.params.find("userlist");
        if (list == call.params.end() || !list->is_array() || list->size() > kMaxListedNumbers)
            return missing("userlist");
        auto accounts = context.accounts.snapshot();
        std::set<std::string> registered;
        for (const Json& item : *list) {
            if (item.is_string() && accounts->findByMobile(nationalForm(item.get<std::string>())))
                registered.insert(item.get<std::string>());
        }
        Json reply = rpcReply("0", "ok");
        reply["userlist"] = std::vector<std::string>(registered.begin(), registered.end());
        return reply;
    });

    table.add("get_expression_url", {Endpoint::kAuth}, [&context](const RpcCall& call) {
        const std::string mobile = textField(call.params, "mobile");
        if (!context.accounts.snapshot()->findByMobile(nationalForm(mobile)))
            return rpcReply("1", "no account for this number");
        Json reply = rpcReply("0", "ok");
        reply["url"] = context.baseUrl + "dfs/download/M00/expression/exprfile.txt";
        return reply;
    });
}

}  // namespace devserver
