#include "app/MySingletonReport.h"

#include <filesystem>

#include "app/DownloadAddress.h"
#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/SafeName.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/HttpClient.h"
#include "platform/media/ImageCodec.h"

namespace fs = std::filesystem;
namespace files = foundation::files;
using foundation::Json;
using foundation::jsonMemberText;

namespace {

constexpr auto kWelcomePictureTimeout = std::chrono::seconds(10);
// A welcome picture is one screen of pixels; more is no picture of ours.
constexpr std::size_t kMaxWelcomePictureBytes = 16u << 20;

std::string labelWithCommas(const std::string& label) {
    std::string out;
    out.reserve(label.size());
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '\r' || label[i] == '\n') {
            if (label[i] == '\r' && i + 1 < label.size() && label[i + 1] == '\n')
                ++i;
            out.push_back(',');
        } else {
            out.push_back(label[i]);
        }
    }
    return out;
}

std::string lastPathComponent(std::string_view url) {
    while (!url.empty() && url.back() == '/')
        url.remove_suffix(1);
    auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

http::HttpClient& pictureClient() {
    static auto* client = [] {
        http::HttpClient::Options options;
        options.name = "welcome-picture";
        options.maxConcurrentTransfers = 1;
        return new http::HttpClient(options);
    }();
    return *client;
}

void removeIfPresent(const foundation::Result<fs::path>& path) {
    if (path && files::exists(*path))
        files::remove(*path);
}

}  // namespace

void MySingletonReport::startOperationReportAPPInfo() {
    auto server = self().serverClient();
    if (!server)
        return;
    self().operationQueue().addOperation([server] { server->reportInfo("APP_Info"); });
}

void MySingletonReport::startOperationReportAPNSToken() {
    auto server = self().serverClient();
    if (!server || self().userDefaults().string(kDeviceTokenKey).empty())
        return;
    self().operationQueue().addOperation([server] { server->reportInfo("APNS_Token"); });
}

void MySingletonReport::reportingOperationActionWithUnreadJid(const std::string& jid,
                                                              const std::string& mode) {
    auto server = self().serverClient();
    if (!server || jid.empty() || mode.empty())
        return;
    const std::string relation = (mode == "room" ? "groupchat#" : "chat#") + jid;
    server->JsonReportOperation({{"key_op_type", "1"}, {"key_relation_id", relation}},
                                [](const Json&, const foundation::Status&) {});
}

void MySingletonReport::updateAllUserLabel() {
    auto store = self().contactsStore();
    auto server = self().serverClient();
    if (!store || !server)
        return;
    auto jids = store->getAllUserByFlagIs0AndStatusIs1();
    if (!jids.empty())
        server->JsonQueryBatchLabel(jids);
}

void MySingletonReport::JsonQueryBatchLabelNotice(const Json& members) {
    const std::string today = self().getCurrentTimeFormatYYYYMMdd();
    if (members.is_array()) {
        for (const Json& record : members) {
            auto mobile = jsonMemberText(record, "mobile");
            if (!mobile || mobile->empty())
                continue;
            // Only a text is a label: a record without one (or with a number,
            // a list, null) tells nothing, and the label known so far stays.
            auto text = foundation::jsonMemberString(record, "label");
            if (!text)
                continue;
            const std::string label = labelWithCommas(*text);
            GlobalCache::updateObject(
                *mobile, GlobalCache::kUserInformation, [&](std::any& stored) {
                    Json info = GlobalCache::objectAs<Json>(stored).value_or(Json::object());
                    if (!info.is_object())
                        info = Json::object();
                    info["UI_label"] = label;
                    info["UI_label_update"] = today;
                    stored = std::move(info);
                });
        }
    }
    GlobalCache::writeToLocalForCategory(GlobalCache::kUserInformation);
}

std::string MySingletonReport::getContactServer() const {
    return self().businessServerBase() + "addressbook/fileurl/contactsyn/contact!fileurl";
}

std::optional<std::string> MySingletonReport::getSipServer() {
    const Json list = self().userDefaults().array(kUserServerListKey);
    if (list.empty())
        return std::nullopt;
    return jsonMemberText(list.front(), "sip_server");
}

void MySingletonReport::yourAvatariIsUpload() {
    if (auto server = self().serverClient())
        server->JsonQueryIsUploadPersonalPicture();
}

void MySingletonReport::JsonDownLoadPersonalPictureNotice(const Json& notice) {
    if (jsonMemberText(notice, "json_notice_status") != "0")
        return;
    auto content = jsonMemberText(notice, "json_notice_photo_content");
    auto timestamp = jsonMemberText(notice, "json_notice_timestamp");
    if (!content || !timestamp)
        return;
    MySingleton& app = self();
    // The old picture and its time stamp stay until the new one is safely
    // written: a picture that does not decode is asked for again next time.
    const ui::Image picture = app.string2Image(*content);
    if (picture.isNull())
        return;
    const ui::Image rounded =
        app.createRoundedRectImage(picture, picture.width(), picture.height());
    auto png = media::pngRepresentation(rounded);
    auto path = foundation::safeJoin(app.getSpecialImagePath(), app.getUserAvatarImageName("jpg"));
    if (!png || !path || !files::writeAtomically(*path, *png).isOk())
        return;
    app.userDefaults().set(kUserTimeStampKey, *timestamp);
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.post(kModifyIsSetAvatarNotice);
    center.post(kReloadAvatarNoticeName);
}

void MySingletonReport::welcomeBGIsUpload() {
    if (auto server = self().serverClient())
        server->JsonContactBG();
}

void MySingletonReport::WelcomeBGNotice(const Json& notice) {
    if (!notice.is_array() || notice.empty() || !notice.front().is_string())
        return;
    const std::string url = notice.front().get<std::string>();
    if (url == "Json_NetWork_Error" || url == self().userDefaults().string(kUserBGURLKey))
        return;
    // The address comes from the server: it is fetched only from the file
    // server's download path, as every picture from a reply is.
    if (!media::isDownloadAddress(media::downloadBase(), url))
        return;
    self().operationQueue().addOperation([this, url] {
        http::Request request = http::Request::get(url);
        request.timeout = kWelcomePictureTimeout;
        request.maxBodyBytes = kMaxWelcomePictureBytes;
        auto reply = pictureClient().perform(std::move(request));
        if (reply && (reply->statusCode == 404 || reply->statusCode == 500))
            return;
        const int status = reply ? 1 : 0;
        std::string data = reply ? std::move(reply->body) : std::string();
        foundation::DispatchQueue::main()->async(
            [this, status, data = std::move(data), url] { didFinishLoadingBG(status, data, url); });
    });
}

void MySingletonReport::didFinishLoadingBG(int status, const std::string& data,
                                           const std::string& url) {
    if (status != 1 || !media::decodeImage(data))
        return;
    const fs::path file = fs::path(self().getSpecialImagePath()) / kWelcomeImageFileName;
    if (files::writeAtomically(file, data).isOk())
        self().userDefaults().set(kUserBGURLKey, url);
}

void MySingletonReport::deleteFileFromSandBox(const std::string& action,
                                              const std::optional<MessageFileFields>& message) {
    MySingleton& app = self();
    if (action == kDeleteIMDBAction) {
        // Closed first: an open connection would go on writing into the
        // deleted file and, on closing, remove or replay the side files of a
        // new file of the same name.
        if (auto store = app.messageStore())
            store->closeDatabase();
        const std::string user = app.userDefaults().string(kUserNameKey);
        const std::string name = "IM_" + user + ".db";
        // The write-ahead log, its index and a rollback journal belong to the
        // file: left behind, a new file of the same name would take them in.
        for (const char* suffix : {"-wal", "-shm", "-journal", ""})
            removeIfPresent(
                foundation::safeJoin(app.getIphoneLocationDocumentPath(), name + suffix));
    } else if (action == kDeleteLicenseImageAction) {
        removeIfPresent(foundation::safeJoin(app.getSpecialImagePath(), kLicenseImageFileName));
    } else if (action == kDeleteMessageFileAction && message) {
        const MessageFileFields& m = *message;
        const auto byPicture = [&](const std::string& url, const std::string& name) {
            if (auto path = app.getIMImagePathWithURL(url, name))
                deleteByFileName(fs::path(*path).filename().string(), "2");
        };
        if (m.style == "2") {
            byPicture(m.bigImageOrRecordURL, m.bigImaggOrRecordName);
            byPicture(m.smallImageURL, m.smallImageNameOrRecordTime);
        } else if (m.style == "3") {
            if (auto path = app.getIMAVPathWithURL(m.bigImageOrRecordURL, m.bigImaggOrRecordName))
                deleteByFileName(fs::path(*path).filename().string(), "3");
        } else if (m.style == "8") {
            byPicture(m.bigImageOrRecordURL, m.bigImaggOrRecordName);
        } else if (m.style == "9") {
            // "server part;local part": the two pictures, then the voice half.
            const std::pair<const std::string*, const char*> fields[] = {
                {&m.bigImageOrRecordURL, "2"},
                {&m.smallImageURL, "2"},
                {&m.bigImaggOrRecordName, "3"}};
            for (const auto& [field, type] : fields) {
                const auto semicolon = field->find(';');
                if (semicolon == std::string::npos ||
                    field->find(';', semicolon + 1) != std::string::npos)
                    continue;
                for (const std::string& entry :
                     {field->substr(0, semicolon), field->substr(semicolon + 1)}) {
                    // A server part is a path on the file server; its file is
                    // kept under the last component.
                    deleteByFileName(lastPathComponent(entry), type);
                }
            }
        } else if (m.style == "11") {
            deleteByFileName(m.bigImaggOrRecordName, "11");
        }
    }
}

void MySingletonReport::deleteByFileName(const std::string& name, const std::string& type) {
    if (name.empty() || name == kPlaceholderText)
        return;
    MySingleton& app = self();
    std::string folder;
    if (type == "2") {
        folder = app.getImageInfoPath();
    } else if (type == "3") {
        folder = app.getAvInfoPath();
    } else if (type == "11") {
        folder = app.getFileDirectoryPath(app.getFileNameAndType(name).fileType);
    } else {
        return;
    }
    // Names come from messages: one plain name inside its folder, or nothing.
    removeIfPresent(foundation::safeJoin(folder, name));
}

void MySingletonReport::removeDocumentPluginFileName(const std::string& name) {
    removeIfPresent(foundation::safeJoin(self().getIphoneLocationDocumentPath(), name));
}
