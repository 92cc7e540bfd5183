#pragma once
// The file server's storage: uploads and history archives under
// <state>/files/<hh>/<hh>/<name>. File ids take the form clients expect of the
// file server, "group1/M00/<hh>/<hh>/<32 hex digits>[.<ext>]"; clients keep the
// part after "group1/M00" and download it from "dfs/download/M00/<that part>".
//
// Only this class turns an id into a path, and only after checking every piece
// of it against the form above: nothing from the network reaches the disk as
// it came.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"

namespace devserver {

inline constexpr std::string_view kFileGroupPrefix = "group1/M00";

struct StoredFile {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::string contentType;
};

class FileStore {
  public:
    explicit FileStore(std::filesystem::path root);

    // A new id whose extension comes from `fileName` when it is a plain one
    // (letters and digits, at most 10); the name must pass the safe-name check.
    foundation::Result<std::string> newFileId(std::string_view fileName) const;

    // Writes a new file in pieces; nothing is visible under the id until
    // commit(), and a writer dropped before commit leaves nothing behind.
    class Writer {
      public:
        Writer(Writer&&) noexcept;
        Writer& operator=(Writer&&) = delete;
        ~Writer();
        foundation::Status write(std::string_view bytes);
        std::uintmax_t written() const { return written_; }
        foundation::Status commit();

      private:
        friend class FileStore;
        Writer(std::filesystem::path temp, std::filesystem::path target);
        std::filesystem::path temp_;
        std::filesystem::path target_;
        std::ofstream out_;
        std::uintmax_t written_ = 0;
        bool done_ = false;
    };

    foundation::Result<Writer> create(std::string_view fileId) const;
    foundation::Status put(std::string_view fileId, std::string_view bytes) const;
    // A fresh path in the store's own file system for a file made elsewhere
    // (an archive), then moved under its id whole.
    std::filesystem::path scratchPath() const;
    foundation::Status adopt(const std::filesystem::path& scratch, std::string_view fileId) const;

    // `downloadPath` is what follows "dfs/download/M00/" in a download
    // address, with or without a leading "/" (clients keep the one after the
    // group prefix) or the whole id.
    foundation::Result<StoredFile> open(std::string_view downloadPath) const;

    // The id without "group1/M00": the part clients put after "M00".
    static std::string downloadPathOf(std::string_view fileId);
    foundation::Status removeAll() const;

  private:
    // The path of a well-formed id or download path; an error for anything else.
    foundation::Result<std::filesystem::path> pathOf(std::string_view idOrPath) const;

    std::filesystem::path root_;
};

}  // namespace devserver
