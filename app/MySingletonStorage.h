#pragma once
// How much room the downloaded and cached files take, size texts, file and
// folder removal, and the two cleanings of the local caches. Both cleanings
// keep what messages still need: the full one the files of messages waiting
// to be sent or failed, the partial one the files of every stored message.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/MySingletonCategory.h"
#include "app/neighbours/MessageStore.h"

// Filter types of getFilterMsgFileInfoByType().
inline constexpr const char* kFilterFailAndWait = "FailAndWait";
inline constexpr const char* kFilterAllMsg = "AllMsg";

// Full paths of files a cleaning leaves in place.
using KeepSet = std::set<std::string>;

class MySingletonStorage : public MySingletonCategory<MySingletonStorage> {
  public:
    // Bytes of a file; 0 for an empty path or nothing there.
    std::int64_t fileSizeAtPath(const std::string& path) const;
    // Bytes of every file below the folder; 0 when it is missing.
    std::int64_t folderSizeAtPath(const std::string& path) const;
    // The picture, voice-and-video, document, avatar, directory-sync and
    // cache folders together.
    std::int64_t getLocalCacheSize();
    // "%0.2f M" from 1 MiB on, else "%0.2f KB".
    std::string stringValueForSize(std::int64_t bytes) const;

    // True when there is nothing to remove or it was removed.
    bool removeFileAtPath(const std::string& path) const;
    // True for an empty path or a folder removed; false when the path is no
    // folder or the removal failed.
    bool removeAllFolderFileAtPath(const std::string& path) const;
    // With a non-empty keep set, removes every file below the folder but the
    // kept ones and keeps the folders; otherwise removes the whole folder.
    bool removeFolderAtPath(const std::string& path, const std::optional<KeepSet>& keep) const;

    // The files the messages of the filter point to, in every folder the
    // app writes them to.
    KeepSet getFilterMsgFileInfoByType(const std::string& type);
    // The files one message points to.
    KeepSet filesOfMessage(const MessageFileFields& message);

    void cleanLocalCacheResource();
    void cleanLocalPartCacheResource();

  private:
    std::vector<std::string> messageFolders();
};
