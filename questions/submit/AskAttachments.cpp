/*
 * Turns a filled ask form into files to upload and then into the JSON of a new question or short
 * process. prepareAskFiles scales pictures to JPEG, exports videos and checks voice clips, giving
 * a list of AttachmentFile whose addresses are still empty. The addresses have to be filled in
 * before newQuestionRequest or newShortProRequest reads them. madeForUpload separates the copies
 * made here from the user's own clips, and removeMadeFiles deletes only the copies. The rest are
 * checks on ids and numbers and the scaling code that keeps large pictures cheap.
 */
#include "questions/submit/AskAttachments.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "app/MySingletonTDQuestion.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageTransform.h"
#include "platform/media/PictureLoading.h"

namespace questions {

using foundation::Json;
using foundation::Result;
using foundation::Status;

namespace {

constexpr std::string_view kStorageGroup = "group1/M00";
constexpr std::size_t kMaxRoomNodeBytes = 128;
constexpr std::size_t kMaxMobileDigits = 20;
constexpr double kJpegQuality = 0.9;

// The height that goes with `width` for a picture of `w` x `h`, cut to whole pixels.
int proportionalHeight(int width, int w, int h) {
    // At width 800 a 4000 x 3000 picture gets height 600. The calculation is in double, as width
    // times height could overflow an int, and the lower bound of 1 keeps a very flat picture from
    // losing its height: 100 wide from 5000 x 10 would otherwise be 0.
    return std::max(1, static_cast<int>(static_cast<double>(width) * h / w));
}

// a and b blended, f of 256 towards b, two 8-bit lanes (0x00ff00ff) at once.
inline std::uint32_t blendLanes(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
    // f must be within 0 to 256. Each lane has 16 bits of room and the largest sum is 255 * 256 =
    // 65280, so no lane carries into the other. Blending 0 with 255 at f 128 gives 32640, which
    // shifts down to 127.
    return ((a * (256 - f) + b * f) >> 8) & 0x00ff00ffu;
}
inline std::uint32_t blendPixels(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
    // The second and fourth channels are shifted down into the lanes, blended the same way and
    // shifted back.
    return blendLanes(a & 0x00ff00ffu, b & 0x00ff00ffu, f) |
           (blendLanes((a >> 8) & 0x00ff00ffu, (b >> 8) & 0x00ff00ffu, f) << 8);
}

// Where output position i of `out` samples in `in`: the lower source index
// and the weight (of 256) of the one after it.
void taps(int in, int out, std::vector<int>& index, std::vector<std::uint32_t>& weight) {
    index.resize(static_cast<std::size_t>(out));
    weight.resize(static_cast<std::size_t>(out));
    for (int i = 0; i < out; ++i) {
        // Maps pixel centres, not corners. For 4 source and 3 output pixels the positions are
        // about 0.17, 1.5 and 2.83, giving the indices 0, 1, 2 and the weights 43, 128, 213.
        double at = (i + 0.5) * in / out - 0.5;
        // The centre formula can fall slightly outside the source at either end when the picture
        // is not being reduced, so it is held to existing pixels.
        at = std::clamp(at, 0.0, static_cast<double>(in - 1));
        // The lower index stops at in - 2 so that it has a neighbour; the last pixel is then
        // reached with weight 256. A source of one pixel uses index 0 and weight 0.
        int lower = std::min(static_cast<int>(at), std::max(0, in - 2));
        index[static_cast<std::size_t>(i)] = lower;
        weight[static_cast<std::size_t>(i)] =
            in > 1 ? static_cast<std::uint32_t>(std::lround((at - lower) * 256)) : 0;
    }
}

// A reduction by less than half each way, as the decoder's nearest
// reduction leaves it: with two taps per axis every source pixel still
// counts, so a bilinear blend (premultiplied, two channels per multiply)
// looks like the area average at a fraction of its cost.
media::Image shrinkLessThanHalf(const media::Image& image, int width, int height) {
    const media::Bitmap& src = image.bitmap();
    std::vector<int> xs, ys;
    std::vector<std::uint32_t> fxs, fys;
    // The horizontal positions are the same for each row, so they are computed once up front
    // instead of per pixel.
    taps(src.width, width, xs, fxs);
    taps(src.height, height, ys, fys);
    media::Bitmap out(width, height);
    // Holds the second tap inside the source, which matters when a side is a single pixel and has
    // no neighbour.
    const int lastX = src.width - 1;
    const int lastY = src.height - 1;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* top = src.row(ys[static_cast<std::size_t>(y)]);
        const std::uint32_t* bottom = src.row(std::min(ys[static_cast<std::size_t>(y)] + 1, lastY));
        const std::uint32_t fy = fys[static_cast<std::size_t>(y)];
        std::uint32_t* row = out.row(y);
        for (int x = 0; x < width; ++x) {
            const int x0 = xs[static_cast<std::size_t>(x)];
            const int x1 = std::min(x0 + 1, lastX);
            const std::uint32_t fx = fxs[static_cast<std::size_t>(x)];
            // Blends along x in both source rows first and then between the two results along y.
            row[x] = blendPixels(blendPixels(top[x0], top[x1], fx),
                                 blendPixels(bottom[x0], bottom[x1], fx), fy);
        }
    }
    return media::Image(std::move(out));
}

// `image` at width x height: the quick blend for the decoder's leftovers,
// the area average for anything else (a camera shot, a scanned code).
media::Image drawnAt(const media::Image& image, int width, int height) {
    if (image.pixelWidth() == width && image.pixelHeight() == height)
        return image;
    // Both sides must shrink, or stay, and by less than half. From 1999 to 1000 pixels takes the
    // quick blend; from 2000 to 1000 is exactly half and goes to the area average, since two taps
    // would begin to skip source pixels.
    if (width <= image.pixelWidth() && height <= image.pixelHeight() &&
        width * 2 > image.pixelWidth() && height * 2 > image.pixelHeight())
        return shrinkLessThanHalf(image, width, height);
    return media::scaled(image, width, height);
}

// libjpeg's reduced size: the size divided, rounded up.
int reducedSide(int side, int denominator) {
    // A side of 3001 at denominator 2 gives 1501.
    return (side + denominator - 1) / denominator;
}

// Returns the picture upright and `width` pixels wide. A JPEG is decoded already reduced and
// turned at the end; any other format is decoded whole and scaled, with no orientation applied.
Result<media::Image> uprightAt(std::string_view bytes, int width) {
    if (media::detectFormat(bytes) != media::ImageFormat::kJpeg) {
        auto whole = media::decodeImage(bytes);
        if (!whole)
            return whole.status();
        const int h = proportionalHeight(width, whole->pixelWidth(), whole->pixelHeight());
        media::Image image = media::scaled(*whole, width, h);
        return image.isNull() ? Result<media::Image>(Status::error("the picture is too large"))
                              : Result<media::Image>(std::move(image));
    }
    // The size is read without decoding the picture, because the reduction has to be chosen before
    // the decoder runs.
    auto stored = media::jpegDimensions(bytes);
    if (!stored)
        return stored.status();
    const auto [sw, sh] = *stored;
    if (sw <= 0 || sh <= 0)
        return Status::error("the picture has no size");
    const media::ExifOrientation orientation = media::jpegOrientation(bytes);
    // These four orientations involve a quarter turn, so the stored width is the upright height.
    // The other orientations keep the sides as they are.
    const bool quarter = orientation == media::ExifOrientation::kLeftMirrored ||
                         orientation == media::ExifOrientation::kRight ||
                         orientation == media::ExifOrientation::kRightMirrored ||
                         orientation == media::ExifOrientation::kLeft;
    const int uprightW = quarter ? sh : sw;
    const int uprightH = quarter ? sw : sh;
    // A 4000 x 3000 file stored with a quarter turn is 3000 x 4000 upright; at width 600 the
    // height is 800, so the target in stored orientation is 800 x 600.
    const int height = proportionalHeight(width, uprightW, uprightH);
    // The target in the file's own orientation.
    const int tw = quarter ? height : width;
    const int th = quarter ? width : height;
    int denominator = 1;
    // Takes the largest reduction up to 8 that still leaves both sides at least as large as the
    // target, so no detail is lost to enlarging. For the 800 x 600 target from 4000 x 3000 it
    // stops at 4, which gives 1000 x 750, because 8 would give only 500 x 375.
    while (denominator < 8 && reducedSide(sw, denominator * 2) >= tw &&
           reducedSide(sh, denominator * 2) >= th)
        denominator *= 2;
    auto decoded = media::decodeJpegReduced(bytes, denominator);
    if (!decoded)
        return decoded.status();
    media::Image image = drawnAt(*decoded, tw, th);
    if (image.isNull())
        return Status::error("the picture is too large");
    // Turning comes last, so it moves only the small picture's pixels.
    return media::applyOrientation(image, orientation);
}

// A made file for the upload: written whole or reported failed; it is a
// copy, so a crash loses nothing that needs flushing first.
Status writeMadeFile(const std::string& path, const std::string& bytes) {
    // The x mode makes fopen fail if the name already exists, so an existing file is not
    // overwritten, and the removal below can only hit a file created by this call.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (!file)
        return Status::error("cannot write " + path, errno);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose writes out what is still buffered, so a full disk may show up only here. It runs even
    // after a short write, so the handle is released either way.
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return Status::ok();
    std::remove(path.c_str());
    return Status::error("cannot write " + path);
}

Status writePicture(const AskPicture& picture, const FilePreparation& how, const std::string& name,
                    AttachmentKind kind, std::vector<AttachmentFile>& files) {
    auto jpeg = askPictureJpeg(picture, how.widthPixels);
    if (!jpeg)
        return jpeg.status();
    AttachmentFile file{kind, how.folder, name, true, {}};
    if (Status written = writeMadeFile(file.path(), *jpeg); !written)
        return written;
    // The file joins the list only after it was written in full. If the name was already taken,
    // the older file is therefore not listed and removeMadeFiles will not delete it.
    files.push_back(std::move(file));
    return Status::ok();
}

Json entry(const char* type, const std::string& value) {
    return {{"type", type}, {"value", value}};
}

}  // namespace

const char* uploadFileType(AttachmentKind kind) {
    switch (kind) {
        case AttachmentKind::kPicture:
            return "camera_image";
        case AttachmentKind::kVideo:
            return "camera_video";
        case AttachmentKind::kVoice:
            return "Audio";
        case AttachmentKind::kScanPicture:
            return "Scan";
    }
    // Reached only by a value outside the enumeration, as each kind returns above.
    return "";
}

std::string AttachmentFile::path() const {
    return (std::filesystem::path(folder) / name).string();
}

std::optional<std::string> downloadAddress(std::string_view downloadBase, std::string_view fileId) {
    // The length is checked on the id as given, before the group is cut off.
    if (fileId.size() < kMinFileIdLength)
        return std::nullopt;
    // An id group1/M00/00/01/a.jpg becomes the base followed by /00/01/a.jpg. The slash after the
    // group stays with the id, so the base should not end in one.
    if (fileId.starts_with(kStorageGroup))
        fileId.remove_prefix(kStorageGroup.size());
    return std::string(downloadBase) + std::string(fileId);
}

bool isQuestionRoomNode(std::string_view roomId) {
    if (!MySingletonTDQuestion::isQuestionRoomID(roomId) || roomId.size() > kMaxRoomNodeBytes)
        return false;
    // Allows only ASCII letters, digits, underscore, hyphen and dot. The ranges are written out so
    // that the result does not depend on the locale; slashes, spaces, @ and non-ASCII bytes are
    // refused.
    return std::all_of(roomId.begin(), roomId.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
}

// Accepts 1 to 20 ASCII digits and nothing else, so a leading plus sign or a space makes it fail.
bool isMobileNumber(std::string_view text) {
    return !text.empty() && text.size() <= kMaxMobileDigits &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Result<std::string> askPictureJpeg(const AskPicture& picture, int widthPixels) {
    if (widthPixels <= 0)
        return Status::error("no width to draw the picture at");
    // Starts as an error, which stays in place when the slot has neither an image nor a path.
    Result<media::Image> upright = Status::error("the slot holds no picture");
    // A picture in memory wins over the path; the file is read only when there is no usable image.
    // The image is taken as already upright, since orientation is handled only for file bytes.
    if (picture.image && !picture.image->isNull()) {
        const media::Image& image = *picture.image;
        media::Image drawn = drawnAt(
            image, widthPixels,
            proportionalHeight(widthPixels, image.pixelWidth(), image.pixelHeight()));
        if (!drawn.isNull())
            upright = std::move(drawn);
    } else if (!picture.path.empty()) {
        auto bytes = foundation::files::readFile(picture.path);
        if (!bytes)
            return bytes.status();
        upright = uprightAt(*bytes, widthPixels);
    }
    if (!upright)
        return upright.status();
    return media::jpegRepresentation(*upright, kJpegQuality);
}

// Yields the files in the order pictures, videos, voice clips, scanned pictures. It is all or
// nothing: the first failure removes the copies made so far and returns its status.
Result<std::vector<AttachmentFile>> prepareAskFiles(const AskForm& form,
                                                    const FilePreparation& how) {
    std::vector<AttachmentFile> files;
    // Every failing exit goes through this, so no half-finished set of copies is left in the
    // folder.
    auto failed = [&files](Status status) {
        removeMadeFiles(files);
        return Result<std::vector<AttachmentFile>>(std::move(status));
    };
    // Checked before anything is written. Names are used up by pictures and scanned pictures
    // together, so 2 pictures and 1 scan need at least 3 names; spare ones are ignored.
    if (how.pictureNames.size() < form.pictures.size() + form.scanPictures.size())
        return failed(Status::error("a picture without a name"));
    if (Status made = foundation::files::createDirectories(how.folder); !made)
        return failed(made);
    // Runs on across both picture loops and is not reset, so the scanned pictures take the names
    // after those of the ordinary pictures.
    std::size_t name = 0;
    for (const AskPicture& picture : form.pictures)
        if (Status s = writePicture(picture, how, how.pictureNames[name++], AttachmentKind::kPicture,
                                    files);
            !s)
            return failed(s);
    for (const std::string& video : form.videos) {
        // The export writes into how.folder and returns the file's name there, which is why the
        // result is used as the name and marked as made for the upload.
        auto exported = how.exportVideo ? how.exportVideo(video, how.folder)
                                        : Result<std::string>(Status::error("no video export"));
        if (!exported)
            return failed(exported.status());
        files.push_back({AttachmentKind::kVideo, how.folder, *exported, true, {}});
    }
    for (const std::string& clip : form.voiceClips) {
        const std::filesystem::path path(clip);
        std::error_code ec;
        // The clip must have an acceptable file name and still be a regular file. The error_code
        // overload reports a failed lookup as false instead of throwing.
        if (!foundation::safeFileName(path.filename().string()) ||
            !std::filesystem::is_regular_file(path, ec))
            return failed(Status::error("the voice clip's file is gone"));
        // The clip is uploaded from where it lies, not copied, so it is marked as not made here
        // and cleanup leaves it alone.
        files.push_back({AttachmentKind::kVoice, path.parent_path().string(),
                         path.filename().string(), false, {}});
    }
    for (const AskPicture& picture : form.scanPictures)
        if (Status s = writePicture(picture, how, how.pictureNames[name++],
                                    AttachmentKind::kScanPicture, files);
            !s)
            return failed(s);
    return files;
}

void removeMadeFiles(const std::vector<AttachmentFile>& files) {
    for (const AttachmentFile& file : files) {
        if (!file.madeForUpload)
            continue;
        // Errors are dropped on purpose: a copy that is already gone needs no removal, and one
        // failure must not stop the others from being removed.
        std::error_code ec;
        std::filesystem::remove(file.path(), ec);
    }
}

// The files must already carry their addresses. The order of files within one kind is kept in the
// request.
Json newQuestionRequest(const AskForm& form, const std::vector<AttachmentFile>& files) {
    Json images = Json::array();
    Json videos = Json::array();
    Json voices = Json::array();
    Json scans = Json::array();
    // Scanned texts come first in scan_code, and the scanned pictures follow from the loop below.
    for (const std::string& text : form.scanTexts)
        scans.push_back(entry("text", text));
    for (const AttachmentFile& file : files) {
        switch (file.kind) {
            case AttachmentKind::kPicture:
                images.push_back(entry("image", file.address));
                break;
            case AttachmentKind::kVideo:
                videos.push_back(entry("video", file.address));
                break;
            case AttachmentKind::kVoice:
                // The size is read before the entry is added, so the clips are numbered voice0,
                // voice1 and so on.
                voices.push_back({{"attachmentUrl", file.address},
                                  {"voice_index", "voice" + std::to_string(voices.size())}});
                break;
            case AttachmentKind::kScanPicture:
                scans.push_back(entry("image", file.address));
                break;
        }
    }
    // Videos share question_image with the pictures but always come after them, whatever their
    // order in files.
    for (Json& video : videos)
        images.push_back(std::move(video));
    Json request = {{"question_content", form.description + " "},
                    {"question_image", std::move(images)},
                    {"scan_code", std::move(scans)},
                    {"is_urgent", form.urgent ? "Y" : "N"}};
    // The key is left out when there are no clips, and newShortProRequest relies on that.
    if (!voices.empty())
        request["question_voice"] = std::move(voices);
    return request;
}

Json newShortProRequest(const AskForm& form, const std::vector<AttachmentFile>& files,
                        const ShortProFields& fields) {
    // Builds the question request first and moves its lists over under the short-process names, so
    // both requests describe attachments alike. The note takes the description without the
    // trailing space, and the urgent flag is not carried over.
    Json question = newQuestionRequest(form, files);
    Json request = {{"sp_note", form.description},
                    {"camera_list", std::move(question["question_image"])},
                    {"scancode_list", std::move(question["scan_code"])},
                    {"need_done_date", fields.needDoneDate},
                    {"sp_id", fields.spId}};
    if (question.contains("question_voice"))
        request["voice_list"] = std::move(question["question_voice"]);
    return request;
}

}  // namespace questions
