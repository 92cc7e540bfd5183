#include "app/MySingletonExpression.h"

#include <algorithm>
#include <filesystem>

#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SafeName.h"
#include "platform/media/ImageResources.h"

namespace files = foundation::files;
using foundation::Json;
using foundation::jsonMemberText;
using foundation::jsonMemberTextOr;

bool MySingletonExpression::isHasInResourceOrSandbox(const std::string& name) {
    return getExpressionPathByName(name) != kNoPathText;
}

std::string MySingletonExpression::getExpressionPathByName(const std::string& name) {
    // Names come from message bodies: one plain file name or nothing.
    if (name.empty() || !foundation::safeFileName(name).isOk())
        return kNoPathText;
    const auto resources = media::ImageResources::shared().folder();
    if (!resources.empty() && files::exists(resources / name) &&
        !files::isDirectory(resources / name))
        return (resources / name).string();
    const auto sandbox = std::filesystem::path(self().getExprfilePath()) / name;
    if (files::exists(sandbox) && !files::isDirectory(sandbox))
        return sandbox.string();
    return kNoPathText;
}

void MySingletonExpression::requestExprfile(const char* action, const std::string& id,
                                            const std::string& name) {
    auto server = self().serverClient();
    if (!server)
        return;
    server->JsonDownloadExprfile({{"527_mobile", self().getUserMobile()},
                                  {"527_action", action},
                                  {"527_ID", id},
                                  {"527_name", name}});
}

void MySingletonExpression::updateExprfilePassive(const std::string& expressionId,
                                                  const std::string& name) {
    {
        std::lock_guard lock(exprMutex_);
        if (!expressionId.empty() &&
            std::find(waitingMessages_.begin(), waitingMessages_.end(), expressionId) ==
                waitingMessages_.end() &&
            waitingMessages_.size() < 1000)
            waitingMessages_.push_back(expressionId);
        // Each missing name asks once; while one ask is out, the pack it
        // brings answers the others too.
        if (!askedNames_.insert(name).second || passiveAsked_ || askedNames_.size() > 1000)
            return;
        passiveAsked_ = true;
    }
    requestExprfile(kExprUpdatePassive, expressionId, name);
}

void MySingletonExpression::updateExprfileDriving(const std::string& name) {
    requestExprfile(kExprUpdateDriving, "", name);
}

void MySingletonExpression::downLoadExprfileFrist() {
    requestExprfile(kExprDownloadOnly, "", "");
}

void MySingletonExpression::JsonDownloadExprfileNotice(const Json& answer) {
    const auto status = jsonMemberText(answer, "notice_status");
    if (status == "0") {
        beganToDownload({jsonMemberTextOr(answer, "notice_url")}, answer);
        return;
    }
    if (status == "1")
        debugTrace("===0116 Json5.27 失败了");
    else
        debugTrace("===0115 Json5.27 未知错误！！！！");
    // No pack is coming: a row that still misses its expression may ask again.
    std::lock_guard lock(exprMutex_);
    passiveAsked_ = false;
    askedNames_.clear();
}

struct MySingletonExpression::PackFetch {
    std::string descriptionUrl;
    std::filesystem::path folder;
    std::filesystem::path staged;  // the description until the pictures are in
    std::vector<std::pair<std::string, std::string>> pictures;  // address, name
    std::size_t pending = 0;
};

namespace {

// "scheme://host[:port]/" of an http or https address; empty for anything else.
std::string originOf(std::string_view url) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (!url.starts_with(scheme))
            continue;
        const auto slash = url.find('/', scheme.size());
        if (slash == std::string_view::npos || slash == scheme.size())
            return {};
        return std::string(url.substr(0, slash + 1));
    }
    return {};
}

bool isPlainAddress(std::string_view url) {
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7f || c == '?' || c == '#' || c == '\\')
            return false;
    }
    return url.find("..") == std::string_view::npos;
}

}  // namespace

void MySingletonExpression::beganToDownload(const std::vector<std::string>& urls, const Json& answer) {
    auto server = self().serverClient();
    const std::string url = urls.empty() ? std::string() : urls.front();
    if (!server || originOf(url).empty() || !isPlainAddress(url)) {
        std::lock_guard lock(exprMutex_);
        passiveAsked_ = false;
        askedNames_.clear();
        return;
    }
    auto fetch = std::make_shared<PackFetch>();
    fetch->descriptionUrl = url;
    fetch->folder = self().getExprfilePath();
    // The user's update asks for the current pack even at an address
    // fetched before: the server may have changed what it holds. So does a
    // folder that lost its pack (cleaned storage).
    const bool driving = jsonMemberTextOr(answer, "notice_action") == kExprUpdateDriving;
    const bool described = files::exists(fetch->folder / kExprDescriptionFileName);
    {
        std::lock_guard lock(exprMutex_);
        // One fetch per pack: the answers to many rows' requests name the
        // same one. One fetch at a time into a folder: a fetch under way
        // brings the current pack anyway, and the description is staged
        // under one name. The set keeps both: the address once its pack was
        // fetched, the folder while a fetch into it runs.
        const bool fetched = packsFetched_.count(url) > 0 && described;
        if ((fetched && !driving) || packsFetched_.count(fetch->folder.string()) > 0) {
            passiveAsked_ = false;
            return;
        }
        packsFetched_.insert(url);
        packsFetched_.insert(fetch->folder.string());
    }
    fetch->staged = fetch->folder / (std::string(kExprDescriptionFileName) + ".new");
    const std::string stagedName = fetch->staged.filename().string();
    server->setDownloadWithURL(
        url, fetch->folder.string(), stagedName, nullptr,
        [this, fetch] { fetchPackPictures(fetch); },
        [this, fetch](const foundation::Status&) { finishPack(fetch, false); });
}

void MySingletonExpression::fetchPackPictures(const std::shared_ptr<PackFetch>& fetch) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(fetch->staged, ec);
    if (ec || size == 0 || size > kMaxDescriptionBytes) {
        finishPack(fetch, false);
        return;
    }
    auto text = files::readFile(fetch->staged, kMaxDescriptionBytes);
    if (!text.isOk()) {
        finishPack(fetch, false);
        return;
    }
    const std::string origin = originOf(fetch->descriptionUrl);
    std::set<std::string> wanted;
    std::size_t categories = 0;
    std::string_view rest = *text;
    while (!rest.empty() && categories < kMaxCategories) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty())
            continue;
        const Json category = Json::parse(line, nullptr, false);
        if (!category.is_object())
            continue;
        ++categories;
        const std::string suburl = jsonMemberTextOr(category, "suburl");
        // Pictures come only from the description's own server.
        if (originOf(suburl) != origin || !isPlainAddress(suburl))
            continue;
        std::vector<std::string> names = {jsonMemberTextOr(category, "image"),
                                          jsonMemberTextOr(category, "selected_image")};
        if (auto list = category.find("list"); list != category.end() && list->is_array()) {
            for (const Json& entry : *list) {
                if (entry.is_object())
                    names.push_back(jsonMemberTextOr(entry, "name"));
            }
        }
        for (const std::string& name : names) {
            if (fetch->pictures.size() >= kMaxPackPictures)
                break;
            if (name.empty() || !foundation::safeFileName(name).isOk() ||
                name == kExprDescriptionFileName || isHasInResourceOrSandbox(name) ||
                !wanted.insert(name).second)
                continue;
            std::string address = suburl;
            if (!address.ends_with('/'))
                address += '/';
            fetch->pictures.emplace_back(address + name, name);
        }
    }
    auto server = self().serverClient();
    if (fetch->pictures.empty() || !server) {
        finishPack(fetch, server != nullptr);
        return;
    }
    fetch->pending = fetch->pictures.size();
    for (const auto& [address, name] : fetch->pictures) {
        const auto path = fetch->folder / name;
        auto done = [this, fetch, path](bool ok) {
            if (ok) {
                std::error_code ec;
                // A picture larger than any expression is not kept.
                if (std::filesystem::file_size(path, ec) > kMaxPictureBytes || ec)
                    std::filesystem::remove(path, ec);
            }
            if (--fetch->pending == 0)
                finishPack(fetch, true);
        };
        server->setDownloadWithURL(
            address, fetch->folder.string(), name, nullptr, [done] { done(true); },
            [done](const foundation::Status&) { done(false); });
    }
}

void MySingletonExpression::finishPack(const std::shared_ptr<PackFetch>& fetch, bool ok) {
    std::error_code ec;
    if (ok)
        std::filesystem::rename(fetch->staged, fetch->folder / kExprDescriptionFileName, ec);
    std::filesystem::remove(fetch->staged, ec);
    std::vector<std::string> waiting;
    {
        std::lock_guard lock(exprMutex_);
        passiveAsked_ = false;
        packsFetched_.erase(fetch->folder.string());
        if (!ok) {
            // A pack that did not come may be asked for again.
            packsFetched_.erase(fetch->descriptionUrl);
            askedNames_.clear();
        }
        waiting.swap(waitingMessages_);
    }
    if (!ok)
        return;
    Json ids = Json::array();
    for (auto& id : waiting)
        ids.push_back(std::move(id));
    foundation::NotificationCenter::defaultCenter().post(kNewExpDownloadCompleteNotice, ids);
}

ui::Image MySingletonExpression::normalize(const ui::Image& image) const {
    if (image.isNull())
        return {};
    return ui::Image(image.bitmap(), image.scale());
}
