#include "tools/devserver/FileStore.h"

#include <cctype>
#include <system_error>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Result;
using foundation::Status;

namespace {

bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isPlainExtension(std::string_view ext) {
    if (ext.empty() || ext.size() > 10)
        return false;
    for (char c : ext) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// "<32 lower-case hex digits>" or that followed by "." and a plain extension.
bool isStoredName(std::string_view name) {
    if (name.size() < 32)
        return false;
    for (std::size_t i = 0; i < 32; ++i) {
        if (!isLowerHex(name[i]))
            return false;
    }
    if (name.size() == 32)
        return true;
    return name[32] == '.' && isPlainExtension(name.substr(33));
}

bool isDirPiece(std::string_view piece) {
    return piece.size() == 2 && isLowerHex(piece[0]) && isLowerHex(piece[1]);
}

std::vector<std::string_view> splitSlashes(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos)
            end = text.size();
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string contentTypeFor(std::string_view name) {
    auto dot = name.rfind('.');
    std::string ext = dot == std::string_view::npos ? "" : std::string(name.substr(dot + 1));
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "jpg" || ext == "jpeg")
        return "image/jpeg";
    if (ext == "png")
        return "image/png";
    if (ext == "gif")
        return "image/gif";
    if (ext == "mp4")
        return "video/mp4";
    if (ext == "amr")
        return "audio/amr";
    if (ext == "zip")
        return "application/zip";
    if (ext == "txt")
        return "text/plain";
    if (ext == "pdf")
        return "application/pdf";
    return "application/octet-stream";
}

}  // namespace

FileStore::FileStore(std::filesystem::path root) : root_(std::move(root)) {}

Result<std::string> FileStore::newFileId(std::string_view fileName) const {
    auto safe = foundation::safeFileName(fileName);
    if (!safe)
        return Status::error("refused file name: " + safe.status().message());
    std::string hex = randomHex(16);
    for (char& c : hex)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string id =
        std::string(kFileGroupPrefix) + "/" + hex.substr(0, 2) + "/" + hex.substr(2, 2) + "/" + hex;
    auto dot = fileName.rfind('.');
    if (dot != std::string_view::npos && isPlainExtension(fileName.substr(dot + 1))) {
        std::string ext(fileName.substr(dot + 1));
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        id += "." + ext;
    }
    return id;
}

std::string FileStore::downloadPathOf(std::string_view fileId) {
    if (fileId.starts_with(kFileGroupPrefix))
        fileId.remove_prefix(kFileGroupPrefix.size());
    return std::string(fileId);
}

Result<std::filesystem::path> FileStore::pathOf(std::string_view idOrPath) const {
    std::string_view rest = idOrPath;
    if (rest.starts_with(kFileGroupPrefix))
        rest.remove_prefix(kFileGroupPrefix.size());
    // Clients write "M00/" before a path that may keep its own leading "/".
    while (rest.starts_with('/'))
        rest.remove_prefix(1);
    auto pieces = splitSlashes(rest);
    if (pieces.size() != 3 || !isDirPiece(pieces[0]) || !isDirPiece(pieces[1]) ||
        !isStoredName(pieces[2]) || pieces[2].substr(0, 2) != pieces[0] ||
        pieces[2].substr(2, 2) != pieces[1]) {
        return Status::error("not a file id of this server", 404);
    }
    return root_ / std::string(pieces[0]) / std::string(pieces[1]) / std::string(pieces[2]);
}

Result<StoredFile> FileStore::open(std::string_view downloadPath) const {
    auto path = pathOf(downloadPath);
    if (!path)
        return path.status();
    std::error_code ec;
    auto size = std::filesystem::file_size(*path, ec);
    if (ec || !std::filesystem::is_regular_file(*path, ec)) {
        return Status::error("no such file", 404);
    }
    return StoredFile{*path, size, contentTypeFor(path->filename().string())};
}

FileStore::Writer::Writer(std::filesystem::path temp, std::filesystem::path target)
    : temp_(std::move(temp)), target_(std::move(target)), out_(temp_, std::ios::binary) {}

FileStore::Writer::Writer(Writer&& other) noexcept
    : temp_(std::move(other.temp_)),
      target_(std::move(other.target_)),
      out_(std::move(other.out_)),
      written_(other.written_),
      done_(other.done_) {
    other.done_ = true;
}

FileStore::Writer::~Writer() {
    if (done_)
        return;
    out_.close();
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
}

Status FileStore::Writer::write(std::string_view bytes) {
    if (done_ || !out_)
        return Status::error("cannot write " + temp_.string());
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out_)
        return Status::error("cannot write " + temp_.string());
    written_ += bytes.size();
    return Status::ok();
}

Status FileStore::Writer::commit() {
    if (done_)
        return Status::error("file already committed");
    out_.flush();
    bool good = static_cast<bool>(out_);
    out_.close();
    done_ = true;
    std::error_code ec;
    if (good)
        std::filesystem::rename(temp_, target_, ec);
    if (!good || ec) {
        std::filesystem::remove(temp_, ec);
        return Status::error("cannot store " + target_.string());
    }
    return Status::ok();
}

Result<FileStore::Writer> FileStore::create(std::string_view fileId) const {
    auto target = pathOf(fileId);
    if (!target)
        return target.status();
    if (auto made = foundation::files::createDirectories(target->parent_path()); !made) {
        return made;
    }
    std::filesystem::path temp = target->parent_path() / (".part-" + randomHex(8));
    Writer writer(temp, *target);
    if (!writer.out_)
        return Status::error("cannot create " + temp.string());
    return writer;
}

Status FileStore::put(std::string_view fileId, std::string_view bytes) const {
    auto writer = create(fileId);
    if (!writer)
        return writer.status();
    if (auto wrote = writer->write(bytes); !wrote)
        return wrote;
    return writer->commit();
}

std::filesystem::path FileStore::scratchPath() const {
    return root_ / (".scratch-" + randomHex(8));
}

Status FileStore::adopt(const std::filesystem::path& scratch, std::string_view fileId) const {
    std::error_code ec;
    auto target = pathOf(fileId);
    if (target) {
        if (auto made = foundation::files::createDirectories(target->parent_path()); !made) {
            std::filesystem::remove(scratch, ec);
            return made;
        }
        std::filesystem::rename(scratch, *target, ec);
    }
    if (!target || ec) {
        std::filesystem::remove(scratch, ec);
        return Status::error("cannot store " + std::string(fileId));
    }
    return Status::ok();
}

Status FileStore::removeAll() const {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    if (ec)
        return Status::error("cannot empty " + root_.string() + ": " + ec.message());
    return Status::ok();
}

}  // namespace devserver
