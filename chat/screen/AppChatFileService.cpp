/*
 * Finds, downloads, opens and imports the files behind chat messages, using the folders the
 * application object names. Looking up a document and downloading it both start from
 * documentIdAndName(), so they agree on which id and name a row stands for. An import copies the
 * picked file into the folder for its type and returns the name it got there.
 */
#include "chat/screen/AppChatFileService.h"

#include <filesystem>
#include <mutex>

#include "app/MySingleton.h"
#include "messaging/body/MessageBody.h"
#include "messaging/reception/XMPPDelegateReceive.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"

namespace fs = std::filesystem;

AppChatFileService::AppChatFileService(MySingleton& app, std::function<std::string()> fileServerBase)
    : app_(app), fileServerBase_(std::move(fileServerBase)) {}

std::shared_ptr<AppChatFileService> AppChatFileService::forApp(MySingleton& app) {
    // The address is asked for at each download, not fixed here, so an engine started later still
    // counts. Without an engine the base is empty text.
    return std::make_shared<AppChatFileService>(app, [] {
        auto engine = messaging::XMPPDelegate::instance();
        return engine ? engine->services().connectionSettings().fileServerBase : std::string();
    });
}

std::string AppChatFileService::pictureFolder() { return app_.getImageInfoPath(); }
std::string AppChatFileService::voiceFolder() { return app_.getAvInfoPath(); }
std::string AppChatFileService::videoFolder() { return app_.TDGetVideoFileDocument(); }

std::string AppChatFileService::documentFolderFor(const std::string& name) {
    return app_.getFileDirectoryPath(app_.getFileNameAndType(name).fileType);
}

std::int64_t AppChatFileService::fileSize(const std::string& folder, const std::string& name) {
    // A name that cannot be joined safely to the folder gives size 0, and the disk is not asked.
    auto path = foundation::safeJoin(folder, name);
    return path.isOk() ? app_.fileSizeAtPath(path->string()) : 0;
}

std::pair<std::string, std::string> AppChatFileService::documentIdAndName(const MessageInfo& row) {
    const std::string body = row.mMessage.value_or("");
    std::string name(messaging::body::fieldOf(body, "name="));
    // A row with mFrom "1" carries its id in the body's url= field; for other rows it is in the
    // URL column.
    std::string id = row.mFrom == std::optional<std::string>("1")
                         ? std::string(messaging::body::fieldOf(body, "url="))
                         : row.mBigImageOrRecordURL.value_or("");
    // The literal "[FILE_URL]" is no id, so the column's value replaces it: url=[FILE_URL] with
    // "abc" in the column gives "abc".
    if (id == "[FILE_URL]")
        id = row.mBigImageOrRecordURL.value_or("");
    if (name.empty())
        name = row.mBigImaggOrRecordName.value_or("");
    return {id, name};
}

std::optional<std::string> AppChatFileService::documentPath(const MessageInfo& row) {
    const auto [id, name] = documentIdAndName(row);
    // A document sent from here lies in its type folder under its own name.
    if (row.mFrom == std::optional<std::string>("1"))
        if (auto sent = app_.isHaveFileWithName(name))
            return sent;
    // Reached by received rows, and by sent ones whose name was not found. A received document
    // thus does not pick up a local file that merely has the same name.
    return app_.getDocFilePathWithUrl(id, name);
}

// False means that nothing was started and neither callback will run; the caller has to handle
// that case itself.
bool AppChatFileService::downloadDocument(const MessageInfo& row,
                                          std::function<void(const std::string&)> done,
                                          std::function<void()> failed) {
    const auto [id, name] = documentIdAndName(row);
    const auto local = MySingletonPath::documentFileName(id, name);
    const auto url = messaging::XMPPDelegateReceive::downloadURLForFileId(
        fileServerBase_ ? fileServerBase_() : std::string(), id);
    auto server = app_.serverClient();
    // Only the file server's own ids shape the address and the name.
    if (!local || !url || !server)
        return false;
    const std::string folder = app_.getFileInfoPath();
    const std::string path = (fs::path(folder) / *local).string();
    // The closures hold the callbacks and the path by value and not this service, so it may be
    // gone when the download ends. The failure status is dropped: `failed` learns that it went
    // wrong, not why.
    server->setDownloadWithURL(
        *url, folder, *local, nullptr,
        [done = std::move(done), path] {
            if (done)
                done(path);
        },
        [failed = std::move(failed)](const foundation::Status&) {
            if (failed)
                failed();
        });
    return true;
}

void AppChatFileService::openDocument(const std::string& path) {
    if (auto opener = app_.documentOpener())
        opener->open(path);
}

std::optional<chatcore::ChatPickedDocument> AppChatFileService::importDocument(
    const std::string& path) {
    std::error_code ec;
    const fs::path source(path);
    if (!fs::is_regular_file(source, ec))
        return std::nullopt;
    const auto size = fs::file_size(source, ec);
    // The error is tested first because file_size() returns the largest possible value on failure.
    // A file of exactly kMaxDocumentBytes is accepted.
    if (ec || size > static_cast<std::uintmax_t>(kMaxDocumentBytes))
        return std::nullopt;
    auto name = foundation::safeFileName(source.filename().string());
    if (!name.isOk() || name->find("|||") != std::string::npos)
        return std::nullopt;
    const fs::path folder = documentFolderFor(*name);
    // A name the folder already holds for another document gets a number.
    std::string chosen = *name;
    const std::string stem = source.stem().string();
    const std::string extension = source.extension().string();
    // With "plan.pdf" taken the loop tries "plan(2).pdf", then "plan(3).pdf", up to
    // "plan(999).pdf".
    for (int n = 2; fs::exists(folder / chosen, ec) && n < 1000; ++n)
        chosen = stem + "(" + std::to_string(n) + ")" + extension;
    // The loop also ends when its numbers run out, so the last name tried has to be checked once
    // more.
    if (fs::exists(folder / chosen, ec))
        return std::nullopt;
    // Without an overwrite option copy_file() reports an error if the target exists, so a file
    // that appeared since the check is not replaced.
    fs::copy_file(source, folder / chosen, ec);
    if (ec)
        return std::nullopt;
    // The caller must use this name, not the source's, since a number may have been added.
    return chatcore::ChatPickedDocument{chosen, static_cast<std::int64_t>(size)};
}
