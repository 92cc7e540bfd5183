#include "account/AvatarPicker.h"

#include <algorithm>
#include <cstdlib>

#include "media/UIImagePickerController.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Alive.h"

namespace account {

namespace {

// Pictures larger than this are not offered: the avatar is 110 points wide.
constexpr std::uintmax_t kMaxPictureBytes = 20 * 1024 * 1024;
constexpr std::size_t kMaxListed = 500;

bool isPictureName(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".gif";
}

// The folder's pictures by name, one a row; a tap decodes the file.
class PhotoFolderViewController final : public ui::ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
  public:
    PhotoFolderViewController(std::vector<std::filesystem::path> files, AvatarPicker::Done done)
        : files_(std::move(files)), done_(std::move(done)) {}

    void loadView() override {
        table_ = std::make_shared<ui::TableView>(ui::Screen::main().bounds());
        table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
        setView(table_);
    }
    void viewDidLoad() override {
        // Rows under the bar could not be tapped.
        setExtendsUnderTopBar(false);
        setTitle(foundation::localizedString("从相册选取"));
        table_->setDataSource(this);
        table_->setDelegate(this);
        const auto alive = ui::alive(this);
        navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
            foundation::localizedString("No"), ui::BarButtonItem::Style::Bordered,
            alive.bind([](PhotoFolderViewController& self, ui::BarButtonItem&) {
                self.finish(std::nullopt);
})));
    }
    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(files_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&,
                                                  const ui::IndexPath& path) override {
        auto cell = std::make_shared<ui::TableViewCell>();
        cell->textLabel()->setText(files_[static_cast<std::size_t>(path.row)].filename().string());
        return cell;
    }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override {
        table.deselectRow(path, true);
        auto bytes = foundation::files::readFile(files_[static_cast<std::size_t>(path.row)],
                                                 kMaxPictureBytes);
        if (!bytes)
            return;
        auto image = media::decodeImage(*bytes);
        if (!image)
            return;
        finish(ui::Image(*image));
    }

  private:
    void finish(std::optional<ui::Image> image) {
        auto done = std::move(done_);
        done_ = nullptr;
        // The list sits inside the navigation controller that was
        // presented; dismissing from here closes that container.
        dismissViewController(true);
        if (done)
            done(std::move(image));
    }

    std::vector<std::filesystem::path> files_;
    AvatarPicker::Done done_;
    std::shared_ptr<ui::TableView> table_;
};

// The system image picker on the camera port: the edited picture (the
// square it cuts), else the one taken; the picker closes either way.
class CameraPick final : public photos::UIImagePickerControllerDelegate {
  public:
    explicit CameraPick(AvatarPicker::Done done) : done_(std::move(done)) {}

    void imagePickerControllerDidFinishPickingMediaWithInfo(
        photos::UIImagePickerController& picker, const photos::ImagePickerInfo* info) override {
        std::optional<ui::Image> picture;
        if (info) {
            const media::Image& edited = info->UIImagePickerControllerEditedImage;
            const media::Image& taken = info->UIImagePickerControllerOriginalImage;
            if (!edited.isNull())
                picture = ui::Image(edited);
            else if (!taken.isNull())
                picture = ui::Image(taken);
        }
        finish(picker, std::move(picture));
    }
    void imagePickerControllerDidCancel(photos::UIImagePickerController& picker) override {
        finish(picker, std::nullopt);
    }

  private:
    void finish(photos::UIImagePickerController& picker, std::optional<ui::Image> picture) {
        auto done = std::move(done_);
        done_ = nullptr;
        picker.dismissViewController(true);
        if (done)
            done(std::move(picture));
    }

    AvatarPicker::Done done_;
};

class FolderAvatarPicker final : public AvatarPicker {
  public:
    explicit FolderAvatarPicker(std::filesystem::path folder) : folder_(std::move(folder)) {}

    bool isSourceAvailable(Source source) const override {
        if (source == Source::Camera)
            return photos::UIImagePickerController::isSourceTypeAvailable(
                photos::UIImagePickerControllerSourceType::Camera);
        return source == Source::PhotoLibrary;
    }

    void pick(Source source, ui::ViewController& presenter, Done done) override {
        if (source == Source::Camera) {
            if (!isSourceAvailable(source)) {
                done(std::nullopt);
                return;
            }
            // The picker keeps its delegate weakly: the pick in hand is kept
            // here until the next one.
            camera_ = std::make_shared<CameraPick>(std::move(done));
            auto picker = photos::UIImagePickerController::create();
            picker->setSourceType(photos::UIImagePickerControllerSourceType::Camera);
            picker->setAllowsEditing(true);
            picker->setDelegate(camera_);
            presenter.presentViewController(picker, true);
            return;
        }
        if (source != Source::PhotoLibrary) {
            done(std::nullopt);
            return;
        }
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
             it.increment(error)) {
            if (files.size() >= kMaxListed)
                break;
            if (it->is_regular_file(error) && isPictureName(it->path()))
                files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        auto list = std::make_shared<PhotoFolderViewController>(std::move(files), std::move(done));
        presenter.presentViewController(std::make_shared<ui::NavigationController>(list), true);
    }

  private:
    std::filesystem::path folder_;
    std::shared_ptr<CameraPick> camera_;
};

}  // namespace

std::shared_ptr<AvatarPicker> AvatarPicker::photoLibraryFolder(std::filesystem::path folder) {
    return std::make_shared<FolderAvatarPicker>(std::move(folder));
}

std::filesystem::path AvatarPicker::defaultPhotoLibraryFolder() {
    if (const char* folder = std::getenv("KOVARA_PHOTO_LIBRARY"); folder && *folder)
        return folder;
    // The same folder the photo picker shows as the phone's library.
    return foundation::files::rootDirectory() / "Pictures";
}

}  // namespace account
