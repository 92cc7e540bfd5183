#pragma once
// The pieces of a question submission that need no server: the attachment
// kinds and their upload order, the picture a slot sends, the download
// address of a stored file, the checks on the ids a reply names, and the
// new-question request.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "questions/AskSubmission.h"

namespace questions {

// In upload order. Each kind is also the upload object's label.
enum class AttachmentKind { kPicture, kVideo, kVoice, kScanPicture };
const char* uploadFileType(AttachmentKind kind);

// One file going up. It carries its own upload: the address is filled in
// from this file's own reply, never paired with another file by position.
struct AttachmentFile {
    AttachmentKind kind = AttachmentKind::kPicture;
    std::string folder;
    std::string name;
    bool madeForUpload = false;  // our own copy (a scaled picture, an export), not the form's file
    std::string address;         // download address, once uploaded

    std::string path() const;
};

// A stored file's id shorter than this names no file.
inline constexpr std::size_t kMinFileIdLength = 11;

// `downloadBase` ("<server>dfs/download/M00/") followed by the id without a
// leading "group1/M00"; nothing for an id of 10 characters or fewer.
std::optional<std::string> downloadAddress(std::string_view downloadBase, std::string_view fileId);

// A room id a reply may name for the question's room: the question room
// prefix followed only by letters, digits, "_", "-" and ".", at most 128
// bytes, so it can be a room's node, a store key and a file name.
bool isQuestionRoomNode(std::string_view roomId);
// A mobile number as a reply names a person: 1 to 20 digits.
bool isMobileNumber(std::string_view text);

// The JPEG of a picture slot: redrawn `widthPixels` wide with the
// proportional height (both cut to whole pixels), upright, quality 0.9. A
// file is decoded at the smallest size that still covers that width, so a
// 12-megapixel photo never exists at full size.
foundation::Result<std::string> askPictureJpeg(const AskPicture& picture, int widthPixels);

// What the preparation needs to know, asked of the host beforehand.
struct FilePreparation {
    std::string folder;                     // where the made files go
    int widthPixels = 0;                    // the width pictures are drawn at
    std::vector<std::string> pictureNames;  // one per picture, then per scan picture
    // Blocking: exports a video into the folder and answers the new name.
    std::function<foundation::Result<std::string>(const std::string& source,
                                                  const std::string& folder)>
        exportVideo;
};

// The form's files in upload order: pictures drawn and written, videos
// exported, voice clips as they are (they must exist), scan pictures drawn.
// Blocks; runs on a work queue. On any failure the files made so far are
// removed and the form's own files are left alone.
foundation::Result<std::vector<AttachmentFile>> prepareAskFiles(const AskForm& form,
                                                                const FilePreparation& how);
// Removes the files made for an upload (never the form's own files).
void removeMadeFiles(const std::vector<AttachmentFile>& files);

// The new-question request of a form whose files are all uploaded, in
// upload order. `question_voice` only when there is a clip.
foundation::Json newQuestionRequest(const AskForm& form, const std::vector<AttachmentFile>& files);
// The new-short-process request: the question's lists under their process
// names, the text as typed, the type and the wished day; no urgent flag.
foundation::Json newShortProRequest(const AskForm& form, const std::vector<AttachmentFile>& files,
                                    const ShortProFields& fields);

}  // namespace questions
