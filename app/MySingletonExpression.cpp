#include "app/MySingletonExpression.h"

#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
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
    if (status == "1") {
        debugTrace("===0116 Json5.27 失败了");
    } else if (status == "0") {
        beganToDownload({jsonMemberTextOr(answer, "notice_url")}, answer);
    } else {
        debugTrace("===0115 Json5.27 未知错误！！！！");
    }
}

void MySingletonExpression::beganToDownload(const std::vector<std::string>&, const Json&) {}

ui::Image MySingletonExpression::normalize(const ui::Image& image) const {
    if (image.isNull())
        return {};
    return ui::Image(image.bitmap(), image.scale());
}
