/*
 * Resolves expression names to paths and turns files into text or pictures, leaving name lookup,
 * the folder's location and the update request to the singleton. File reads are size-bounded. A
 * failed read or decode comes back as nullopt or an empty image, so callers learn that nothing is
 * available but not why.
 */
#include "chat/screen/core/AppIMExpressionServices.h"

#include <filesystem>

#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageResources.h"

namespace chatcore {

namespace {
// Pictures of a pack are small; anything larger is not an expression.
constexpr std::uintmax_t kMaxPictureBytes = 4 * 1024 * 1024;
}  // namespace

std::string AppIMExpressionServices::expressionPath(const std::string& name) {
    return app_.getExpressionPathByName(name);
}

std::optional<std::string> AppIMExpressionServices::descriptionText() {
    const auto file = std::filesystem::path(app_.getExprfilePath()) / IMExpressionView::kDescriptionName;
    auto text = foundation::files::readFile(file, kMaxExpressionDescriptionBytes);
    if (!text.isOk())
        return std::nullopt;
    return std::move(text).value();
}

ui::Image AppIMExpressionServices::stillPicture(const std::string& path) {
    auto bytes = foundation::files::readFile(path, kMaxPictureBytes);
    if (!bytes.isOk())
        return {};
    // The scale comes from the file name, not from the bytes, so renaming a picture can change its
    // decoded scale.
    auto picture = media::decodeImage(*bytes, media::scaleFromFileName(path));
    if (!picture.isOk())
        return {};
    // A GIF shows its first frame, redrawn as a plain bitmap.
    return media::isGif(*bytes) ? app_.normalize(*picture) : *picture;
}

void AppIMExpressionServices::updateExprfileDriving(const std::string& name) {
    app_.updateExprfileDriving(name);
}

}  // namespace chatcore
