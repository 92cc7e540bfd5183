#pragma once
// What the picker's screens share: the photo library they read, the
// selection dictionary the grid owns and the preview changes, the picker's
// result, and the small texts and pictures of these screens.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/Image.h"
#include "platform/media/PhotoLibrary.h"

namespace photos {

using media::PhotoAsset;
using media::PhotoLibrary;
using PhotoLibraryPtr = std::shared_ptr<PhotoLibrary>;

// Key (the asset's address) -> asset. One object shared by the grid, the
// preview and the picker's result: changing it in one changes it for all.
using SelectionDictionary = std::map<std::string, PhotoAsset>;
using SelectionPtr = std::shared_ptr<SelectionDictionary>;

// The picker's answer. "ActionType": "select" or "cancel"; "isOriginal":
// "YES" or "NO"; "assets": the grid's selection (empty for a cancel).
struct IRAQPickerResult {
    std::string ActionType;
    std::string isOriginal;
    SelectionPtr assets;
};

// What the list answers carry: the selected assets (the album list's done
// and send), the older preview's pictures, or its original-size send (the
// decoded picture with the file's bytes).
struct OriginalPicture {
    media::Image image;
    std::string imageData;
};
struct PickList {
    std::vector<PhotoAsset> assets;
    std::vector<media::Image> images;
    std::optional<OriginalPicture> original;
};

inline std::string selectionKey(const PhotoAsset& asset) {
    return asset.url;
}

// The app's photo library: "Pictures" under the data root unless set.
PhotoLibraryPtr sharedPhotoLibrary();
void setSharedPhotoLibrary(PhotoLibraryPtr library);
std::filesystem::path defaultPhotoLibraryRoot();

// The longer side of the screen in pixels: the size full-screen pictures
// are decoded at.
int fullScreenPixels();

// The localized "你最多只能选择%d张照片" filled with `limit`.
std::string selectLimitText(int limit);
// The preview's size text of an original: "原图(2.0M)" from 1 MiB on,
// "原图(500K)" below.
std::string originalSizeText(std::uintmax_t bytes);
// The older preview's confirmation size: "1024.00 K" / "1.00 M".
std::string confirmationSizeText(std::uintmax_t bytes);
// The hint alert ("温馨提示", one button "确定").
void showHintAlert(const std::string& message);
// "%d" replaced by `value`.
std::string fillNumber(std::string format, long long value);

// Pictures of these screens by resource name; a name the resources folder
// lacks is drawn here (select marks, toggles, badges, buttons).
media::Image pickerImage(const std::string& name);
// The folder of the six filter curve files.
std::filesystem::path curvesFolder();
void setCurvesFolder(std::filesystem::path folder);

}  // namespace photos
