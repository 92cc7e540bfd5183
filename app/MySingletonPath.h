#pragma once
// The local folder layout: one tree of fixed folders under the documents
// folder, shared by every account. Each getter answers its folder's path and
// creates the folder (with its parents) when it is missing; the look-ups find
// chat files by address or name and never create anything.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/MySingletonCategory.h"

// What a text field holds when a message kind does not use it; as a file name
// or address it names no file.
inline constexpr std::string_view kPlaceholderText = "kovara";

class MySingletonPath : public MySingletonCategory<MySingletonPath> {
  public:
    // The documents folder, looked up once and kept.
    std::string getIphoneLocationDocumentPath();

    std::string getSynInfoPath();
    // Per signed-in user: "<folder>/<mobile>".
    std::string getSynPubAccountInfoPath();
    std::string getAttentionInfoPath();
    std::string getUserInfoPath();
    std::string getLogRootPath();
    std::string getEnterSynInfoPath();
    std::string getImageInfoPath();
    std::string getAvInfoPath();
    std::string getFileInfoPath();
    std::string getExprfilePath();
    std::string getUserAvatarImagePath();
    std::string getSpecialImagePath();
    std::string getSynMessageZipPath();
    std::string getCustomInfoZipPath();
    std::string getCustomInfoFilePath();
    // Under the caches folder.
    std::string getVeskoCachePath();

    std::string getTDDefaultDocument();
    std::string getTDQuestionDetailDocument();
    std::string getTDTmpFileDocument();
    std::string TDGetVideoFileDocument();
    std::string getTDQueAudioLocalFileDocument();
    std::string getTDNoticeLocalFileDocument();
    std::string getTDShortProDataListFileDocument();
    std::string getTDQuestionDataListFileDocument();
    std::string getTDShortProDetailFileDocument();
    std::string getKRAlbumPath();
    std::string getKRTmpAlbumPath();

    // The path of `name` in the picture folder when a file is there, else "no".
    std::string filePathName(std::string_view name);
    // True for an existing file or folder whose last component is not the
    // placeholder.
    bool isExistsAtPath(std::string_view path) const;
    // A chat picture, found by the address's last component first, then by
    // name; nothing when neither is usable or present.
    std::optional<std::string> getIMImagePathWithURL(std::string_view url, std::string_view name);
    std::optional<std::string> getIMAVPathWithURL(std::string_view url, std::string_view name);
    // A chat document's copy in the document folder, under the name that
    // documentFileName gives its file id and name; nothing without an id.
    std::optional<std::string> getDocFilePathWithUrl(std::string_view url, std::string_view name);
    // The one name a chat document is kept under in the document folder:
    // "<file id's own name without extension>-<safe name>", so two senders'
    // "report.pdf" never overwrite each other; the id's own name when the
    // message's name is not a safe file name. `url` is the file id (with or
    // without "group1/M00") or the stored path; nothing when it names no file.
    static std::optional<std::string> documentFileName(std::string_view url, std::string_view name);

    // A file name or address that names a file: present, not empty and not
    // the placeholder.
    static bool isUsableFileText(std::string_view text);
    // Creates the folder with its parents when missing; failures only trace.
    static std::string folderOnDemand(const std::string& path);

  private:
    std::string perUserFolder(const std::string& parentName);

    std::once_flag documentsOnce_;
    std::string documentsPath_;
};
