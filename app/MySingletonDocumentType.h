#pragma once
// Documents sent in chats lie in one folder per document type inside the
// document folder; received ones lie in it directly under their name. File
// addresses lose the file server's storage-group prefix before a download
// address is built from them.

#include <optional>
#include <string>
#include <string_view>

#include "app/MySingletonCategory.h"

// The storage-group prefix of the file server's addresses.
inline constexpr std::string_view kFileServerGroupPrefix = "group1/M00";

class MySingletonDocumentType : public MySingletonCategory<MySingletonDocumentType> {
  public:
    // "PDF", "HTML", "WORD", "IMAGE", "XLS", "PPT", "TXT" or "OTHER"; the
    // extensions are compared exactly, case included.
    static std::string getDirectoryNameByFileType(std::string_view extension);
    // The type folder of the extension, created when missing.
    std::string getFileDirectoryPath(std::string_view extension);
    // The sent document's path when it is there; never creates the folder.
    std::optional<std::string> isHaveFileWithName(std::string_view fileName);
    // The address without a leading "group1/M00".
    static std::string getFileURLBySourceURL(std::string_view url);
};
