/*
 * One picture request goes to the camera or to the library picker, and its outcome returns through
 * a stored completion. Scaling, encoding and file writing run on a global queue, then results hop
 * to the main queue before any member is touched. The blocks hold the helper weakly, so it may go
 * away in the middle of a request. Type, completion and picker are single members, so a later
 * request replaces those of an earlier one.
 */
#include "media/KRPhotographyHelper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <random>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageTransform.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Screen.h"

namespace photos {
namespace {

// Fits a photo into the screen's pixel size, keeping its proportions and never enlarging it. On a
// 1000 by 2000 pixel screen a 4000 by 3000 photo gets r = min(0.25, 0.67) = 0.25 and becomes 1000
// by 750.
media::Image scaleToScreen(const media::Image& photo) {
    const ui::Screen& screen = ui::Screen::main();
    const int maxW = static_cast<int>(screen.bounds().width() * screen.scale());
    const int maxH = static_cast<int>(screen.bounds().height() * screen.scale());
    if (photo.pixelWidth() <= maxW && photo.pixelHeight() <= maxH) return photo;
    const double r = std::min(static_cast<double>(maxW) / photo.pixelWidth(),
                              static_cast<double>(maxH) / photo.pixelHeight());
    // The lower limit of 1 keeps a very long, thin photo from being truncated to a side of zero
    // pixels.
    return media::scaled(photo, std::max(1, static_cast<int>(photo.pixelWidth() * r)),
                         std::max(1, static_cast<int>(photo.pixelHeight() * r)), photo.scale());
}

}  // namespace

std::filesystem::path temporaryAlbumFolder() {
    return foundation::files::documentsDirectory() / "Vesko-KRAlbum" / "TmpAlbum";
}

foundation::Result<std::filesystem::path> writeUniqueAlbumFile(const std::filesystem::path& folder,
                                                               const std::string& prefix,
                                                               std::string_view bytes) {
    if (auto made = foundation::files::createDirectories(folder); !made.isOk()) return made;
    // A generator per thread needs no lock when several threads write album files.
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> id(100000, 999999);
    // The limit turns a folder with hardly any free ids into an error instead of an endless loop.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto file = folder / (prefix + std::to_string(id(random)) + ".png");
        // O_EXCL makes the check for the name and its creation one step, so two writers cannot
        // both get the same file.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;  // another picture has that id: draw again
            return foundation::Status::error("cannot create " + file.string(), errno);
        }
        std::size_t done = 0;
        // A write may take only part of the bytes, so each round goes on from `done`. An
        // interrupted call is repeated; any other failure leaves `done` short, which the check
        // after the loop catches. Empty input skips the loop and still gives a file.
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        const bool ok = done == bytes.size() && ::fsync(fd) == 0;
        ::close(fd);
        // A partly written file is removed, so a returned path stands for complete, synced
        // contents.
        if (!ok) {
            ::unlink(file.c_str());
            return foundation::Status::error("cannot write " + file.string(), EIO);
        }
        return file;
    }
    return foundation::Status::error("no free file name in " + folder.string(), EEXIST);
}

KRPhotographyHelper::~KRPhotographyHelper() {
    removeTemporaryFiles();
}

void KRPhotographyHelper::removeTemporaryFiles() {
    for (const auto& file : temporaryFiles_) {
        (void)foundation::files::remove(file);
    }
    temporaryFiles_.clear();
}

void KRPhotographyHelper::showOnPickerViewControllerByIndex(int index, ui::ViewController* onViewController,
                                                            int maxNum, Completion completion) {
    // The cast turns a negative index into a huge one, so a single comparison leaves just 0
    // (camera) and 1 (library). It comes before the members are set, so a refused index leaves the
    // earlier request's state alone.
    if (static_cast<unsigned>(index) > 1u) {
        completion(nullptr, nullptr, 0);
        return;
    }
    type_ = index;
    didFinishTakeMediaCompled_ = completion;
    presenter_ = onViewController;
    if (index == 0) {
        if (!UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera)) {
            completion(nullptr, nullptr, 0);
            return;
        }
        imagePickerController_ = UIImagePickerController::create();
        imagePickerController_->setSourceType(UIImagePickerControllerSourceType::Camera);
        // The helper must be owned by a shared_ptr: otherwise weak_from_this() is empty and the
        // picker's answer reaches nobody.
        imagePickerController_->setDelegate(weak_from_this());
        onViewController->presentViewController(imagePickerController_, true);
        return;
    }
    removeTemporaryFiles();
    auto weak = ui::alive(this);
    libraryPicker_ = IRAQPhotoPickerController::initWithNewAssetsLibrary(
        sharedPhotoLibrary(), [weak](const IRAQPickerResult& result) {
            if (auto self = weak.lock()) self->libraryAnswered(result);
        });
    libraryPicker_->setMaxSelectNum(maxNum);
    libraryPicker_->setShowOriginalImage(false);
    onViewController->presentViewController(libraryPicker_, true);
}

// Builds the records in the background and reports on the main queue. A cancelled or empty answer
// takes the same route with no assets to work through, so dismissal and clean-up have one path.
void KRPhotographyHelper::libraryAnswered(const IRAQPickerResult& result) {
    std::vector<PhotoAsset> assets;
    if (result.assets) {
        for (const auto& [key, asset] : *result.assets) assets.push_back(asset);
    }
    const bool empty = assets.empty();
    if (!empty && appWaitingStart) appWaitingStart(foundation::localizedString("正在处理..."));
    auto weak = ui::alive(this);
    auto library = sharedPhotoLibrary();
    const int fullPixels = fullScreenPixels();
    foundation::DispatchQueue::global()->async([weak, library, assets, empty, result, fullPixels] {
        auto records = std::make_shared<std::vector<KRPictureRecord>>();
        auto files = std::make_shared<std::vector<std::filesystem::path>>();
        for (const auto& asset : assets) {
            auto full = library->fullScreenImage(asset, fullPixels);
            auto thumb = library->thumbnail(asset);
            // A picture that cannot be read or encoded is skipped and the rest go on, so there may
            // be fewer records than picked assets.
            if (!full.isOk() || !thumb.isOk()) continue;
            auto bigBytes = media::jpegRepresentation(*full, static_cast<float>(0.9));
            auto smallBytes = media::jpegRepresentation(*thumb, 1.0);
            if (!bigBytes.isOk() || !smallBytes.isOk()) continue;
            // A record whose files could not be written is left out: its
            // paths would name nothing.
            auto big = writeUniqueAlbumFile(temporaryAlbumFolder(), "big_", *bigBytes);
            if (!big.isOk()) continue;
            auto small = writeUniqueAlbumFile(temporaryAlbumFolder(), "small_", *smallBytes);
            // The big file is already on disk but not yet listed in `files`, so nothing later
            // would remove it.
            if (!small.isOk()) {
                (void)foundation::files::remove(*big);
                continue;
            }
            files->push_back(*big);
            files->push_back(*small);
            records->push_back({asset.url, *full, *thumb, *big, *small});
        }
        foundation::DispatchQueue::main()->async([weak, records, files, empty, result] {
            auto self = weak.lock();
            if (!self) {
                // With the helper gone nobody would own these files, so they are deleted here.
                for (const auto& f : *files) (void)foundation::files::remove(f);
                return;
            }
            // Ownership passes to the helper before the completion runs, so its destructor covers
            // the files from here on.
            self->temporaryFiles_.insert(self->temporaryFiles_.end(), files->begin(), files->end());
            // This also runs after an empty or cancelled answer, for which appWaitingStart was not
            // called, so the handler must cope without a matching start.
            if (self->appWaitingEnd) self->appWaitingEnd();
            auto picker = self->libraryPicker_;
            auto finish = [weak, records, result] {
                auto self = weak.lock();
                if (!self) return;
                auto completion = self->didFinishTakeMediaCompled_;
                if (completion) {
                    if (result.ActionType == "cancel") {
                        completion(nullptr, nullptr, self->type_);
                    } else if (result.assets && !result.assets->empty()) {
                        // The condition looks at the picked assets, not at the records: if every
                        // picture was skipped, the caller gets an empty list rather than null. The
                        // pointer is valid during the call only as far as the caller can rely on
                        // it, so records to be kept must be copied.
                        completion(records.get(), nullptr, self->type_);
                    }
                }
                self->libraryPicker_.reset();
            };
            if (picker && picker->presentingViewController()) {
                picker->presentingViewController()->dismissViewController(empty, finish);
            } else {
                // The picker is no longer on screen, so there is no dismissal to wait for.
                finish();
            }
        });
    });
}

void KRPhotographyHelper::dismissPickerViewController(ui::ViewController* picker) {
    if (picker && picker->presentingViewController()) {
        picker->presentingViewController()->dismissViewController(true, [] {});
    }
}

void KRPhotographyHelper::imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                             const ImagePickerInfo* info) {
    dismissPickerViewController(&picker);
    // A missing photo is answered like a cancellation, with both pointers null.
    if (!info || info->UIImagePickerControllerOriginalImage.isNull()) {
        if (didFinishTakeMediaCompled_) didFinishTakeMediaCompled_(nullptr, nullptr, type_);
        return;
    }
    auto weak = ui::alive(this);
    // The image is copied out of `info` because the background work outlives this call.
    const media::Image photo = info->UIImagePickerControllerOriginalImage;
    foundation::DispatchQueue::global()->async([weak, photo] {
        media::Image fitted = scaleToScreen(photo);
        foundation::DispatchQueue::main()->async([weak, fitted] {
            auto self = weak.lock();
            // `fitted` belongs to this block, so a completion that wants the photo later must copy
            // it.
            if (self && self->didFinishTakeMediaCompled_) self->didFinishTakeMediaCompled_(nullptr, &fitted, self->type_);
        });
    });
}

void KRPhotographyHelper::imagePickerControllerDidCancel(UIImagePickerController& picker) {
    auto weak = ui::alive(this);
    // Posting the answer lets this delegate call return before the completion runs.
    foundation::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (self && self->didFinishTakeMediaCompled_) self->didFinishTakeMediaCompled_(nullptr, nullptr, self->type_);
    });
    dismissPickerViewController(&picker);
}

}  // namespace photos
