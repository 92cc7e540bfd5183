#include "app/MySingletonPath.h"

#include <filesystem>

#include "app/DebugTrace.h"
#include "app/MadeFolders.h"
#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"

namespace fs = std::filesystem;
namespace files = foundation::files;

namespace {

std::string join(const std::string& folder, std::string_view name) {
    return (fs::path(folder) / fs::path(std::string(name))).string();
}

// The last path component of an address ("http://h/a/b.jpg" gives "b.jpg").
std::string_view lastPathComponent(std::string_view url) {
    while (!url.empty() && url.back() == '/')
        url.remove_suffix(1);
    auto slash = url.rfind('/');
    return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

// A name from a message or an address names a file in `folder` only when it
// is one safe path component and the file is there.
std::optional<std::string> existingFileIn(const std::string& folder, std::string_view name) {
    if (!MySingletonPath::isUsableFileText(name))
        return std::nullopt;
    auto path = foundation::safeJoin(folder, name);
    if (!path.isOk() || !files::exists(*path))
        return std::nullopt;
    return path->string();
}

}  // namespace

bool MySingletonPath::isUsableFileText(std::string_view text) {
    return !text.empty() && text != kPlaceholderText;
}

std::string MySingletonPath::folderOnDemand(const std::string& path) {
    if (!files::exists(path)) {
        if (files::createDirectories(path).isOk()) {
            debugTrace("create directory success path: %s", path.c_str());
        } else {
            debugTrace("create directory failure");
        }
    }
    return path;
}

std::string MySingletonPath::getIphoneLocationDocumentPath() {
    std::call_once(documentsOnce_,
                   [this] { documentsPath_ = files::documentsDirectory().string(); });
    return documentsPath_;
}

std::string MySingletonPath::perUserFolder(const std::string& parentName) {
    std::string mobile = self().getUserMobile();
    // The mobile comes from the server; a value that is no plain file name
    // is stood in for by its digest so it can neither escape nor collide.
    if (!foundation::safeFileName(mobile).isOk())
        mobile = self().MD5Str(mobile);
    return madefolders::ensure(join(join(getIphoneLocationDocumentPath(), parentName), mobile));
}

std::string MySingletonPath::getSynInfoPath() {
    return madefolders::ensure(join(getIphoneLocationDocumentPath(), "Vesko-SynInfoPlist"));
}
std::string MySingletonPath::getSynPubAccountInfoPath() {
    return perUserFolder("Vesko-PubicAccount");
}
std::string MySingletonPath::getAttentionInfoPath() {
    return perUserFolder("Vesko-Attention");
}
std::string MySingletonPath::getUserInfoPath() {
    return madefolders::ensure(join(getIphoneLocationDocumentPath(), "Vesko-UserInfo"));
}
std::string MySingletonPath::getLogRootPath() {
    return madefolders::ensure(join(getIphoneLocationDocumentPath(), "Vesko-Log"));
}
std::string MySingletonPath::getEnterSynInfoPath() {
    return madefolders::ensure(join(getIphoneLocationDocumentPath(), "Vesko-EnterAddressSynInfoD"));
}
std::string MySingletonPath::getImageInfoPath() {
    return madefolders::ensure(join(getIphoneLocationDocumentPath(), "Vesko-ImageInfoPath"));
}
std::string MySingletonPath::getAvInfoPath() {
    return madefolders::ensure(join(getIphoneLocationDocumentPath(), "Vesko-AvInfoPath"));
}
std::string MySingletonPath::getFileInfoPath() {
    return madefolders::ensure(join(getIphoneLocationDocumentPath(), "Vesko-FileInfoPath"));
}
std::string MySingletonPath::getExprfilePath() {
    return madefolders::ensure(join(getIphoneLocationDocumentPath(), "Vesko-ExprFile"));
}
std::string MySingletonPath::getUserAvatarImagePath() {
    return madefolders::ensure(join(getIphoneLocationDocumentPath(), "Vesko-Avatar"));
}
std::string MySingletonPath::getSpecialImagePath() {
    return madefolders::ensure(join(getIphoneLocationDocumentPath(), "Vesko-Special"));
}
std::string MySingletonPath::getSynMessageZipPath() {
    return madefolders::ensure(join(getIphoneLocationDocumentPath(), "Temp-SynMessagePath"));
}
std::string MySingletonPath::getCustomInfoZipPath() {
    return madefolders::ensure(join(getIphoneLocationDocumentPath(), "Temp-CustomInfoPath"));
}
std::string MySingletonPath::getCustomInfoFilePath() {
    return madefolders::ensure(join(getIphoneLocationDocumentPath(), "CustomInfoPath"));
}
std::string MySingletonPath::getVeskoCachePath() {
    std::string path = join(files::cachesDirectory().string(), "Vesko-Cache");
    if (!files::exists(path) && !files::createDirectories(path).isOk()) {
        debugTrace("create directory failure path: %s", path.c_str());
    }
    return path;
}

std::string MySingletonPath::getTDDefaultDocument() {
    return madefolders::ensure(join(getIphoneLocationDocumentPath(), "Vesko-TD"));
}
std::string MySingletonPath::getTDQuestionDetailDocument() {
    return madefolders::ensure(join(getTDDefaultDocument(), "Vesko-QuestionDetail"));
}
std::string MySingletonPath::getTDTmpFileDocument() {
    return madefolders::ensure(join(getTDDefaultDocument(), "Vesko-TmpFileDocument"));
}
std::string MySingletonPath::TDGetVideoFileDocument() {
    return madefolders::ensure(join(getTDDefaultDocument(), "TD-TmpVideo-Document"));
}
std::string MySingletonPath::getTDQueAudioLocalFileDocument() {
    return madefolders::ensure(join(getTDDefaultDocument(), "Vesko-QueAudioDocument"));
}
std::string MySingletonPath::getTDNoticeLocalFileDocument() {
    return madefolders::ensure(join(getTDDefaultDocument(), "Vesko-TDNoticeDocument"));
}
std::string MySingletonPath::getTDShortProDataListFileDocument() {
    return madefolders::ensure(join(getTDDefaultDocument(), "Vesko-ShortProDataList"));
}
std::string MySingletonPath::getTDQuestionDataListFileDocument() {
    return madefolders::ensure(join(getTDDefaultDocument(), "Vesko-QuestionDataList"));
}
std::string MySingletonPath::getTDShortProDetailFileDocument() {
    return madefolders::ensure(join(getTDDefaultDocument(), "Vesko-ShortProDetail"));
}
std::string MySingletonPath::getKRAlbumPath() {
    return madefolders::ensure(join(getIphoneLocationDocumentPath(), "Vesko-KRAlbum"));
}
std::string MySingletonPath::getKRTmpAlbumPath() {
    return madefolders::ensure(join(getKRAlbumPath(), "TmpAlbum"));
}

std::string MySingletonPath::filePathName(std::string_view name) {
    if (name.empty())
        return "no";
    auto path = existingFileIn(getImageInfoPath(), name);
    return path ? *path : "no";
}

bool MySingletonPath::isExistsAtPath(std::string_view path) const {
    if (path.empty())
        return false;
    if (lastPathComponent(path) == kPlaceholderText)
        return false;
    return files::exists(fs::path(std::string(path)));
}

std::optional<std::string> MySingletonPath::getIMImagePathWithURL(std::string_view url,
                                                                  std::string_view name) {
    const std::string folder = getImageInfoPath();
    if (isUsableFileText(url)) {
        if (auto path = existingFileIn(folder, lastPathComponent(url)))
            return path;
    }
    return existingFileIn(folder, name);
}

std::optional<std::string> MySingletonPath::getIMAVPathWithURL(std::string_view url,
                                                               std::string_view name) {
    const std::string folder = getAvInfoPath();
    if (isUsableFileText(url)) {
        if (auto path = existingFileIn(folder, lastPathComponent(url)))
            return path;
    }
    return existingFileIn(folder, name);
}

std::optional<std::string> MySingletonPath::documentFileName(std::string_view url,
                                                            std::string_view name) {
    const std::string_view id = lastPathComponent(url);
    if (!isUsableFileText(id) || !foundation::safeFileName(id).isOk())
        return std::nullopt;
    const std::string_view stem = id.substr(0, id.find('.'));
    if (stem.empty() || !isUsableFileText(name) || !foundation::safeFileName(name).isOk())
        return std::string(id);
    std::string joined = std::string(stem) + "-" + std::string(name);
    if (!foundation::safeFileName(joined).isOk())
        return std::string(id);
    return joined;
}

std::optional<std::string> MySingletonPath::getDocFilePathWithUrl(std::string_view url,
                                                                  std::string_view name) {
    const auto fileName = documentFileName(url, name);
    if (!fileName)
        return std::nullopt;
    return existingFileIn(getFileInfoPath(), *fileName);
}
