// demo_media: the photo picker, its previews, the filters and the
// camera-or-album chooser in the desktop window, a development aid until the
// chat screen's picture button opens them.
//
//   demo_media [--library DIR]                 window over a photo library folder
//   demo_media --seed-library DIR              writes the sample library and quits
//   demo_media --headless --tour DIR           walks a new user's path (pick nine,
//                                              preview, original size, filter one)
//                                              and writes a screenshot per step
//   demo_media --headless --scan-tour DIR      opens the scanner, reads the QR share
//                                              picture from the library and sends it
//   --camera FILE                              the scanner's camera looks at a picture file
//   demo_media --headless --drawing-tour DIR   draws on a picture, undoes by the shake
//                                              (Ctrl+Z in the window), confirms, then
//                                              browses three pictures, a screenshot per step
//   demo_media --movie FILE                    plays a video in place, in the movie
//                                              player view (TDMovePlayerView)
//   --screenshot FILE [--seconds N]            writes what the screen shows and quits

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "media/DisplayMutiImage2ViewController.h"
#include "media/FilterImageViewController.h"
#include "media/IRAQPhotoPickerController.h"
#include "media/QRCodeViewController.h"
#include "media/TDBigImageViewController.h"
#include "media/TDQRCodeShareController.h"
#include "media/TDShowSysImagePicker.h"
#include "media/demo/DrawingDemo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OwnFiles.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/CameraSource.h"
#include "platform/media/CodeReader.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageResources.h"
#include "platform/media/SampleMedia.h"
#include "platform/render/CairoBitmapContext.h"
#include "platform/render/Display.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {

namespace fs = std::filesystem;

// Fills root with the pictures the tours need and returns the exit status: 0 when every file was
// written, 1 when one or more failed. Creating the Screenshots folder creates root as well.
int seedLibrary(const fs::path& root) {
    fs::create_directories(root / "Screenshots");
    // Takes the encoder's result as it is, so a picture that could not be encoded and a file that
    // could not be written end in the same message and the same false.
    auto write = [](const fs::path& file, const foundation::Result<std::string>& bytes) {
        if (!bytes.isOk() || !foundation::files::writeAtomically(file, *bytes).isOk()) {
            std::cerr << "demo_media: cannot write " << file << "\n";
            return false;
        }
        return true;
    };
    // Gathered with &=, which does not short-circuit: after one failure the remaining files are
    // still written, and the failure still decides the exit status.
    bool ok = true;
    for (int i = 0; i < 12; ++i) {
        char name[32];
        // Numbers from 1 and pads to four digits, so the loop gives IMG_0001.jpg to IMG_0012.jpg.
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i + 1);
        ok &= write(root / name, media::jpegRepresentation(media::samplePicture(1200, 900, i), 0.85));
    }
    // Stored sideways with the camera's "turn a quarter clockwise" tag.
    ok &= write(root / "rotated.jpg",
                media::jpegWithOrientation(media::samplePicture(900, 600, 40), media::ExifOrientation::kRight));
    auto ean = media::ean13Picture("590123412345", 4, 200);
    // The isOk test comes first so that a failed result is not dereferenced; a failure here sets
    // ok to false without a message.
    ok &= ean.isOk() && write(root / "ean13.png", media::pngRepresentation(*ean));
    ok &= write(root / "clip.avi", media::mjpegAvi(320, 240, 24, 12));
    auto share = media::qrCodePicture(photos::kShareInstallAddress, 8);
    // The scan tour finds its picture by this exact file name, so the two must change together.
    ok &= share.isOk() && write(root / "qr_share.png", media::pngRepresentation(*share));
    for (int i = 0; i < 2; ++i) {
        ok &= write(root / "Screenshots" / ("screen_" + std::to_string(i + 1) + ".png"),
                    media::pngRepresentation(media::samplePicture(320, 568, 60 + i)));
    }
    return ok ? 0 : 1;
}

// The demo's first screen: what was picked, and buttons for each path.
class DemoHome : public ui::ViewController {
  public:
    // Builds the screen in code. The status label comes first because the buttons' actions and the
    // drawing demo report into it, and the finished tree becomes the controller's view at the end.
    void loadView() override {
        setTitle("媒体");
        auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
        root->setBackgroundColor(ui::Color::white());
        status_ = std::make_shared<ui::Label>(ui::Rect{20, 260, 280, 200});
        status_->setNumberOfLines(0);
        status_->setText("选择照片、拍照或相册");
        root->addSubview(status_);
        addButton(*root, 80, "选择照片 (最多9张)", [this] { openPicker(); });
        addButton(*root, 140, "拍照或相册", [this] { openChooser(); });
        addButton(*root, 200, "滤镜", [this] { openFilter(); });
        // Gets its own copy of the status pointer, so status_ must be set before this line.
        drawing_ = std::make_shared<demo::DrawingDemo>(*this, status_);
        drawing_->addThumbnails(*root, 400);
        // The lower buttons stand in two columns: the left runs from 20 to 155, the right from 165
        // to 300, which is also where the full-width buttons above end.
        addButton(*root, 470, "画图", [this] { drawing_->openEditor(media::samplePicture(1200, 900, 5)); },
                  20, 135);
        addButton(*root, 520, "浏览图片", [this] { drawing_->openBrowser(); }, 20, 135);
        addButton(*root, 470, "扫一扫", [this] { openScanner(); }, 165, 135);
        addButton(*root, 520, "二维码分享", [this] { openShare(); }, 165, 135);
        setView(root);
    }
    // Presents a fresh picker that allows nine pictures. The result comes back through the
    // callback, which updates the label, remembers a picture for the filter and closes the picker,
    // whether pictures were sent or the user cancelled.
    void openPicker() {
        // The picker belongs to this screen, so its callback holds the screen weakly; a shared
        // pointer there could keep both alive. The callback locks it before it touches a member
        // through this.
        std::weak_ptr<ui::ViewController> weak = shared_from_this();
        picker_ = photos::IRAQPhotoPickerController::initWithNewAssetsLibrary(
            photos::sharedPhotoLibrary(), [this, weak](const photos::IRAQPickerResult& result) {
                if (!weak.lock()) return;
                status_->setText(result.ActionType == "cancel"
                                     ? std::string("取消了")
                                     : "发送 " + std::to_string(result.assets->size()) + " 张, 原图: " + result.isOriginal);
                // Keeps the first picture of the selection for openFilter. A cancel or an empty
                // selection leaves the earlier choice in place.
                if (result.ActionType == "select" && !result.assets->empty()) {
                    lastPicked_ = result.assets->begin()->second;
                }
                dismissViewController(true);
            });
        picker_->setMaxSelectNum(9);
        picker_->setShowOriginalImage(true);
        presentViewController(picker_, true);
    }
    // The chooser is made at the first use and then kept for later ones. Its callback treats an
    // empty kind as nothing chosen, and it tests info for null before reading the media address.
    void openChooser() {
        if (!chooser_) chooser_ = std::make_shared<photos::TDShowSysImagePicker>();
        chooser_->showTDOnPickerViewControllerOnViewController(
            this, [this](const std::string& kind, const photos::ImagePickerInfo* info) {
                status_->setText(kind.empty() ? std::string("没有选择")
                                              : kind + (info && !info->UIImagePickerControllerMediaURL.empty()
                                                            ? " " + info->UIImagePickerControllerMediaURL
                                                            : ""));
            });
    }
    // Opens the filter on the picture last picked. Without one, or when the library cannot load
    // it, the sample picture made first is used, so the filter screen gets a source either way.
    void openFilter() {
        auto filter = std::make_shared<photos::FilterImageViewController>();
        media::Image source = media::samplePicture(600, 800, 3);
        if (lastPicked_) {
            if (auto picked = photos::sharedPhotoLibrary()->fullScreenImage(*lastPicked_, 1136); picked.isOk())
                source = *picked;
        }
        filter->setSourceImage(source);
        // Kept as a member so that the tour can press a filter on this screen a step later.
        filter_ = filter;
        // Needs this screen to be inside a navigation controller, which main arranges before the
        // window is shown.
        navigationController()->pushViewController(filter, true);
    }

    // The chat screen's way: tag "IM", the code comes back as a message would.
    void openScanner() {
        // Each call makes a new scanner. It is kept in scanner_ for the scan tour, and presented
        // inside a navigation controller of its own.
        scanner_ = photos::QRCodeViewController::initWithNibName();
        scanner_->setComeFrom(photos::kScanFromIM);
        std::weak_ptr<ui::ViewController> weak = shared_from_this();
        scanner_->setHandleScanResultCallBackEvent(
            [this, weak](const std::string& kind, const photos::ScanContent& content) {
                if (!weak.lock()) return;
                // A text result shows the text itself; for the other kinds the label shows the
                // picture's width in pixels.
                status_->setText("扫到 " + kind + ": " +
                                 (kind == photos::kScanResultText ? content.text
                                                                  : std::to_string(content.image.pixelWidth()) + " px"));
            });
        presentViewController(std::make_shared<ui::NavigationController>(scanner_), true);
    }
    void openShare() {
        navigationController()->pushViewController(photos::TDQRCodeShareController::initWithNibName(), true);
    }

    // These members are public because the tours in main reach through them to the open screens.
    // Each is set by the method that opens its screen, except drawing_, which loadView sets.
    std::shared_ptr<photos::IRAQPhotoPickerController> picker_;
    std::shared_ptr<photos::FilterImageViewController> filter_;
    std::shared_ptr<photos::QRCodeViewController> scanner_;
    std::shared_ptr<demo::DrawingDemo> drawing_;

  private:
    // Adds one green button, 44 high. Without x and width it spans 20 to 300. The action is copied
    // into the button's handler, so the caller's function object need not outlive this call.
    void addButton(ui::View& root, double y, const std::string& title, std::function<void()> action,
                   double x = 20, double width = 280) {
        auto b = std::make_shared<ui::Button>();
        b->setFrame({x, y, width, 44});
        b->setTitle(title);
        b->setTitleColor(ui::Color::white());
        b->setBackgroundColor(ui::Color::rgb255(26, 173, 25));
        b->setCornerRadius(6);
        b->addAction(ui::ControlEvent::TouchUpInside, [action](ui::Control&) { action(); });
        root.addSubview(b);
    }

    std::shared_ptr<ui::Label> status_;
    std::shared_ptr<photos::TDShowSysImagePicker> chooser_;
    // Empty until the picker has returned at least one picture.
    std::optional<media::PhotoAsset> lastPicked_;
};

}  // namespace

// Reads the options, sets up the shared services, builds the home screen and then queues at most
// one scripted run before it enters the display's loop. It returns 2 for a bad option, and 1 when
// seeding or the start-up fails or the video is absent.
int main(int argc, char** argv) {
    bool headless = false;
    std::string screenshot, tour, library, seed, scanTour, camera, drawingTour, movie;
    // Used only by a plain --screenshot, as the delay before the picture is taken; the tours keep
    // their own times.
    double seconds = 1;
    auto usage = [](std::ostream& out) {
        out << "usage: demo_media [--library DIR] [--seed-library DIR] [--headless] "
               "[--tour DIR] [--scan-tour DIR] [--camera FILE] [--drawing-tour DIR] [--movie FILE] "
               "[--screenshot FILE] [--seconds N]\n";
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            usage(std::cout);
            return 0;
        }
        // An option with a value matches only when another argument follows, and ++i then consumes
        // that argument. A trailing "--tour" therefore falls through to the last branch and ends
        // with the usage text and status 2.
        if (arg == "--headless") headless = true;
        else if (arg == "--screenshot" && i + 1 < argc) screenshot = argv[++i];
        else if (arg == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (arg == "--tour" && i + 1 < argc) tour = argv[++i];
        else if (arg == "--library" && i + 1 < argc) library = argv[++i];
        else if (arg == "--seed-library" && i + 1 < argc) seed = argv[++i];
        else if (arg == "--scan-tour" && i + 1 < argc) scanTour = argv[++i];
        else if (arg == "--camera" && i + 1 < argc) camera = argv[++i];
        else if (arg == "--drawing-tour" && i + 1 < argc) drawingTour = argv[++i];
        else if (arg == "--movie" && i + 1 < argc) movie = argv[++i];
        else {
            std::cerr << "demo_media: unknown option " << arg << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    // Seeding only writes files, so it is done and the program ends before a run loop or a display
    // is set up.
    if (!seed.empty()) return seedLibrary(seed);

    foundation::RunLoop::main().bindToCurrentThread();
    // The text measurer, the bitmap contexts, the library, the camera and the image resources are
    // all installed before the home screen is made, so its views and the screens it opens find
    // them in place.
    if (auto installed = render::installPangoTextMeasurer(); !installed.isOk()) {
        std::cerr << "demo_media: " << installed.message() << "\n";
        return 1;
    }
    render::installBitmapContexts();
    if (!library.empty()) {
        photos::setSharedPhotoLibrary(std::make_shared<media::PhotoLibrary>(
            library, foundation::files::cachesDirectory() / "Thumbnails"));
    }
    if (!camera.empty()) media::setSharedCamera(media::fileCameraSource(camera));
    media::ImageResources::shared().reset(APP_IMAGES_DIR, ui::Screen::main().scale());
    std::unique_ptr<render::Display> display;
    // Both branches end with a render::Display, so the code below need not know which one it has.
    // A window that cannot be opened ends the program with a hint to run headless.
    if (headless) {
        display = render::headlessDisplay();
    } else {
        auto window = render::openWindow({"Kovara media", 1});
        if (!window.isOk()) {
            std::cerr << "demo_media: " << window.status().message() << " (try --headless --screenshot out.png)\n";
            return 1;
        }
        display = std::move(window).value();
    }
    auto home = std::make_shared<DemoHome>();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(home));
    window->makeKeyAndVisible();
    // The steps are copied into std::function objects, which a unique_ptr cannot be, so they carry
    // this plain pointer. It stays valid because display lives until main returns, after the loop
    // has ended.
    render::Display* shown = display.get();
    auto main = foundation::DispatchQueue::main();
    // Turns seconds with a fraction into the clock's own unit, so that delays such as 5.5 are not
    // cut to whole seconds.
    auto after = [&](double s) {
        return std::chrono::duration_cast<foundation::Clock::Duration>(std::chrono::duration<double>(s));
    };
    // Writes the current screen to a file and says so on the console. A failure is printed but
    // does not stop the run, so the later steps of a tour still happen.
    auto shot = [shown](const std::string& file) {
        auto picture = shown->screenshot();
        if (!picture.isOk() || !render::writePng(*picture, file).isOk())
            std::cerr << "demo_media: could not write " << file << "\n";
        else
            std::cout << "demo_media: wrote " << file << "\n";
    };

    // Stands apart from the chain of tours below, so --movie can be combined with --screenshot to
    // take a picture of the player after the given seconds.
    if (!movie.empty()) {
        std::error_code error;
        // Made absolute because the parent folder is needed below: a bare "clip.avi" has an empty
        // parent, while "/tmp/v/clip.avi" gives "/tmp/v".
        const fs::path file = fs::absolute(movie, error);
        if (error || !fs::is_regular_file(file)) {
            std::cerr << "demo_media: no such video: " << movie << "\n";
            return 1;
        }
        // The player plays the app's own files only: the video's folder is one.
        foundation::files::setOwnFolders({file.parent_path()});
        auto screen = std::make_shared<ui::ViewController>();
        screen->setTitle(file.filename().string());
        // The cast holds because the window's root was set to a navigation controller above.
        auto* nav = static_cast<ui::NavigationController*>(window->rootViewController());
        nav->pushViewController(screen, false);
        auto holder = std::make_shared<photos::TDMovePlayerView>(screen->view()->bounds());
        holder->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        screen->view()->addSubview(holder);
        // Queued rather than called here, so playback starts from the main queue. The lambda holds
        // the view by shared pointer and has its own copy of the path, since both locals are gone
        // by then.
        main->async([holder, path = file.string()] { holder->initWithContentURL(path, 0); });
    }
    // The first of these options that is set wins, in the order tour, scan tour, drawing tour,
    // screenshot; the others are then ignored.
    if (!tour.empty()) {
        fs::create_directories(tour);
        // A new user's path, one step a second: albums, nine picked, the
        // preview with the original size on, sent, then a filter on one.
        auto grid = std::make_shared<std::shared_ptr<photos::IRAQPhotoGridViewController>>();
        // The steps run after this block has ended, so they capture by copy. The grid is a pointer
        // to a pointer for that reason: the step that finds the grid screen fills the shared inner
        // pointer, and the later steps see it through their own copies.
        std::vector<std::function<void()>> steps = {
            [=] { home->openPicker(); },
            [=] { shot(tour + "/1_albums.png");
                  // The album list is the first controller on the picker's stack, and the cast
                  // relies on that.
                  auto* list = static_cast<photos::IRAQAlbumListViewController*>(home->picker_->viewControllers()[0].get());
                  // The album holding the pictures: the library's root.
                  const auto& groups = list->assetGroups();
                  // A group's index is also its row in the table, in section 0, so selecting that
                  // row opens the matching album.
                  for (std::size_t i = 0; i < groups.size(); ++i)
                      if (groups[i].folder == photos::sharedPhotoLibrary()->root())
                          list->didSelectRow(*list->tableView(), {0, static_cast<int>(i)});
                },
            [=] { *grid = std::static_pointer_cast<photos::IRAQPhotoGridViewController>(home->picker_->viewControllers().back());
                  // The indexes 0 to 9 make ten tries against the limit of nine set in openPicker.
                  // The seeded library has enough pictures in its root for this.
                  for (int i = 0; i < 10; ++i) (*grid)->didSelectAssets(i);  // the tenth is refused
                },
            [=] { shot(tour + "/2_limit_alert.png");
                  // The screenshot comes before the click, so the alert is still in it. Overlays
                  // that are not alerts are skipped by the cast.
                  for (const auto& o : ui::AlertWindow::shared().overlays())
                      if (auto* a = dynamic_cast<ui::AlertView*>(o.get())) a->clickButton(0);
                },
            [=] { shot(tour + "/3_nine_selected.png"); (*grid)->preViewAction(); },
            [=] { auto preview = std::static_pointer_cast<photos::DisplayMutiImage2ViewController>(
                      home->picker_->viewControllers().back());
                  // Turns the original size on through the preview's own tap handler, so the next
                  // screenshot shows the choice made.
                  preview->handleOriginalMainViewTap();
                },
            [=] { shot(tour + "/4_preview_original.png");
                  // The picker's result arrives at the callback from openPicker, which remembers a
                  // picture, so the filter step that follows can work on a picked one instead of
                  // the sample.
                  std::static_pointer_cast<photos::DisplayMutiImage2ViewController>(home->picker_->viewControllers().back())->sendImageAction();
                },
            [=] { shot(tour + "/5_sent.png"); home->openFilter(); },
            [=] { home->filter_->filterClicked(4); },
            [=] { shot(tour + "/6_filtered.png"); shown->stop(); },
        };
        // Step i starts 1 + i seconds after this point, so the ten steps run from second 1 to
        // second 10. A step takes its screenshot before it acts, so each picture shows what the
        // step before led to.
        for (std::size_t i = 0; i < steps.size(); ++i) main->asyncAfter(after(1.0 + i), steps[i]);
    } else if (!scanTour.empty()) {
        fs::create_directories(scanTour);
        // The scanner as a new user meets it: the camera first, then the
        // album button, the QR share picture, and "发送".
        std::vector<std::function<void()>> steps = {
            [=] { home->openScanner(); },
            [=] { shot(scanTour + "/1_scanning.png"); home->scanner_->onClickRightPhotoLibraryBtn(); },
            [=] { shot(scanTour + "/2_source_sheet.png");
                  // Without a sheet nothing is pressed, and the tour goes on to its next
                  // screenshot.
                  auto* sheet = home->scanner_->sourceSheet();
                  if (sheet) sheet->clickButton(sheet->firstOtherButtonIndex());
                },
            [=] { shot(scanTour + "/3_library.png");
                  // Looks for the seeded QR picture by file name in the first album only. If the
                  // reader, the album or the file is absent, nothing is picked and the later steps
                  // still run.
                  auto* reader = home->scanner_->pictureReader();
                  auto albums = photos::sharedPhotoLibrary()->albums();
                  if (reader && albums.isOk() && !albums->empty())
                      for (const auto& asset : albums->front().assets)
                          if (asset.path.filename() == "qr_share.png") reader->pickAsset(asset);
                },
            [=] { shot(scanTour + "/4_result.png"); home->scanner_->scanResultView().sendBtnAction(); },
            [=] { shot(scanTour + "/5_sent.png"); shown->stop(); },
        };
        // The scanner opens at second 1 and gets three seconds before the next step. For i = 1 the
        // formula gives 2.5 + 1.5 = 4 seconds, then 5.5, 7, 8.5 and 10 for the rest.
        main->asyncAfter(after(1.0), steps[0]);
        for (std::size_t i = 1; i < steps.size(); ++i) main->asyncAfter(after(2.5 + 1.5 * i), steps[i]);
    } else if (!drawingTour.empty()) {
        fs::create_directories(drawingTour);
        const std::string dir = drawingTour;
        auto& app = ui::Application::shared();
        // A finger over the picture, in screen points.
        auto strokeAt = [&app](std::vector<ui::Point> points) {
            // One stroke goes through the application's touch entry points, like real input: down
            // at the first point, a move to each further one, up at the last. The list must hold
            // at least one point, because front and back are read unchecked.
            app.touchBegan(0, points.front());
            for (std::size_t i = 1; i < points.size(); ++i) app.touchMoved(0, points[i]);
            app.touchEnded(0, points.back());
        };
        // Presses a button by its title, so the tour does not depend on the order of the buttons.
        // When no open alert has that title, nothing happens.
        auto alertButton = [](const std::string& title) {
            for (const auto& o : ui::AlertWindow::shared().overlays())
                if (auto* a = dynamic_cast<ui::AlertView*>(o.get()))
                    for (int i = 0; i < a->numberOfButtons(); ++i)
                        if (a->buttonTitleAtIndex(i) == title) a->clickButton(i);
        };
        std::vector<std::function<void()>> steps = {
            [=] { home->drawing_->openEditor(media::samplePicture(1200, 900, 5)); },
            [=] { shot(dir + "/1_editor.png");
                  // Two strokes are drawn, so the screenshot after the undo can show one gone and
                  // one left.
                  strokeAt({{60, 250}, {120, 280}, {180, 260}, {250, 300}});
                  // Set between the two strokes, so that it applies to the second one.
                  home->drawing_->editor_->selectCurrentColor("red");
                  strokeAt({{60, 330}, {160, 300}, {260, 340}});
                },
            [=] { shot(dir + "/2_two_strokes.png"); ui::Application::shared().shake(); },
            [=] { shot(dir + "/3_shake_offers_undo.png"); alertButton("撤销"); },
            [=] { shot(dir + "/4_undone.png");
                  // Fires the button's action directly instead of sending a touch. The empty step
                  // after this one adds a second, so the editor has two seconds to finish before
                  // the next screenshot.
                  home->drawing_->editor_->btnOk()->sendActions(ui::ControlEvent::TouchUpInside);
                },
            [] {},
            [=] { shot(dir + "/5_sent.png"); home->drawing_->openBrowser(); },
            [=] { shot(dir + "/6_browser.png"); home->drawing_->browser_->pager()->setContentOffset({320, 0}); },
            [=] { shot(dir + "/7_from_address.png"); home->drawing_->browser_->pager()->setContentOffset({640, 0}); },
            [=] { shot(dir + "/8_failed.png"); shown->stop(); },
        };
        // Again one step a second, ten in all. The browser steps move the pager to 320 and then
        // 640, the second and third page at a page width of 320, and the next step's screenshot
        // shows the page reached.
        for (std::size_t i = 0; i < steps.size(); ++i) main->asyncAfter(after(1.0 + i), steps[i]);
    } else if (!screenshot.empty()) {
        // Reached only when no tour was asked for. It takes a single picture after the chosen
        // delay and then stops the display, which lets main return.
        main->asyncAfter(after(seconds), [=] { shot(screenshot); shown->stop(); });
    }
    // Nothing queued on the main queue above has run yet; the steps run while this call is active.
    // The scripted runs end it through shown->stop().
    display->run();
    return 0;
}
