#pragma once
// What the media tests share: the toolkit's test environment on a virtual
// clock, a private data root with a photo library folder of generated
// pictures (distinct times, so the order is known), and the alerts on screen.

#include <gtest/gtest.h>
#include <sys/time.h>

#include <memory>
#include <string>

#include "media/PhotoPicking.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/SampleMedia.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace photos::testing {

class MediaTest : public ::testing::Test {
  protected:
    MediaTest() {
        foundation::files::setRootDirectory(dir_ / "home");
        root_ = dir_ / "home" / "Pictures";
        std::filesystem::create_directories(root_);
        library_ = std::make_shared<PhotoLibrary>(root_, dir_ / "thumbs", 150);
        setSharedPhotoLibrary(library_);
    }
    ~MediaTest() override {
        ui::AlertWindow::shared().reset();
        setSharedPhotoLibrary(nullptr);
        foundation::files::setRootDirectory({});
    }

    // A JPEG picture (or a video) in the library, dated `second`.
    std::filesystem::path put(const std::string& name, int second, int w = 120, int h = 90) {
        const auto file = root_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::string bytes = name.ends_with(".mp4") ? std::string("video")
                                                    : *media::jpegRepresentation(media::samplePicture(w, h, second), 0.8);
        EXPECT_TRUE(foundation::files::writeAtomically(file, bytes).isOk());
        timeval times[2] = {{1'600'000'000 + second, 0}, {1'600'000'000 + second, 0}};
        ::utimes(file.c_str(), times);
        return file;
    }
    // `count` pictures "p00.jpg"... in the root, oldest first.
    void seed(int count) {
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "p%02d.jpg", i);
            put(name, i + 1);
        }
    }
    media::PhotoAlbum rootAlbum() { return library_->albums()->front(); }

    template <typename T>
    static void collect(ui::View* view, std::vector<T*>& out) {
        if (auto* t = dynamic_cast<T*>(view)) out.push_back(t);
        for (const auto& sub : view->subviews()) collect(sub.get(), out);
    }
    template <typename T>
    std::vector<T*> overlaysOf() {
        std::vector<T*> out;
        for (const auto& o : ui::AlertWindow::shared().overlays()) collect(o.get(), out);
        return out;
    }
    ui::AlertView* lastAlert() {
        auto all = overlaysOf<ui::AlertView>();
        return all.empty() ? nullptr : all.back();
    }
    ui::ActionSheet* lastSheet() {
        auto all = overlaysOf<ui::ActionSheet>();
        return all.empty() ? nullptr : all.back();
    }

    ui::testing::UiTestEnvironment ui_;
    foundation::testing::TemporaryDirectory dir_;
    std::filesystem::path root_;
    PhotoLibraryPtr library_;
};

}  // namespace photos::testing
