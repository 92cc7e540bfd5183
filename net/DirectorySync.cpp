#include "net/DirectorySync.h"

#include <algorithm>
#include <charconv>

#include "app/MySingleton.h"
#include "net/DirectorySyncServices.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/HttpClient.h"
#include "store/contacts/DBAction.h"
#include "store/contacts/DirectoryFiles.h"
#include "store/contacts/DirectoryImport.h"

namespace net {

using foundation::Json;
using foundation::Status;
namespace files = foundation::files;

namespace {

constexpr std::string_view kSignedIn = "is_Already_Signin";

bool isDigits(std::string_view text) {
    return !text.empty() && text.size() <= 14 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isLarge(const std::optional<std::string>& sendnum) {
    if (!sendnum)
        return false;
    long long value = 0;
    auto [end, ec] = std::from_chars(sendnum->data(), sendnum->data() + sendnum->size(), value);
    return ec == std::errc() && end == sendnum->data() + sendnum->size() && value > kLargeUpdate;
}

const char* errorNotice(bool large) {
    return large ? kJsonContactInfoBackSynError : kJsonContactInfoBackSynErrorBackGround;
}

const char* readErrorNotice(bool large) {
    return large ? kJsonContactInfoBackSynReadFileError
                 : kJsonContactInfoBackSynReadFileErrorBackGround;
}

}  // namespace

struct DirectorySync::Run {
    bool full = false;
    bool isAuto = false;
    // The time sent as `lasttime`, and whether the stored one was empty.
    std::string sentTime;
    bool storedTimeEmpty = false;
    // "0" for a full sync, else the time it started from.
    std::string logKey;
};

DirectorySync::DirectorySync(JsonRpcMethods& client) : client_(client) {}

DirectorySync::~DirectorySync() = default;

DirectorySyncServices& DirectorySync::services() {
    if (!services_) {
        services_ = client_.options().syncServices;
        if (!services_) {
            services_ = std::make_shared<AppDirectorySyncServices>(client_.app(),
                                                                   [this] { return store(); });
        }
    }
    return *services_;
}

std::shared_ptr<DBAction> DirectorySync::store() {
    const auto& provider = client_.options().contactsStore;
    return provider ? provider() : DBAction::instance();
}

void DirectorySync::log(const std::string& logKey, const std::string& field,
                        const std::string& value) {
    services().updateSynEnterInfoByLast(logKey, field, value);
}

void DirectorySync::finishLog(const std::string& logKey, const std::string& description) {
    log(logKey, "SynDesInfo", description);
    log(logKey, "IsComplete", "YES");
}

void DirectorySync::postOnMain(const char* name, Json object) {
    foundation::Notification notification;
    notification.name = name;
    notification.sender = &client_;
    notification.object = std::move(object);
    client_.notificationCenter().postOnMain(std::move(notification));
}

// ===== Starting a sync and its answer (main queue) =====

int DirectorySync::JsonContactInfoIsAllUpdate(bool full, bool isAuto) {
    const std::string mobile = services().userMobile();
    if (mobile.empty())
        return 1;
    auto run = std::make_shared<Run>();
    run->isAuto = isAuto;
    std::string time = services().getLastTime();
    if (time.empty()) {
        time = "0";
        run->storedTimeEmpty = true;
    }
    auto contacts = store();
    if (!contacts || contacts->countAllEnterNum() < 1 || full) {
        time = "0";
        run->full = true;
    } else {
        run->full = time == "0";
    }
    const std::string address = client_.addresses().getContactServer();
    if (address.empty())
        return 1;
    if (!client_.beginSyncing())
        return 2;
    run->sentTime = time;
    run->logKey = run->full ? "0" : time;

    services().addALogByLastTime(run->logKey);
    log(run->logKey, "IsAutoSyn", isAuto ? "YES" : "NO");
    log(run->logKey, "SynType", run->full ? "all" : "part");

    const std::string url = address + "?lasttime=" + JsonRpcMethods::stringWithPercentEscape(time) +
                            "&phone=" + JsonRpcMethods::stringWithPercentEscape(mobile);
    client_.callMethod(url, kDirectoryQueryLabel, nullptr,
                       [owner = client_.shared_from_this(), run](
                           const std::string&, int, const Json& result, const Status& error) {
                           owner->directorySync().onAnswer(run, result, error);
                       });
    return 0;
}

void DirectorySync::onAnswer(const std::shared_ptr<Run>& run, const Json& result,
                             const Status& error) {
    auto& center = client_.notificationCenter();
    auto end = [&](const std::string& description) {
        client_.setSyncing(false);
        finishLog(run->logKey, description);
    };
    if (!error.isOk()) {
        log(run->logKey, "ErrorInfo", error.message());
        center.post(kJsonContactInfoError, nullptr, nullptr, &client_);
        end("JsonContactInfoIsAllUpdate 网络错误!");
        return;
    }
    if (result.is_null()) {
        center.post(kJsonContactInfoError, nullptr, nullptr, &client_);
        end("JsonContactInfoIsAllUpdate methodResult is null");
        return;
    }
    const auto answer = contacts::DirectoryAnswer::read(result);
    if (!answer.status) {
        center.post(kJsonContactInfoError, nullptr, nullptr, &client_);
        end("JsonContactInfoIsAllUpdate status is null.");
        return;
    }
    if (*answer.status == 5) {
        if (run->sentTime == "0") {
            center.post(kJsonContactInfoNoEnterUserNotice, nullptr, nullptr, &client_);
            end("没有企业通信录信息");
            return;
        }
        // The service holds no directory any more: wipe it on the worker and
        // rebuild the tree from what is left.
        foundation::DispatchQueue::global()->async([owner = client_.shared_from_this(), run] {
            DirectorySync& sync = owner->directorySync();
            sync.delAllEnterData();
            foundation::DispatchQueue::main()->async([owner, run] {
                DirectorySync& again = owner->directorySync();
                if (auto contacts = again.store())
                    contacts->loadOrgTree();
                owner->setSyncing(false);
                again.finishLog(run->logKey, "没有企业通信录信息");
            });
        });
        return;
    }
    if (*answer.status != 0) {
        center.post(kJsonContactInfoError, result, nullptr, &client_);
        end("JsonContactInfoIsAllUpdate status != 0 status != 5");
        return;
    }
    const bool background = run->sentTime != "0" || run->storedTimeEmpty ||
                            services().getUserSigninStatus() == kSignedIn;
    if (background) {
        services().synUpdateInfo();
        foundation::DispatchQueue::global()->async(
            [owner = client_.shared_from_this(), run, result] {
                DirectorySync& sync = owner->directorySync();
                sync.downFileForURL(result, run->full);
                owner->setSyncing(false);
            });
        return;
    }
    // First sign-in: the directory-download screen fetches and imports.
    client_.setSyncing(false);
    if (!answer.sendnum || *answer.sendnum != "0") {
        center.post(kJsonContactInfoOver, result, nullptr, &client_);
        log(run->logKey, "IsComplete", "YES");
    } else {
        finishLog(run->logKey, "第一次同步 无通讯录 JsonContactInfoNoEnterUserNotice");
        center.post(kJsonContactInfoNoEnterUserNotice, nullptr, nullptr, &client_);
    }
}

// ===== Download and import (worker) =====

void DirectorySync::downFileForURL(const Json& result, bool full) {
    Run run;
    run.full = full;
    run.logKey = full ? "0" : services().getLastTime();

    const auto answer = contacts::DirectoryAnswer::read(result);
    // The time comes back with the next query and names this sync: digits only.
    if (!answer.nowtime || !isDigits(*answer.nowtime))
        return;
    const std::string nowtime = *answer.nowtime;
    if (!answer.filesize || !answer.sendnum) {
        finishLog(run.logKey, "downFileForURL fileSize or sendnum is null");
        return;
    }
    if (*answer.filesize == "0" || *answer.sendnum == "0") {
        services().setUserDBIsInit();
        finishLog(run.logKey, "downFileForURL 目前没有通讯录可同步....");
        services().setLastTime(nowtime);
        services().setSysEnterDate();
        services().setUserSigninStatus(std::string(kSignedIn));
        postOnMain(kJsonContactInfoOver);
        return;
    }
    auto contacts = store();
    const bool empty = !contacts || contacts->countEnterInfoTable() < 1;
    const bool large = isLarge(answer.sendnum);
    if (large || empty || full)
        postOnMain(kJsonContactInfoBackSynStart);

    const bool zipped = full || nowtime == "0";
    const std::vector<std::string> urls = zipped ? answer.zipUrls() : answer.fileUrls();
    // Failures of a full or empty-store import are reported as large ones.
    const bool reportLarge = large || empty || full;
    if (!download(run, urls, reportLarge))
        return;
    if (empty || full) {
        fullImport(run, urls, nowtime);
    } else {
        incrementalImport(run, urls, nowtime, large);
    }
}

bool DirectorySync::download(const Run& run, const std::vector<std::string>& urls, bool large) {
    const files::Path folder = services().enterSynInfoPath();
    const std::string userName = services().userName().value_or("");
    auto fail = [&](const std::string& description) {
        finishLog(run.logKey, description);
        postOnMain(errorNotice(large));
        return false;
    };
    for (const std::string& url : urls) {
        auto local = contacts::localFileForUrl(folder, userName, url);
        if (!local)
            return fail("下载文件失败 error: " + local.status().message());
        files::Path partial = *local;
        partial += ".download";

        bool stored = false;
        for (int attempt = 0; attempt < kMaxFileAttempts && !stored; ++attempt) {
            http::Request request = http::Request::get(url);
            request.timeout = client_.options().requestTimeout;
            request.outputFile = partial;
            request.headers.set("Cache-Control", "no-cache");
            auto reply = client_.sharedQueue().perform(std::move(request));
            if (!reply || !reply->isSuccess()) {
                files::remove(partial);
                const std::string why =
                    reply ? "HTTP " + std::to_string(reply->statusCode) : reply.status().message();
                log(run.logKey, "ErrorInfo", why);
                return fail("下在文件时出现错误,data is null...");
            }
            if (reply->bytesReceived == 0) {
                files::remove(partial);
                return fail("下在文件时出现错误,data is null...");
            }
            // The file appears whole under its name, or not at all.
            std::error_code ec;
            std::filesystem::rename(partial, *local, ec);
            if (!ec) {
                stored = true;
                break;
            }
            log(run.logKey, "SynDesInfo", "写文件失败 path: " + local->string());
            files::remove(partial);
            files::remove(*local);
            // With the path clear, fetching again cannot help.
            if (!files::exists(*local))
                return fail("写文件失败 path: " + local->string());
        }
        if (!stored)
            return fail("写文件失败 path: " + local->string());
    }
    return true;
}

void DirectorySync::fullImport(const Run& run, const std::vector<std::string>& urls,
                               const std::string& nowtime) {
    const std::string logKey = "0";
    auto contacts = store();
    if (!contacts) {
        postOnMain(kJsonContactInfoBackSynError);
        return;
    }
    services().backupEnterDbFile();
    if (!contacts->deleteAllEnterData()) {
        postOnMain(kJsonContactInfoBackSynError);
        return;
    }
    const files::Path folder = services().enterSynInfoPath();
    const std::string userName = services().userName().value_or("");
    for (const std::string& url : urls) {
        auto path = contacts::prepareDirectoryFile(folder, userName, url);
        contacts::RecordFile file;
        if (path) {
            file = contacts::readRecordFile(*path);
        } else {
            file.status = contacts::RecordFileStatus::kUnreadable;
            file.error = path.status().message();
        }
        const std::string shown = path ? path->string() : url;
        if (file.status == contacts::RecordFileStatus::kNoText) {
            postOnMain(kJsonContactInfoBackSynReadFileError);
            services().undoEnterDbFile();
            finishLog(logKey, "fileName: " + shown + "的内容不是标准JSON数据格式");
            return;
        }
        if (file.status != contacts::RecordFileStatus::kOk) {
            postOnMain(kJsonContactInfoBackSynReadFileError);
            services().undoEnterDbFile();
            finishLog(logKey, "读取文件出错 filePath: " + shown + ",error: " + file.error);
            return;
        }
        auto selection = contacts::selectForFullImport(std::move(file.records));
        if (contacts::writeFullImport(*contacts, selection) != 0) {
            postOnMain(kJsonContactInfoBackSynError);
            services().undoEnterDbFile();
            finishLog(logKey, "插入数据库失败...");
            return;
        }
    }
    services().removeBackupEnterDbFile();
    services().setLastTime(nowtime);
    services().setSysEnterDate();
    contacts->deleteRepeatLogFroContactInfoTable();
    contacts->deleteRepeatNewLogFromVeskoUserManageFlag("1");
    (void)run;
    foundation::DispatchQueue::main()->async(
        [owner = client_.shared_from_this(), contacts, logKey] {
            DirectorySync& sync = owner->directorySync();
            contacts->loadOrgTree();
            sync.finishLog(logKey, "后台同步通讯录结束------成功!!!");
            owner->post(kJsonContactInfoBackSynSuccess, nullptr);
        });
    registrationCheckLater();
}

void DirectorySync::incrementalImport(const Run& run, const std::vector<std::string>& urls,
                                      const std::string& nowtime, bool large) {
    auto contacts = store();
    if (!contacts || contacts->beginThing() != 0) {
        finishLog(run.logKey, "操作数据库失败i: 0,filePath: ");
        postOnMain(errorNotice(large));
        return;
    }
    const files::Path folder = services().enterSynInfoPath();
    const std::string userName = services().userName().value_or("");
    for (std::size_t i = 0; i < urls.size(); ++i) {
        auto path = contacts::localFileForUrl(folder, userName, urls[i]);
        int outcome = 1;
        if (path) {
            auto file = contacts::readRecordFile(*path);
            if (file.status == contacts::RecordFileStatus::kUnreadable) {
                outcome = 2;
            } else if (file.status == contacts::RecordFileStatus::kOk) {
                outcome = contacts::applyRecordsIncrementally(*contacts, file.records) == 0 ? 0 : 1;
            }
        }
        if (outcome != 0) {
            // Nothing of this sync stays: the next one asks from the same time.
            contacts->rollBackThing();
            std::string description = "操作数据库失败i: " + std::to_string(i) +
                                      ",filePath: " + (path ? path->string() : urls[i]);
            if (outcome == 2 && !large)
                description += "  文件格式不正确(数据有误,需服务器配合查找)";
            finishLog(run.logKey, description);
            postOnMain(outcome == 2 ? readErrorNotice(large) : errorNotice(large));
            return;
        }
    }
    if (contacts->commitThing() != 0) {
        contacts->rollBackThing();
        finishLog(run.logKey, "操作数据库失败i: " + std::to_string(urls.size()) + ",filePath: ");
        postOnMain(errorNotice(large));
        return;
    }
    finishLog(run.logKey, "后台同步通讯录结束....");
    services().setLastTime(nowtime);
    services().setSysEnterDate();
    contacts->deleteRepeatLogFroContactInfoTable();
    contacts->deleteRepeatNewLogFromVeskoUserManageFlag("1");
    foundation::DispatchQueue::main()->async([owner = client_.shared_from_this(), contacts, large] {
        contacts->loadOrgTree();
        owner->post(
            large ? kJsonContactInfoBackSynSuccess : kJsonContactInfoBackSynSuccessBackGround,
            nullptr);
    });
    registrationCheckLater();
}

void DirectorySync::registrationCheckLater() {
    // Held weakly: a client gone by then has nobody to check for.
    foundation::DispatchQueue::main()->asyncAfter(
        std::chrono::seconds(2), [weak = client_.weak_from_this()] {
            auto owner = weak.lock();
            if (!owner)
                return;
            DirectorySync& sync = owner->directorySync();
            if (sync.services().getUserDBIsInit() != "YES")
                return;
            auto contacts = sync.store();
            if (!contacts)
                return;
            auto phoneBook = contacts->searchVeskoUserManageFlag("0", "0");
            auto directory = contacts->searchVeskoUserManageFlag("1", "0");
            foundation::DispatchQueue::global()->async([owner, phoneBook, directory] {
                owner->directorySync().services().synEnterListDbLocal(phoneBook, directory);
            });
        });
}

int DirectorySync::delAllEnterData() {
    auto contacts = store();
    if (!contacts || contacts->beginThing() != 0)
        return 1;
    const auto codes =
        contacts->searchAllEnterCodeFromEnterInfoTable().value_or(std::vector<std::string>{});
    for (const std::string& code : codes) {
        contacts::Record enterprise{{"enter_code", code}};
        if (contacts->delEnterInfoForDic(enterprise) != 0 ||
            contacts->delAllAttentionTableEnterCode(code) != 0 ||
            contacts->delAllContactInfoForEnterCode(code) != 0 ||
            contacts->delAllOrganSturuInfoForEnterCode(code) != 0 ||
            contacts->delAllRecentContactEnterCode(code) != 0) {
            contacts->rollBackThing();
            return 1;
        }
    }
    return contacts->commitThing() == 0 ? 0 : 1;
}

// ===== JsonRpcMethods =====

}  // namespace net

int JsonRpcMethods::JsonContactInfoIsAllUpdate(bool full, bool isAuto) {
    return directorySync().JsonContactInfoIsAllUpdate(full, isAuto);
}
