// Account, profile, terminal and session calls beyond sign-in: verification
// codes, registration, passwords, accounts of other platforms, nicknames,
// labels, photos, the registration status of numbers, the welcome picture,
// read states and the expression-pack address.
//
// Failure codes: "1" a request the server cannot use (a missing or malformed
// member), "2" an unknown number or a wrong verification code, "3" a wrong
// password, "5" a number that is already registered. The binding query
// (m1_auth_oaccount) answers "0" with the bound number and its password, or
// "2" for an account bound to no number.

#include <algorithm>
#include <set>

#include "platform/foundation/Codecs.h"
#include "tools/devserver/Caller.h"
#include "tools/devserver/Crypto.h"
#include "tools/devserver/DeploymentFiles.h"
#include "tools/devserver/Methods.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;

namespace {

// Limits the lists of the label batch query and the registration query. A longer list is refused
// as a whole, never cut short, so a caller does not mistake a partial answer for a complete one.
constexpr std::size_t kMaxListedNumbers = 1000;
// Counted in bytes of UTF-8: 96 bytes hold 32 Chinese characters of three bytes each.
constexpr std::size_t kMaxNicknameBytes = 96;

// Takes 3 to 20 ASCII digits and nothing else. A leading "+" fails, so callers that accept
// dialling codes pass the text through nationalForm first.
bool isNumber(std::string_view text) {
    return text.size() >= 3 && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The national number of a number written with or without its dialling code.
std::string nationalForm(std::string_view number) {
    // Takes off one prefix at most: "+8613800000001" and "008613800000001" both become
    // "13800000001". A bare "86" in front and the codes of other countries are left as they are,
    // and "+86" alone becomes empty, which isNumber then refuses.
    for (std::string_view prefix : {"+86", "0086"}) {
        if (number.starts_with(prefix))
            return std::string(number.substr(prefix.size()));
    }
    return std::string(number);
}

// AES-128 in ECB mode, then Base64 so that it fits into JSON. When the encryption fails the result
// is empty, and a reply built with it still goes out with status "0".
std::string sealedPassword(std::string_view plain, std::string_view key) {
    auto cipher = aes128EcbEncrypt(plain, key);
    return cipher ? foundation::base64Encode(*cipher) : std::string();
}

Json missing(std::string_view member) {
    return rpcReply("1", "缺少参数或参数格式不正确: " + std::string(member));
}

// Finds an account by its mobile number, with or without the dialling code, and failing that by
// its login name exactly as sent. The pointer leads into the snapshot that `keep` holds: the
// accounts can be replaced while the server runs, so the caller must keep `keep` alive for as long
// as it uses the account. Null when neither lookup succeeds.
const Account* accountOf(const ServerContext& context, const std::string& name,
                         std::shared_ptr<const Accounts>& keep) {
    keep = context.accounts.snapshot();
    if (const Account* account = keep->findByMobile(nationalForm(name)))
        return account;
    return keep->findByLoginName(name);
}

// A password set at run time goes before the one the account was loaded with. Every comparison has
// to go through here, or the old password would go on working after a change.
std::string currentPassword(const ServerContext& context, const Account& account) {
    return context.users.password(account.mobile).value_or(account.password);
}

// One to five letters or digits: "jpg" passes, "image/png" does not. The cast is needed because
// isalnum is undefined for negative values, which the bytes of non-ASCII text become where char is
// signed.
bool isPhotoType(std::string_view type) {
    return !type.empty() && type.size() <= 5 &&
           std::all_of(type.begin(), type.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

}  // namespace

// Registers each call with the endpoint it is served on. The handlers hold `context` by reference,
// so it must outlive the table. They answer refusals as ordinary replies with a status, and check
// in a fixed order, so that a request with several faults gets the code of the first one.
void addProfileMethods(RpcTable& table, ServerContext& context) {
    // ----- Verification codes, registration, passwords -----
    table.add("m1_send_verify_code", {Endpoint::kAuth}, [](const RpcCall& call) {
        // Nothing is stored: the code is worked out from the number alone by
        // UserState::verifyCodeFor whenever a later call checks it. An unregistered number is
        // accepted, because registration asks for a code before any account exists.
        const std::string mobile = textField(call.params, "mobile");
        if (!isNumber(nationalForm(mobile)))
            return missing("mobile");
        return rpcReply("0", "验证码已发送");
    });

    table.add("m1_register_via_mobile", {Endpoint::kAuth}, [&context](const RpcCall& call) {
        // Brought to the national form before anything else, so that the code, the check for an
        // existing registration and the stored password all use the same key however the number
        // was written.
        const std::string mobile = nationalForm(textField(call.params, "mobile"));
        if (!isNumber(mobile))
            return missing("mobile");
        if (textField(call.params, "verify_code") != UserState::verifyCodeFor(mobile))
            return rpcReply("2", "验证码错误");
        // A number counts as taken when it belongs to a loaded account or was registered at run
        // time. The code is checked first, so "5" is told only to a caller who sent the right one.
        if (context.accounts.snapshot()->findByMobile(mobile) ||
            context.users.isRegistered(mobile)) {
            return rpcReply("5", "该手机号码已注册");
        }
        const std::string password = randomDigits(6);
        context.users.setPassword(mobile, password);
        Json reply = rpcReply("0", "注册成功");
        reply["password"] = password;
        return reply;
    });

    table.add("m1_contact_findPwd", {Endpoint::kAuth}, [&context](const RpcCall& call) {
        std::shared_ptr<const Accounts> keep;
        const Account* account = accountOf(context, textField(call.params, "username"), keep);
        if (!account)
            return rpcReply("2", "该手机号码尚未注册");
        // Checked against the account's own number, since "username" may have been a login name. A
        // wrong code is "3" here, unlike the "2" of registration: "2" already means the unknown
        // account above.
        if (textField(call.params, "verify_code") != UserState::verifyCodeFor(account->mobile))
            return rpcReply("3", "验证码错误");
        context.users.setPassword(account->mobile, randomDigits(6));
        return rpcReply("0", "新密码已通过短信发送");
    });

    table.add("m1_contact_updatePwd", {Endpoint::kContactsPlugin}, [&context](const RpcCall& call) {
        // Without the caller's session "2" too: the app signs in again and asks again.
        const Acting caller = actingCaller(context, call, "username", "2");
        if (!caller)
            return caller.refusal;
        const Account* account = caller.account;
        // An ended session: the app renews it and asks again.
        if (!context.users.sessionValid(account->mobile, textField(call.params, "sessionId")))
            return rpcReply("2", "会话已过期");
        const std::string next = textField(call.params, "new_password");
        // 1 to 64 bytes. This comes before the old password is compared, so an unusable new one is
        // answered with "1" even when the old one is wrong as well.
        if (next.empty() || next.size() > 64)
            return missing("new_password");
        if (textField(call.params, "password") != currentPassword(context, *account))
            return rpcReply("3", "密码错误");
        // Only the sign-in password changes. The messaging and SIP passwords in the reply are the
        // account's own, independent of `next`, and both are sealed with the same key.
        context.users.setPassword(account->mobile, next);
        Json reply = rpcReply("0", "密码修改成功");
        reply["im_username"] = account->username;
        reply["im_pwd"] = sealedPassword(account->xmppPassword, context.config.imPasswordKey);
        reply["sip_username"] = account->sipUsername;
        reply["sip_pwd"] = sealedPassword(account->sipPassword, context.config.imPasswordKey);
        return reply;
    });

    table.add("m1_send_dynamic_pwd", {Endpoint::kAuth}, [&context](const RpcCall& call) {
        const std::string mobile = textField(call.params, "mobile");
        // The number is checked as sent, without nationalForm, so one written with "+86" is
        // refused as malformed.
        if (!isNumber(mobile))
            return missing("mobile");
        if (!context.accounts.snapshot()->findByMobile(mobile))
            return rpcReply("2", "该手机号码尚未注册");
        return rpcReply("0", "动态密码已发送");
    });

    // ----- Accounts of other platforms -----
    table.add("m1_auth_oaccount", {Endpoint::kAuth}, [&context](const RpcCall& call) {
        const std::string account = textField(call.params, "account");
        const std::string opt = textField(call.params, "opt");
        // `opt` tells the platforms apart and is part of the key of the binding: the same account
        // name under "0" and under "1" may be bound to different numbers.
        if (account.empty() || account.size() > 64 || (opt != "0" && opt != "1"))
            return missing("account, opt");
        auto mobile = context.users.boundMobile(account, opt);
        std::shared_ptr<const Accounts> keep;
        // A binding whose number no longer has an account ends as null too and is answered like an
        // account that was never bound. `keep` is declared outside the expression because `bound`
        // is read until the end of the handler.
        const Account* bound = mobile ? accountOf(context, *mobile, keep) : nullptr;
        if (!bound)
            return rpcReply("2", "该帐号尚未绑定手机号码");
        // The bound number's password signs in as it: only for the
        // connection that just authorised this very account on its platform.
        if (!context.microblogs.authorisedOn(cookieValue(call.cookies, kAuthorisedCookie), account,
                                             opt, ServerContext::nowSeconds()))
            return rpcReply("1", kNotAuthorisedHere);
        Json reply = rpcReply("0", "该帐号已绑定手机号码");
        // The bound number as the user name it signs in with: "00", the
        // dialling code and the number.
        const std::string code = bound->countryCode.empty() ? "86" : bound->countryCode;
        // The dialling code is not doubled when the stored number already begins with it: code
        // "852" with "85291234567" gives "0085291234567", with "91234567" it gives "0085291234567"
        // as well. For "86" the code is put in front without looking, so "13800000001" becomes
        // "008613800000001".
        reply["list"] = Json::array(
            {"00" + (bound->mobile.starts_with(code) && code != "86" ? bound->mobile
                                                                     : code + bound->mobile)});
        reply["pwd"] = currentPassword(context, *bound);
        return reply;
    });

    // ----- Nicknames and labels -----
    table.add("m1_contact_nickname_upd", {Endpoint::kCommon}, [&context](const RpcCall& call) {
        const Acting caller = actingCaller(context, call, "username", "2");
        if (!caller)
            return caller.refusal;
        const Account* account = caller.account;
        const std::string nickname = textField(call.params, "nickname");
        // The limit is on bytes, so a nickname in Chinese reaches it with fewer characters than
        // one in Latin letters.
        if (nickname.empty() || nickname.size() > kMaxNicknameBytes)
            return missing("nickname");
        context.users.setNickname(account->mobile, nickname);
        return rpcReply("0", "昵称修改成功");
    });

    table.add("m1_contact_nickname_query", {Endpoint::kCommon}, [&context](const RpcCall& call) {
        // "username" names the person asked about, not the caller, so it is enough that the caller
        // is signed in. The calls that change something use actingCaller, which ties that member
        // to the caller.
        if (const Acting caller = signedInOnly(context, call, "1"); !caller)
            return caller.refusal;
        std::shared_ptr<const Accounts> keep;
        const Account* account = accountOf(context, textField(call.params, "username"), keep);
        if (!account)
            return rpcReply("2", "帐号不存在");
        Json reply = rpcReply("0", "成功");
        // A nickname set through m1_contact_nickname_upd hides the one the account was loaded
        // with.
        reply["nickname"] = context.users.nickname(account->mobile).value_or(account->nickname);
        return reply;
    });

    table.add("m1_contact_label_query", {Endpoint::kCommon}, [&context](const RpcCall& call) {
        if (const Acting caller = signedInOnly(context, call, "1"); !caller)
            return caller.refusal;
        std::shared_ptr<const Accounts> keep;
        const Account* account = accountOf(context, textField(call.params, "username"), keep);
        if (!account)
            return rpcReply("2", "帐号不存在");
        Json reply = rpcReply("0", "成功");
        reply["labels"] = account->labels;
        return reply;
    });

    table.add("m1_contact_label_batchquery", {Endpoint::kCommon}, [&context](const RpcCall& call) {
        if (const Acting caller = signedInOnly(context, call, "1"); !caller)
            return caller.refusal;
        auto list = call.params.find("meblist");
        if (list == call.params.end() || !list->is_array() || list->size() > kMaxListedNumbers)
            return missing("meblist");
        // One snapshot serves the whole list, so the labels in a reply belong together even if the
        // accounts are replaced meanwhile.
        auto accounts = context.accounts.snapshot();
        Json found = Json::array();
        for (const Json& item : *list) {
            // An item that is not a string is skipped and does not spoil the rest of the list.
            if (!item.is_string())
                continue;
            // Numbers may come as messaging addresses.
            const std::string mobile = nationalForm(nodeOf(item.get<std::string>()));
            // Unknown numbers are left out and a number sent twice is answered twice, so the
            // caller has to match the rows by "mobile" and not by position. That member is the
            // account's number, which may differ from the form that was sent.
            if (const Account* account = accounts->findByMobile(mobile))
                found.push_back({{"mobile", account->mobile}, {"label", account->labels}});
        }
        Json reply = rpcReply("0", "成功");
        reply["meblist"] = std::move(found);
        return reply;
    });

    // ----- Photos -----
    table.add("m1_contact_photo_upload", {Endpoint::kCommon}, [&context](const RpcCall& call) {
        const Acting caller = actingCaller(context, call, "username", "1");
        if (!caller)
            return caller.refusal;
        const Account* account = caller.account;
        // The time stamp is the server's, not the phone's. It serves as the version of the photo:
        // the phone keeps it from this reply and sends it back to m1_contact_photo_isUpload.
        Photo photo{textField(call.params, "photo_type"), textField(call.params, "photo_content"),
                    chinaCompactTime(ServerContext::nowSeconds())};
        if (!isPhotoType(photo.type))
            return missing("photo_type");
        // The size is that of the Base64 text and is tested before decoding, so an oversized photo
        // is refused without being decoded. Decoding only proves the text well formed; the text
        // itself is stored.
        if (photo.content.empty() || photo.content.size() > UserState::kMaxPhotoBytes ||
            !foundation::base64Decode(photo.content)) {
            return missing("photo_content");
        }
        Json reply = rpcReply("0", "头像上传成功");
        // Has to be read before the next line moves `photo` away.
        reply["timestamp"] = photo.timestamp;
        context.users.setPhoto(account->mobile, std::move(photo));
        return reply;
    });

    // The own photo's check ("flag" "0") and another person's ("1").
    table.add("m1_contact_photo_isUpload", {Endpoint::kCommon}, [&context](const RpcCall& call) {
        if (const Acting caller = signedInOnly(context, call, "1"); !caller)
            return caller.refusal;
        std::shared_ptr<const Accounts> keep;
        const Account* account = accountOf(context, textField(call.params, "username"), keep);
        if (!account)
            return rpcReply("2", "帐号不存在");
        auto photo = context.users.photo(account->mobile);
        // "0": the server holds a newer photo than the phone's time stamp.
        const bool newer = photo && photo->timestamp != textField(call.params, "timestamp");
        Json reply = rpcReply("0", "成功");
        reply["flag"] = newer ? "0" : "1";
        return reply;
    });

    table.add("m1_contact_photo_query", {Endpoint::kCommon}, [&context](const RpcCall& call) {
        if (const Acting caller = signedInOnly(context, call, "1"); !caller)
            return caller.refusal;
        std::shared_ptr<const Accounts> keep;
        const Account* account = accountOf(context, textField(call.params, "username"), keep);
        if (!account)
            return rpcReply("2", "帐号不存在");
        auto photo = context.users.photo(account->mobile);
        // Status "1" stands for "no photo" in this call, while an unknown person is "2".
        if (!photo)
            return rpcReply("1", "没有头像");
        Json reply = rpcReply("0", "成功");
        reply["photo_type"] = photo->type;
        reply["photo_content"] = photo->content;
        reply["timestamp"] = photo->timestamp;
        return reply;
    });

    // ----- Terminal calls -----
    // The deployment's package is offered to a terminal that has another
    // version; one that has it hears there is nothing newer.
    table.add("get_terminal_cstm", {Endpoint::kContact}, [&context](const RpcCall& call) {
        // Versions are compared for equality only, so a terminal with a higher version is offered
        // the package too. The empty address goes with "nothing newer".
        if (textField(call.params, "currVersion") == kCustomInfoVersion) {
            Json reply = rpcReply("0", "没有新的定制包");
            reply["currVersion"] = kCustomInfoVersion;
            reply["url"] = "";
            return reply;
        }
        Json reply = rpcReply("0", "成功");
        reply["currVersion"] = kCustomInfoVersion;
        reply["url"] = customInfoPackageUrl(context);
        return reply;
    });

    // The caller's operation, kept for the caller's other terminals.
    table.add("report_op_action", {Endpoint::kContact}, [&context](const RpcCall& call) {
        const Acting caller = actingCaller(context, call, "username", "1");
        if (!caller)
            return caller.refusal;
        const std::string& user = caller.account->mobile;
        const std::string relation = textField(call.params, "relation_id");
        // The identifier may have 1 to 256 bytes. "op_type" and "resource" are stored as textField
        // gives them, without a check.
        if (relation.empty() || relation.size() > 256)
            return missing("relation_id");
        // Read once, so that both forms of the time below describe the same second.
        const auto now = ServerContext::nowSeconds();
        // The operator is the caller's account, not a member of the request, so an operation
        // cannot be entered under another name. "optime" is the form that get_msg_status puts into
        // its lines; the compact one has the form of the "queryTime" it hands out.
        context.users.addOperation(
            user, Json{{"operator", user},
                       {"relation_id", relation},
                       {"op_type", textField(call.params, "op_type")},
                       {"resource", textField(call.params, "resource")},
                       {"optime", chinaDateTime(now)},
                       {"optime_compact", chinaCompactTime(now)}});
        return rpcReply("0", "成功");
    });

    table.add("get_msg_status", {Endpoint::kContact}, [&context](const RpcCall& call) {
        const Acting caller = actingCaller(context, call, "username", "1");
        if (!caller)
            return caller.refusal;
        const std::string& user = caller.account->mobile;
        Json data = Json::array();
        // Only the caller's own operations are read, from the time the phone sends as
        // "lastQueryTime".
        for (const Json& op :
             context.users.operationsSince(user, textField(call.params, "lastQueryTime"))) {
            // Each operation becomes one text of "|||"-separated fields. The fallbacks apply only
            // when a key is absent; report_op_action always writes these keys, so a type stored as
            // an empty text stays empty and does not become "1". The resource is not passed on.
            data.push_back("m1_extend_msg@@@kovara-vesko@@@v1.0|||type=" +
                           op.value("op_type", "1") + "|||operator=" + op.value("operator", "") +
                           "|||relation_id=" + op.value("relation_id", "") +
                           "|||optime=" + op.value("optime", ""));
        }
        Json reply = rpcReply("0", "成功");
        // Taken from the server's clock, so a phone that returns it as "lastQueryTime" does not
        // depend on its own clock being right.
        reply["queryTime"] = chinaCompactTime(ServerContext::nowSeconds());
        reply["data"] = std::move(data);
        return reply;
    });

    table.add("download_lately_msg", {Endpoint::kImServer}, [&context](const RpcCall& call) {
        if (const Acting caller = actingCaller(context, call, "username", "1"); !caller)
            return caller.refusal;
        // There is never a file to fetch: success with an empty address tells the app that nothing
        // is waiting.
        Json reply = rpcReply("0", "没有最近的消息");
        reply["file_url"] = "";
        return reply;
    });

    // ----- Contacts plug-in: welcome picture, registration status -----
    table.add("m1_contact_bg", {Endpoint::kContactsPlugin}, [&context](const RpcCall& call) {
        const std::string type = textField(call.params, "device_type");
        Json reply = rpcReply("0", "成功");
        // "pad" has to match exactly; any other device type, a missing one included, gets the
        // phone's picture. The path is appended without a slash, so baseUrl must end in one.
        reply["url"] = context.baseUrl + "dfs/download/M00/welcome/" +
                       (type == "pad" ? "bg_pad.png" : "bg_phone.png");
        reply["switch"] = "0";
        return reply;
    });

    table.add(
        "m1_contact_imregstatus", {Endpoint::kContactsPlugin}, [&context](const RpcCall& call) {
            if (const Acting caller = actingCaller(context, call, "username", "1"); !caller)
                return caller.refusal;
            auto list = call.params.find("userlist");
            if (list == call.params.end() || !list->is_array() || list->size() > kMaxListedNumbers)
                return missing("userlist");
            auto accounts = context.accounts.snapshot();
            // The set removes repeated entries and sorts the answer. It holds the numbers as they
            // were sent, so the app can match them to its own list: "+8613800000001" and
            // "13800000001" are one account but two entries. Unknown numbers and items that are
            // not strings are left out.
            std::set<std::string> registered;
            for (const Json& item : *list) {
                if (item.is_string() &&
                    accounts->findByMobile(nationalForm(item.get<std::string>())))
                    registered.insert(item.get<std::string>());
            }
            Json reply = rpcReply("0", "成功");
            reply["userlist"] = std::vector<std::string>(registered.begin(), registered.end());
            return reply;
        });

    table.add("get_expression_url", {Endpoint::kAuth}, [&context](const RpcCall& call) {
        const std::string mobile = textField(call.params, "mobile");
        // An unknown number is answered with "1" in this call, not with the "2" that the account
        // lookups above use.
        if (!context.accounts.snapshot()->findByMobile(nationalForm(mobile)))
            return rpcReply("1", "该手机号码尚未注册");
        Json reply = rpcReply("0", "成功");
        reply["url"] = context.baseUrl + "dfs/download/M00/expression/exprfile.txt";
        return reply;
    });
}

}  // namespace devserver
