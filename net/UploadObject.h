#pragma once
// The upload object: a dictionary of texts that every uploading screen builds.
//   UPLOAD_FILE_DOCUMET  folder of the file
//   UPLOAD_FILE_NAME     file name in that folder, also sent (escaped) as its name
//   UPLOAD_FILE_TYPE     the caller's own label, handed back untouched
//   uploadFileType       optional: "KRLog" sends application/octet-stream; when
//                        present at all, the reply is taken as plain text
//   uploadUrlString      optional: a complete upload address

namespace net {

inline constexpr const char* kUploadFileDocumentKey = "UPLOAD_FILE_DOCUMET";
inline constexpr const char* kUploadFileNameKey = "UPLOAD_FILE_NAME";
inline constexpr const char* kUploadFileTypeKey = "UPLOAD_FILE_TYPE";
inline constexpr const char* kUploadContentKindKey = "uploadFileType";
inline constexpr const char* kUploadUrlStringKey = "uploadUrlString";

}  // namespace net
