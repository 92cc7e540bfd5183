/*
 * Tells the person starting the app, in a one-button alert, why a folder was refused and what to
 * do about it. presentFolderRefusal gets its message from folderRefusalText, which picks a
 * sentence by the refusal's reason and, for a folder that can't be made or written, has because
 * add the cause from the error number. Clicking the button reaches the caller's callback through
 * Answer.
 */
#include "shell/FolderRefusalAlert.h"

#include <cerrno>
#include <string>
#include <utility>

#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/AlertView.h"

namespace shell {

namespace {

constexpr const char* kTitle = "提示";
constexpr const char* kButton = "确定";
constexpr const char* kElsewhere = "或用 --documents 指定其他文件夹。";

class Answer : public ui::AlertViewDelegate {
  public:
    explicit Answer(std::function<void()> answered) : answered_(std::move(answered)) {}
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override {
        (void)alert;
        (void)index;
        // The member is emptied before the call, so a second click finds null and does nothing, as
        // does an empty callback. The local copy keeps the callback alive even if running it
        // releases this object.
        if (auto answered = std::exchange(answered_, nullptr))
            answered();
    }

  private:
    std::function<void()> answered_;
};

std::string quoted(const std::filesystem::path& folder) {
    return "“" + folder.string() + "”";
}

// The causes a person starting the app can act on, in the app's words; the
// system's own text is English and says nothing more.
std::string because(int error) {
    const char* cause = nullptr;
    switch (error) {
        case 0:
            // Zero adds no cause, so the sentence runs on without empty brackets.
            return {};
        case EROFS:
            cause = "只读文件系统";
            break;
        case EACCES:
        case EPERM:
            cause = "没有权限";
            break;
        case ENOSPC:
        case EDQUOT:
            cause = "存储空间已满";
            break;
        case ENOTDIR:
            cause = "路径中有一个文件";
            break;
        case ENOENT:
            cause = "路径不存在";
            break;
        case ENAMETOOLONG:
        case ELOOP:
            cause = "路径无效";
            break;
        case EIO:
            cause = "读写出错";
            break;
        default:
            // An unlisted error still shows its number: 16 gives “（系统错误 16）”.
            return "（系统错误 " + std::to_string(error) + "）";
    }
    return std::string("（") + cause + "）";
}

}  // namespace

std::string folderRefusalText(const FolderRefusal& refusal) {
    const std::string app = foundation::DeviceInfo::current().appName;
    switch (refusal.reason) {
        case FolderRefusal::Reason::kHeld:
            return "另一个" + app + "正在使用文件夹" + quoted(refusal.folder) +
                   "。同一文件夹只能运行一个" + app + "，请先退出另一个，" + kElsewhere;
        case FolderRefusal::Reason::kNotAFolder:
            return quoted(refusal.folder) + "是一个文件，不是文件夹，" + app +
                   "无法在此保存聊天记录和设置。请移走该文件，" + kElsewhere;
        case FolderRefusal::Reason::kCannotMake:
            return "无法创建文件夹" + quoted(refusal.folder) + because(refusal.error) + "。请" +
                   kElsewhere;
        // Leaves the switch for the return below, which also serves a value outside the
        // enumerators.
        case FolderRefusal::Reason::kUnwritable:
            break;
    }
    return "文件夹" + quoted(refusal.folder) + "无法写入" + because(refusal.error) + "，" + app +
           "无法在此保存聊天记录和设置。请使其可以写入，" + kElsewhere;
}

ShownFolderRefusal presentFolderRefusal(const FolderRefusal& refusal,
                                        std::function<void()> answered) {
    auto answer = std::make_shared<Answer>(std::move(answered));
    auto alert =
        std::make_shared<ui::AlertView>(kTitle, folderRefusalText(refusal), answer, kButton);
    alert->show();
    // The caller gets shared ownership of both, so they can outlive this function's locals.
    return {alert, answer};
}

}  // namespace shell
