#include "app/MySingletonUpdate.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cstdlib>
#include <vector>

#include "app/MySingleton.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Application.h"

using foundation::Json;
using foundation::jsonMemberTextOr;

namespace {
// libxml2 builds its global tables on the first parse without a lock; two
// first parses on two threads at once lose one of them. Every file that
// parses sets it up while the program starts, before any thread runs.
[[maybe_unused]] const bool kLibxmlReady = (xmlInitParser(), true);

constexpr std::size_t kMaxVersionReplyBytes = 64 * 1024;
constexpr auto kExitDelay = std::chrono::milliseconds(500);

std::vector<long long> versionParts(std::string_view text) {
    std::vector<long long> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto dot = text.find('.', start);
        if (dot == std::string_view::npos)
            dot = text.size();
        const std::string_view part = text.substr(start, dot - start);
        // The leading digits of a part ("3-beta" counts as 3).
        long long value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        parts.push_back(value);
        if (dot == text.size())
            break;
        start = dot + 1;
    }
    return parts;
}

const xmlNode* findElement(const xmlNode* node, const char* name, int depth = 0) {
    if (depth > 64)
        return nullptr;
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE &&
            xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(name)))
            return node;
        if (const xmlNode* inner = findElement(node->children, name, depth + 1))
            return inner;
    }
    return nullptr;
}

std::string textOf(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const long long l = i < left.size() ? left[i] : 0;
        const long long r = i < right.size() ? right[i] : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

std::optional<Json> versionInfoFromXml(std::string_view xml) {
    if (xml.empty() || xml.size() > kMaxVersionReplyBytes)
        return std::nullopt;
    // No network, no entity expansion: the reply is data, not a document to
    // follow.
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "versioninfo.xml",
                                nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr)
        return std::nullopt;
    std::optional<Json> info;
    if (const xmlNode* record = findElement(xmlDocGetRootElement(doc), "versioninfo")) {
        info = Json::object();
        for (const xmlNode* child = record->children; child != nullptr; child = child->next) {
            if (child->type == XML_ELEMENT_NODE)
                (*info)[reinterpret_cast<const char*>(child->name)] = textOf(child);
        }
    }
    xmlFreeDoc(doc);
    return info;
}

void MySingletonUpdate::checkOutUpdate() {
    auto server = self().serverClient();
    if (!server)
        return;
    server->JsonCheckUpdateAndCallBack(
        [this](const std::optional<std::string>& reply, const foundation::Status& error) {
            if (!error.isOk() || !reply) {
                if (auto prompts = self().userPrompts()) {
                    prompts->showAlert({"提示", "检查更新失败！", "确定", {}, 0}, nullptr);
                }
                return;
            }
            auto info = versionInfoFromXml(*reply);
            if (!info)
                return;
            const std::string serverVersion = jsonMemberTextOr(*info, "version");
            if (compareVersions(self().getCurrAppVersion(), serverVersion) < 0) {
                setUpdateInfoDic(*info);
                createUpdateAlert();
            }
        });
}

void MySingletonUpdate::createUpdateAlert() {
    Json info;
    {
        std::lock_guard lock(mutex_);
        if (isAlertDisplay_)
            return;
        isAlertDisplay_ = true;
        info = updateInfoDic_;
    }
    AlertRequest alert;
    alert.title = self().getCurrAppName() + "有新的版本" + jsonMemberTextOr(info, "version");
    alert.message = foundation::jsonMemberString(info, "content").value_or("");
    alert.cancelButton = "立即更新";
    alert.tag = kUpdateAlertTag;
    if (auto prompts = self().userPrompts()) {
        prompts->showAlert(
            alert, [this](int index) { alertViewClickedButtonAtIndex(kUpdateAlertTag, index); });
    }
}

void MySingletonUpdate::alertViewClickedButtonAtIndex(int tag, int) {
    if (tag != kUpdateAlertTag)
        return;
    std::string url;
    std::function<void(int)> terminator;
    {
        std::lock_guard lock(mutex_);
        isAlertDisplay_ = false;
        url = jsonMemberTextOr(updateInfoDic_, "url");
        terminator = terminator_;
    }
    ui::Application::shared().openURL(url);
    foundation::DispatchQueue::main()->asyncAfter(kExitDelay, [terminator] {
        if (terminator)
            terminator(0);
        else
            std::exit(0);
    });
}

bool MySingletonUpdate::isChecked() const {
    std::lock_guard lock(mutex_);
    return isChecked_;
}
void MySingletonUpdate::setIsChecked(bool checked) {
    std::lock_guard lock(mutex_);
    isChecked_ = checked;
}
bool MySingletonUpdate::isNeedUpadate() const {
    std::lock_guard lock(mutex_);
    return isNeedUpadate_;
}
void MySingletonUpdate::setIsNeedUpadate(bool need) {
    std::lock_guard lock(mutex_);
    isNeedUpadate_ = need;
}
bool MySingletonUpdate::isAlertDisplay() const {
    std::lock_guard lock(mutex_);
    return isAlertDisplay_;
}
void MySingletonUpdate::setIsAlertDisplay(bool display) {
    std::lock_guard lock(mutex_);
    isAlertDisplay_ = display;
}
Json MySingletonUpdate::updateInfoDic() const {
    std::lock_guard lock(mutex_);
    return updateInfoDic_;
}
void MySingletonUpdate::setUpdateInfoDic(Json info) {
    std::lock_guard lock(mutex_);
    updateInfoDic_ = info.is_object() ? std::move(info) : Json::object();
}
void MySingletonUpdate::setProcessTerminator(std::function<void(int)> terminator) {
    std::lock_guard lock(mutex_);
    terminator_ = std::move(terminator);
}
