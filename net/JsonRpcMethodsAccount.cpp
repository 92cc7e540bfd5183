// Account, profile and terminal calls: sign-in, verification codes,
// registration, passwords, account binding, nicknames, labels, photos, the
// terminal customisation and operation reports, and the one-key registration.

#include <filesystem>

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "net/JsonRpcMethodsInternal.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/SafeName.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageTransform.h"

using foundation::Json;
using foundation::Status;
using net::detail::copyInput;
using net::detail::setIfPresent;

namespace {

// Gives the stored text under `key`, or nothing when the entry is absent or of another type.
// Callers can't tell these two cases apart.
std::optional<std::string> defaultsText(MySingleton& app, std::string_view key) {
    auto value = app.userDefaults().object(key);
    if (value && value->is_string())
        return value->get<std::string>();
    return std::nullopt;
}

// Stores a reply member under a defaults key; an absent member removes the key.
void storeMember(MySingleton& app, std::string_view key, const Json& reply,
                 std::string_view member) {
    // Works on the text form of the member, for values the app reads back as plain text through
    // defaultsText. Shown texts go through storeShownText instead.
    auto value = foundation::jsonMemberText(reply, member);
    app.userDefaults().set(key, value ? Json(*value) : Json());
}

// A nickname or a label is shown as it stands: only a JSON string is one.
void storeShownText(MySingleton& app, std::string_view key, const Json& reply,
                    std::string_view member) {
    auto value = foundation::jsonMemberString(reply, member);
    // A reply without the text stores null here, so signing in never leaves the nickname or label
    // of the account before it. refreshShownText does the opposite and keeps the old text.
    app.userDefaults().set(key, value ? Json(*value) : Json());
}

}  // namespace

namespace net::detail {

// Replaces the stored text only when the reply holds a JSON string. With a missing member, a
// number or null it leaves the old text alone and returns false, which tells the caller there is
// nothing to synchronize. An empty string is still a string, so it does replace the old text.
bool refreshShownText(MySingleton& app, std::string_view key, const Json& reply,
                      std::string_view member) {
    auto value = foundation::jsonMemberString(reply, member);
    if (!value)
        return false;
    app.userDefaults().set(key, Json(std::move(*value)));
    return true;
}

}  // namespace net::detail

namespace {

// Only the exact model text "iPad" yields "ipad"; every other value, an empty one included, is
// reported as "iphone".
std::string deviceType(const MySingleton& app) {
    return app.getCurrentDeviceModel() == "iPad" ? "ipad" : "iphone";
}

// Avatars are shown with softened corners.
constexpr double kAvatarCornerShare = 0.125;

}  // namespace

// ===== Sign-in =====

void JsonRpcMethods::storeSignIn(const Json& input, const Json& reply) {
    // Called by signIn once the notice status is "0", so `reply` is an accepted sign-in. The
    // values come from two places: the account data from the reply, the password from what the
    // user entered.
    storeMember(app_, kUserNameKey, reply, "username");
    // The password is taken from the request's own input under its prefixed key. It is overwritten
    // only when present, so an input without one leaves the stored password as it was.
    if (auto password = foundation::jsonMemberText(input, "141_password"))
        app_.setUserPassword(*password);
    // These four are handed on as optionals, so the setters are called even when the reply lacks
    // the member. The password above and the mobile below are set only when there is a value.
    app_.setIMAccount(foundation::jsonMemberText(reply, "im_username"));
    app_.setIMPassword(foundation::jsonMemberText(reply, "im_pwd"));
    app_.setSipAccount(foundation::jsonMemberText(reply, "sip_username"));
    app_.setSipPassword(foundation::jsonMemberText(reply, "sip_pwd"));
    storeShownText(app_, kUserNickNameKey, reply, "nickname");
    storeMember(app_, kUserBindingKey, reply, "isBinding");
    // A reply without a mobile keeps the stored one, which other calls here send as their username
    // and storeOthersPicture compares with to recognise the user's own number.
    if (auto mobile = foundation::jsonMemberText(reply, "mobile"))
        app_.setUserMobile(*mobile);
    storeShownText(app_, kUserLabelKey, reply, "labels");
    // The session id of an earlier sign-in does not belong to this account, so it is replaced by
    // the "none" text. JsonUpdateUserPassword sends whatever is stored here.
    app_.setUserSessionId(std::string(kNoSessionIdText));
    // One synchronize after the last write covers the whole set of defaults entries.
    app_.userDefaults().synchronize();
}

// The common path of both JsonSignInV2 forms: it builds the body, posts it, turns the outcome into
// a notice dictionary, stores the account on success and then calls `done`. `done` also runs after
// a failure, with the notice describing it and the transport error beside it, and it must not be
// empty because it is called unchecked.
void JsonRpcMethods::signIn(const Json& input, std::string_view type, std::string_view version,
                            const std::string& endpoint,
                            std::function<void(Json notice, Status)> done) {
    Json body = envelope(type, version);
    // The third argument is the key read from the caller's input, the fourth the member written to
    // the body: "141_username" becomes "username". The other wrappers use the same pattern with
    // their own prefixes.
    copyInput(body, input, "141_username", "username");
    copyInput(body, input, "141_password", "password");
    body["appid"] = app_.getCurrentAppID();
    body["timestamp"] = "";
    // The call returns before the reply arrives, so the handler holds its own copy of `input` for
    // storeSignIn and a shared reference that keeps the client alive until then.
    callMethodV334(endpoint, std::string(type), body,
                   [self = shared_from_this(), input, done = std::move(done)](
                       const std::string&, int, const Json& result, const Status& error) {
                       // The notice status is either the server's own status text or the
                       // request-error text, so the single comparison with "0" rules out both a
                       // refused sign-in and a request that got no usable answer.
                       Json notice = noticeFor(result, error, {});
                       // The account is stored before anyone hears of the success.
                       if (notice["json_notice_status"] == "0")
                           self->storeSignIn(input, result);
                       done(std::move(notice), error);
                   });
}

// The notice form. The transport error is dropped here because the notice already carries the
// failure in its status.
void JsonRpcMethods::JsonSignInV2(const Json& input) {
    signIn(input, "m1_contact_voktlogin", "1.0",
           addresses().httpServer("/auth/apis/m1_contact_voktlogin/v1.0"),
           [self = shared_from_this()](Json notice, Status) {
               self->post(kJsonSignInNotice, std::move(notice));
           });
}

// The callback form uses another method and version than the notice form and posts no
// notification. What the caller receives is the notice dictionary, not the raw reply as with
// callbackReporter.
void JsonRpcMethods::JsonSignInV2(const Json& input, Callback callback) {
    signIn(input, "m1_contact_login", "2.0",
           addresses().getJsonUrlV2ByType("m1_contact_login", "9102"),
           [callback = std::move(callback)](Json notice, Status error) {
               // An empty callback is allowed. The account has already been stored by signIn at
               // this point, so the sign-in takes effect either way.
               if (callback)
                   callback(notice, error);
           });
}

// ===== Verification codes, registration, passwords =====

void JsonRpcMethods::JsonSendVerifyCode(const Json& input) {
    Json body = envelope("m1_send_verify_code");
    copyInput(body, input, "142_mobile", "mobile");
    body["appid"] = app_.getCurrentAppID();
    callMethodV334(addresses().getJsonUrlByType("m1_send_verify_code", "9102"),
                   "m1_send_verify_code", body, noticeReporter(kJsonSendVerifyCodeNotice));
}

// Takes the mobile directly instead of through a prefixed input key, and hands the outcome to the
// callback without posting a notice.
void JsonRpcMethods::JsonSendVerifycodeByMobile(const std::string& mobile, Callback callback) {
    Json body = envelope("m1_send_verify_code");
    body["mobile"] = mobile;
    callMethodV334(addresses().getJsonUrlByType("m1_send_verify_code", "9102"),
                   "m1_send_verify_code", body, callbackReporter(std::move(callback)));
}

void JsonRpcMethods::JsonRegisterKerul(const Json& input) {
    // The envelope version and the address have to agree: "2.0" goes with the V2 address used
    // below.
    Json body = envelope("m1_register_via_mobile", "2.0");
    copyInput(body, input, "143_mobile", "mobile");
    copyInput(body, input, "143_verify_code", "verify_code");
    body["appid"] = app_.getCurrentAppID();
    // The `false` lets the "password" member into the notice whenever the reply has it, not just
    // with status "0".
    callMethodV334(addresses().getJsonUrlV2ByType("m1_register_via_mobile", "9102"),
                   "m1_register_via_mobile", body,
                   noticeReporter(kJsonRegisterKerulNotice, {{"password", false}}));
}

void JsonRpcMethods::JsonForgotPassword(const Json& input) {
    Json body = envelope("m1_contact_findPwd", "2.0");
    copyInput(body, input, "148_username", "username");
    copyInput(body, input, "148_verifyCode", "verify_code");
    body["appid"] = app_.getCurrentAppID();
    callMethodV334(addresses().getJsonUrlV2ByType("m1_contact_findPwd", "9102"),
                   "m1_contact_findPwd", body, noticeReporter(kJsonForgotPasswordNotice));
}

void JsonRpcMethods::JsonUpdateUserPassword(const std::vector<std::string>& passwords,
                                            Callback callback) {
    // `passwords` is read by position, the old one first and the new one second. Missing entries
    // are left out of the body rather than sent empty: one entry sends "password" alone, an empty
    // list sends neither, and the request goes out in each case.
    Json body = envelope("m1_contact_updatePwd", "2.0");
    setIfPresent(body, "username", defaultsText(app_, kUserNameKey));
    if (passwords.size() > 0)
        body["password"] = passwords[0];
    if (passwords.size() > 1)
        body["new_password"] = passwords[1];
    body["sessionId"] = app_.getUserSessionId();
    body["appid"] = app_.getCurrentAppID();
    // Sent through callMethod, so the body is labelled "application/json", while the other
    // wrappers in this group use callMethodV334 and its text/plain type.
    callMethod(addresses().contactsPlugin(), "m1_contact_updatePwd", body,
               callbackReporter(std::move(callback)));
}

// ===== Accounts of other platforms =====

void JsonRpcMethods::JsonQueryBindingOtherAccount(const Json& input) {
    // Both extra members, "pwd" and "list", reach the notice whatever the status is, so an
    // observer has to check the status before it relies on them.
    Json body = envelope("m1_auth_oaccount");
    copyInput(body, input, "145_account", "account");
    copyInput(body, input, "145_opt", "opt");
    callMethodV334(
        addresses().getJsonUrlByType("m1_auth_oaccount", "9102"), "m1_auth_oaccount", body,
        noticeReporter(kJsonRequestOtherAccountNotice, {{"pwd", false}, {"list", false}}));
}

void JsonRpcMethods::JsonBindingOtherAccount(const Json& input) {
    // With `action` false the envelope goes out without its "action" member. Here "pwd" is passed
    // on only with status "0", unlike in JsonQueryBindingOtherAccount.
    Json body = envelope("m1_banding_oaccount", {}, /*action=*/false);
    copyInput(body, input, "146_account", "account");
    copyInput(body, input, "146_opt", "opt");
    copyInput(body, input, "146_mobile", "mobile");
    copyInput(body, input, "146_ver_code", "ver_code");
    callMethodV334(addresses().getJsonUrlByType("m1_banding_oaccount", "9102"),
                   "m1_banding_oaccount", body,
                   noticeReporter(kJsonBindingOtherAccountNotice, {{"pwd", true}}));
}

// ===== Nicknames and labels =====

void JsonRpcMethods::JsonSetNickName(const Json& input) {
    // Only sends the new nickname. The copy under kUserNickNameKey is not changed here;
    // JsonQueryOwnNickName brings it up to date from the server.
    Json body = envelope("m1_contact_nickname_upd");
    copyInput(body, input, "144_username", "username");
    copyInput(body, input, "144_nickname", "nickname");
    callMethodV334(addresses().getJsonUrlByType("m1_contact_nickname_upd", "9106"),
                   "m1_contact_nickname_upd", body, noticeReporter(kJsonSetNickNameNotice));
}

// Sends the same request as the notice form, but the caller gets the reply itself and no
// notification is posted.
void JsonRpcMethods::JsonSetNickName(const Json& input, Callback callback) {
    Json body = envelope("m1_contact_nickname_upd");
    copyInput(body, input, "144_username", "username");
    copyInput(body, input, "144_nickname", "nickname");
    callMethodV334(addresses().getJsonUrlByType("m1_contact_nickname_upd", "9106"),
                   "m1_contact_nickname_upd", body, callbackReporter(std::move(callback)));
}

// The silent style: the result lands in the user defaults and nobody is told, neither on success
// nor on failure.
void JsonRpcMethods::JsonQueryOwnNickName() {
    Json body = envelope("m1_contact_nickname_query");
    // The nickname query names the user by mobile, whereas JsonQueryOwnLabel sends the stored user
    // name.
    body["username"] = app_.getUserMobile();
    callMethodV334(addresses().getJsonUrlByType("m1_contact_nickname_query", "9106"),
                   "m1_contact_nickname_query", body,
                   [self = shared_from_this()](const std::string&, int, const Json& result,
                                               const Status& error) {
                       // The status is an optional text, and an absent one also compares unequal
                       // to "0", so a reply without a status is treated as a failure.
                       if (!error.isOk() || foundation::jsonMemberText(result, "status") != "0")
                           return;
                       // A reply with status "0" but no nickname text keeps the stored one, and
                       // then there is nothing to synchronize.
                       if (net::detail::refreshShownText(self->app_, kUserNickNameKey, result,
                                                         "nickname"))
                           self->app_.userDefaults().synchronize();
                   });
}

void JsonRpcMethods::JsonQueryOtherNickNameByMobile(const std::string& mobile, Callback callback) {
    Json body = envelope("m1_contact_nickname_query");
    body["username"] = mobile;
    callMethodV334(addresses().getJsonUrlByType("m1_contact_nickname_query", "9106"),
                   "m1_contact_nickname_query", body, callbackReporter(std::move(callback)));
}

void JsonRpcMethods::JsonQueryOwnLabel() {
    Json body = envelope("m1_contact_label_query");
    // Flag "0" asks for the user's own label, "1" in JsonQueryOtherLabelByMobile for that of the
    // given mobile. The photo query uses the same two values.
    body["flag"] = "0";
    setIfPresent(body, "username", defaultsText(app_, kUserNameKey));
    callMethodV334(addresses().getJsonUrlByType("m1_contact_label_query", "9106"),
                   "m1_contact_label_query", body,
                   [self = shared_from_this()](const std::string&, int, const Json& result,
                                               const Status& error) {
                       if (!error.isOk() || foundation::jsonMemberText(result, "status") != "0")
                           return;
                       // As with the nickname, a reply that brings no label text leaves the stored
                       // label untouched.
                       if (net::detail::refreshShownText(self->app_, kUserLabelKey, result,
                                                         "labels"))
                           self->app_.userDefaults().synchronize();
                   });
}

void JsonRpcMethods::JsonQueryOtherLabelByMobile(const std::string& mobile, Callback callback) {
    Json body = envelope("m1_contact_label_query");
    body["flag"] = "1";
    body["username"] = mobile;
    callMethodV334(addresses().getJsonUrlByType("m1_contact_label_query", "9106"),
                   "m1_contact_label_query", body, callbackReporter(std::move(callback)));
}

// One request for many mobiles. A transport error, a status other than "0" or an empty list ends
// without a notice, so observers must not wait for one.
void JsonRpcMethods::JsonQueryBatchLabel(const std::vector<std::string>& mobiles) {
    Json body = envelope("m1_contact_label_batchquery", {}, /*action=*/false);
    body["meblist"] = mobiles;
    callMethodV334(addresses().getJsonUrlByType("m1_contact_label_batchquery", "9106"),
                   "m1_contact_label_batchquery", body,
                   [self = shared_from_this()](const std::string&, int, const Json& result,
                                               const Status& error) {
                       if (!error.isOk() || foundation::jsonMemberText(result, "status") != "0")
                           return;
                       // A status of "0" was just read from `result`, so it is an object and can
                       // be searched for the member.
                       auto list = result.find("meblist");
                       if (list == result.end() || !list->is_array() || list->empty())
                           return;
                       // The object of this notice is the bare array from the reply, without a
                       // status dictionary around it.
                       self->post(kJsonQueryBatchLabelNotice, *list);
                   });
}

// ===== Photos =====

void JsonRpcMethods::JsonSetPersonalPicture(const Json& input) {
    // The photo type and content come from the caller's input as they are; nothing is encoded or
    // stored here. The reply's "timestamp" joins the notice on status "0" only.
    Json body = envelope("m1_contact_photo_upload");
    setIfPresent(body, "username", defaultsText(app_, kUserNameKey));
    copyInput(body, input, "147_photo_type", "photo_type");
    copyInput(body, input, "147_photo_content", "photo_content");
    callMethodV334(addresses().getJsonUrlByType("m1_contact_photo_upload", "9106"),
                   "m1_contact_photo_upload", body,
                   noticeReporter(kJsonSetPersonalPictureNotice, {{"timestamp", true}}));
}

// First half of a two-step refresh: it sends the stored timestamp, and the reply decides whether
// JsonDownLoadPersonalPicture follows. Any other outcome ends silently.
void JsonRpcMethods::JsonQueryIsUploadPersonalPicture() {
    Json body = envelope("m1_contact_photo_isUpload");
    body["flag"] = "0";
    setIfPresent(body, "username", defaultsText(app_, kUserNameKey));
    setIfPresent(body, "timestamp", defaultsText(app_, kUserTimeStampKey));
    callMethodV334(addresses().httpServer("/common/apis/m1_contact_photo_isUpload/v1.0"),
                   "m1_contact_photo_isUpload", body,
                   [self = shared_from_this()](const std::string&, int, const Json& result,
                                               const Status& error) {
                       // Both values must be "0": the status says the query worked, the reply's
                       // flag that the picture is to be fetched. This flag is separate from the
                       // "0" sent in the request.
                       if (error.isOk() && foundation::jsonMemberText(result, "status") == "0" &&
                           foundation::jsonMemberText(result, "flag") == "0") {
                           self->JsonDownLoadPersonalPicture();
                       }
                   });
}

// Fetches the user's own picture and hands it to observers in a notice. It writes no file and no
// cache entry, unlike the path through storeOthersPicture.
void JsonRpcMethods::JsonDownLoadPersonalPicture() {
    Json body = envelope("m1_contact_photo_query");
    body["flag"] = "0";
    setIfPresent(body, "username", defaultsText(app_, kUserNameKey));
    callMethodV334(addresses().getJsonUrlV1ByType("m1_contact_photo_query", "9106"),
                   "m1_contact_photo_query", body,
                   [self = shared_from_this()](const std::string&, int, const Json& result,
                                               const Status& error) {
                       if (!error.isOk() || foundation::jsonMemberText(result, "status") != "0")
                           return;
                       Json notice = {{"json_notice_status", "0"}};
                       // The three members are required together. The return leaves the whole
                       // handler, so a half-filled notice is never posted.
                       for (auto member : {"photo_type", "photo_content", "timestamp"}) {
                           if (!foundation::jsonHasMember(result, member))
                               return;
                           // Each member keeps its JSON type and gets the notice prefix:
                           // "photo_type" becomes "json_notice_photo_type".
                           notice[std::string("json_notice_") + member] = result[member];
                       }
                       self->post(kJsonDownLoadPersonalPictureNotice, std::move(notice));
                   });
}

void JsonRpcMethods::JsonDownloadOthersPicture(const Json& input, std::function<void()> done) {
    Json body = envelope("m1_contact_photo_query");
    body["flag"] = "1";
    copyInput(body, input, "1415_username", "username");
    // The number is kept apart for the handler because it names the file, the cache entry and the
    // notice; nothing in the reply is used to tell whose picture it is.
    const std::string number = foundation::jsonMemberTextOr(input, "1415_username");
    // Runs when the reply's handler has run or was dropped unrun.
    std::shared_ptr<void> ended(nullptr, [done = std::move(done)](void*) {
        // A shared_ptr runs its deleter even for a null pointer, once, when the last copy goes.
        // The handler below holds the reference, so `done` follows the handler's destruction, and
        // copies of the handler do not make it run twice.
        if (done)
            done();
    });
    // `ended` is moved into the handler, so no reference stays behind in this function to delay
    // `done`.
    callMethodV334(addresses().getJsonUrlV1ByType("m1_contact_photo_query", "9106"),
                   "m1_contact_photo_query", body,
                   [self = shared_from_this(), number, ended = std::move(ended)](
                       const std::string&, int, const Json& result, const Status& error) {
                       // This early return needs no call to `done`, since releasing the handler
                       // takes care of it.
                       if (!error.isOk())
                           return;
                       self->storeOthersPicture(number, result);
                   });
}

// The picture's file name is made of the number and two server fields, so it
// is checked as one plain file name before anything is written; a name that
// fails stores nothing and announces nothing, like a failed write.
void JsonRpcMethods::storeOthersPicture(const std::string& number, const Json& reply) {
    // Runs in the completion of JsonDownloadOthersPicture. A bad status or a missing field ends it
    // before any change; after that the steps are name check, decoding, cache, file, recorded name
    // and finally the notices.
    auto type = foundation::jsonMemberText(reply, "photo_type");
    auto content = foundation::jsonMemberText(reply, "photo_content");
    auto timestamp = foundation::jsonMemberText(reply, "timestamp");
    if (foundation::jsonMemberText(reply, "status") != "0" || !type || !content || !timestamp)
        return;

    // The user's own number can be asked for as well. Its picture gets the app's own avatar name
    // instead of a built one, and a second notice at the end.
    const bool own = number == app_.getUserMobile();
    // For another number the name is built from its parts: number 100, timestamp 20 and type png
    // give "image100_20_.png". A new timestamp therefore means a new file name.
    std::string name = own ? app_.getUserAvatarImageName("jpg")
                           : "image" + number + "_" + *timestamp + "_." + *type;
    const std::filesystem::path folder = app_.getUserAvatarImagePath();
    auto target = foundation::safeJoin(folder, name);
    if (!target)
        return;

    auto bytes =
        foundation::base64Decode(*content, foundation::Base64Decoding::IgnoreUnknownCharacters);
    // A Base64 failure is turned into a failed image result, so it takes the same way as bytes
    // that are no picture: nothing is stored, but the notice still goes out.
    auto image = bytes ? media::decodeImage(*bytes)
                       : foundation::Result<media::Image>(Status::error("not Base64"));
    if (image) {
        // The old file is removed only once the new picture has decoded, so an unreadable reply
        // leaves the earlier avatar in place.
        app_.deleteLocalOldImageForPhone(number);
        const media::Image& picture = *image;
        // Dividing by the scale turns pixels into points. A picture of 400 by 300 pixels at scale
        // 2 has a shorter side of 150 points, which gives a corner radius of 150 * 0.125 = 18.75.
        const double shorter =
            std::min(picture.pixelWidth(), picture.pixelHeight()) / picture.scale();
        media::Image rounded = media::withRoundedCorners(picture, shorter * kAvatarCornerShare);
        // The cache is filled before the file is written, so the new picture can be shown from
        // memory even when encoding or writing fails.
        GlobalCache::cacheObject(rounded, number, GlobalCache::kAvatar);
        // PNG comes first because it can keep the rounded corners transparent; JPEG has no alpha
        // channel and serves only when PNG encoding fails.
        auto encoded = media::pngRepresentation(rounded);
        if (!encoded)
            encoded = media::jpegRepresentation(rounded, 1.0);
        // A failure here returns before the notices, unlike a failed decode, which still announces
        // the number.
        if (!encoded || !foundation::files::writeAtomically(*target, *encoded).isOk())
            return;
        // Recorded after the write succeeded, so the name stored for the number refers to a file
        // that was written.
        app_.setSaveImageFile(number, name);
    }
    // Announced also for a picture that did not decode, so observers redraw
    // with what they have.
    post(kJsonDownloadOthersPictureNotice, Json{{"Json_notice_phoneNum", number}});
    // Posted in addition to the general notice and after it, with a null object because it
    // concerns only the user's own avatar.
    if (own)
        post(kReloadAvatarNotice, nullptr);
}

// ===== Terminal calls =====

void JsonRpcMethods::JsonQueryCustomInfoAndCallBack(Callback callback) {
    // The reply goes to the callback as it is; this method does not update the stored custom info
    // version it sends.
    Json body = envelope("get_terminal_cstm");
    body["appid"] = app_.getCurrentAppID();
    body["deviceType"] = deviceType(app_);
    body["username"] = app_.getUserMobile();
    body["currVersion"] = app_.getCustomInfoVersion();
    callMethodV334(addresses().getJsonUrlByType("get_terminal_cstm", "9110"), "get_terminal_cstm",
                   body, callbackReporter(std::move(callback)));
}

void JsonRpcMethods::JsonReportOperation(const Json& input, Callback callback) {
    // The input keys here have a "key_" prefix instead of a number. The user and the resource name
    // are added from the app, so callers supply only the operation type and the relation id.
    Json body = envelope("report_op_action");
    body["username"] = app_.getUserMobile();
    copyInput(body, input, "key_op_type", "op_type");
    copyInput(body, input, "key_relation_id", "relation_id");
    body["resource"] = app_.getIMResourceName();
    callMethodV334(addresses().getJsonUrlV2ByType("report_op_action", "9110"), "report_op_action",
                   body, callbackReporter(std::move(callback)));
}

// ===== One-key registration =====

void JsonRpcMethods::JsonAKeyRegisterForGetMobileAndCallBack(Callback callback) {
    Json body = envelope("get_a_key_1", {}, /*action=*/false);
    // The member is called "imsiNumber", but what it carries is the device's OpenUDID.
    body["imsiNumber"] = app_.getDeviceOpenUDID();
    // Carrier codes exist only with a SIM; without one they are left out.
    callMethodV334(addresses().contactsPlugin(), "get_a_key_1", body,
                   callbackReporter(std::move(callback)));
}

void JsonRpcMethods::JsonAKeyRegisterForGetInfoAndCallBack(Callback callback) {
    // Same body as JsonAKeyRegisterForGetMobileAndCallBack apart from the type: the device
    // identifier under "imsiNumber" and no "action" member.
    Json body = envelope("get_a_key_2", {}, /*action=*/false);
    body["imsiNumber"] = app_.getDeviceOpenUDID();
    callMethodV334(addresses().contactsPlugin(), "get_a_key_2", body,
                   callbackReporter(std::move(callback)));
}
