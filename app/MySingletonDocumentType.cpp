#include "app/MySingletonDocumentType.h"

#include <filesystem>
#include <initializer_list>

#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"

namespace {

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> forms) {
    for (std::string_view form : forms) {
        if (text == form)
            return true;
    }
    return false;
}

}  // namespace

std::string MySingletonDocumentType::getDirectoryNameByFileType(std::string_view ext) {
    if (ext == "pdf")
        return "PDF";
    if (isOneOf(ext, {"HTML", "html"}))
        return "HTML";
    if (isOneOf(ext, {"doc", "docx"}))
        return "WORD";
    if (isOneOf(ext, {"jpg", "JPG", "png", "PNG", "gif", "jpeg", "JPEG"}))
        return "IMAGE";
    if (isOneOf(ext, {"xls", "xlsx"}))
        return "XLS";
    if (isOneOf(ext, {"ppts", "pps"}))
        return "PPT";
    if (isOneOf(ext, {"txt", "TXT", "rtf"}))
        return "TXT";
    return "OTHER";
}

std::string MySingletonDocumentType::getFileDirectoryPath(std::string_view extension) {
    auto folder =
        std::filesystem::path(self().getFileInfoPath()) / getDirectoryNameByFileType(extension);
    return MySingletonPath::folderOnDemand(folder.string());
}

std::optional<std::string> MySingletonDocumentType::isHaveFileWithName(std::string_view fileName) {
    if (!MySingletonPath::isUsableFileText(fileName))
        return std::nullopt;
    const std::string type = self().getFileNameAndType(fileName).fileType;
    const auto folder =
        std::filesystem::path(self().getFileInfoPath()) / getDirectoryNameByFileType(type);
    // The name comes from a message: it must stay inside the type folder.
    auto path = foundation::safeJoin(folder, fileName);
    if (!path.isOk() || !foundation::files::exists(*path))
        return std::nullopt;
    return path->string();
}

std::string MySingletonDocumentType::getFileURLBySourceURL(std::string_view url) {
    if (url.substr(0, kFileServerGroupPrefix.size()) == kFileServerGroupPrefix) {
        url.remove_prefix(kFileServerGroupPrefix.size());
    }
    return std::string(url);
}
