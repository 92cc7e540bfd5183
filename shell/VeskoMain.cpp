#include "shell/VeskoMain.h"

#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "account/AvatarPicker.h"
#include "app/DeviceNetwork.h"
#include "app/MySingleton.h"
#include "app/services/PushService.h"
#include "media/PictureServices.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/HeapSetup.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/MemoryPressure.h"
#include "platform/foundation/OwnFiles.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageResources.h"
#include "platform/render/CairoBitmapContext.h"
#include "platform/render/Display.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "shell/AppDelegate.h"
#include "shell/AppLifecycle.h"
#include "shell/AppSounds.h"
#include "shell/AppWiring.h"
#include "shell/DocumentsFolder.h"
#include "shell/ExitWatchdog.h"
#include "shell/FolderRefusalAlert.h"

#ifndef VESKO_RESOURCES_DIR
#define VESKO_RESOURCES_DIR "resources"
#endif

namespace shell {
namespace {

// What a TERM or INT asks of the main thread: the display that runs stops;
// during the launch, what is not yet started is never started.
std::atomic<bool> quitAsked{false};
std::atomic<render::Display*> runningDisplay{nullptr};

void askToQuit() {
    quitAsked.store(true);
    if (render::Display* d = runningDisplay.load())
        d->stop();
}

// The watchdog that ends the process on TERM and INT (ExitWatchdog.h): made
// with the process's first moment, so a signal during the launch is the
// app's and not the system's default (an end with no exit at all) nor SDL's
// (a quit event read only once the launch is over).
ExitWatchdog& exitWatchdog() {
    static auto* const watchdog = [] {
        auto* made = new ExitWatchdog(
            {&askToQuit, &ExitWatchdog::closeSharedStores, &ExitWatchdog::exitProcess},
            foundation::Clock::currentShared());
        made->start();
        made->installSignalHandlers();
        return made;
    }();
    return *watchdog;
}

// The orderly exit of a launch that a signal ended before its main loop:
// nothing that needs ending was started yet.
int endDuringTheLaunch(int status) {
    if (!exitWatchdog().beginOrderlyExit())
        ExitWatchdog::waitForTheEnd();
    exitWatchdog().checkLeaksNow();
    return status;
}

// Xlib waits for its server without a bound at every step (the setup, the
// window's map): a display that stops answering after it was asked
// (render::waitForXDisplay) would still hold the start for good, unseen.
// Past this bound the start ends, saying so, with status 1.
constexpr auto kWindowOpenBound = std::chrono::seconds(30);

foundation::Result<std::unique_ptr<render::Display>> openWindowWithin(
    const render::WindowOptions& options) {
    auto& clock = foundation::Clock::current();
    const auto token = clock.schedule(clock.now() + kWindowOpenBound, [] {
        std::fprintf(stderr,
                     "vesko: no window (the display did not open one within %lld s); run with "
                     "--headless for no window\n",
                     static_cast<long long>(kWindowOpenBound.count()));
        ExitWatchdog::exitProcess(1);
    });
    auto window = render::openWindow(options);
    clock.cancel(token);
    return window;
}

foundation::Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<foundation::Clock::Duration>(
        std::chrono::duration<double>(s));
}

// A start from a desktop has nobody reading standard error: with a display,
// the refusal of the documents folder shows in the app's own alert too, and
// the process ends once it is answered or its window is closed. Nothing in
// the refused folder is touched.
void tellRefusalInAWindow(const FolderRefusal& refusal, const AppConfiguration& config) {
    foundation::RunLoop::main().bindToCurrentThread();
    const auto device = foundation::DeviceInfo::current();
    ui::Screen::main().setSize({device.screenWidth, device.screenHeight});
    ui::Screen::main().setScale(device.screenScale);
    auto measurer = render::PangoTextMeasurer::create();
    if (!measurer.isOk())
        return;
    ui::TextMeasurer::setCurrent(*measurer);
    render::WindowOptions options;
    options.zoom = config.zoom;
    options.title = device.appName;
    auto window = openWindowWithin(options);
    if (!window.isOk())
        return;
    const auto display = std::move(window).value();
    render::Display* shown = display.get();
    const auto alert = presentFolderRefusal(refusal, [shown] { shown->stop(); });
    runningDisplay.store(shown);
    if (!quitAsked.load())
        display->run();
    runningDisplay.store(nullptr);
}

}  // namespace

std::filesystem::path resourcesFolder() {
    if (const char* env = std::getenv("KOVARA_RESOURCES"); env && *env)
        return env;
    return VESKO_RESOURCES_DIR;
}

foundation::Status preparePlatform(const AppConfiguration& config,
                                   const std::filesystem::path& resources) {
    if (!config.documentsRoot.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(config.documentsRoot, ec);
        if (ec)
            return foundation::Status::error("cannot make " + config.documentsRoot + ": " +
                                             ec.message());
        foundation::files::setRootDirectory(config.documentsRoot);
    }
    if (config.device) {
        auto device = foundation::DeviceInfo::fromJson(*config.device);
        if (!device.isOk())
            return device.status();
        foundation::DeviceInfo info = *device;
        if (info.deviceId.empty())
            info.deviceId = foundation::DeviceInfo::current().deviceId;
        foundation::DeviceInfo::setCurrent(info);
    }
    const auto device = foundation::DeviceInfo::current();
    ui::Screen::main().setSize({device.screenWidth, device.screenHeight});
    ui::Screen::main().setScale(device.screenScale);

    auto measurer = render::PangoTextMeasurer::create();
    if (!measurer.isOk())
        return measurer.status();
    ui::TextMeasurer::setCurrent(*measurer);
    // Screens compose pictures off screen (the annotation editor's result).
    render::installBitmapContexts();

    // Local files an address may name: the app's data (caches, documents),
    // its photo library and its own resources, nothing else on the machine.
    foundation::files::setOwnFolders({foundation::files::rootDirectory(),
                                      account::AvatarPicker::defaultPhotoLibraryFolder(), resources});
    media::ImageResources::shared().reset(resources / "images", device.screenScale);
    prepareAudio(config, resources);
    photos::installPictureServices();
    if (std::filesystem::is_directory(resources / "strings")) {
        if (auto loaded =
                foundation::LocalizedStrings::shared().loadDirectory(resources / "strings");
            !loaded.isOk())
            return loaded;
    }
    return foundation::Status::ok();
}

void quitApp(AppDelegate& delegate, MySingleton& app) {
    delegate.applicationWillResignActive();
    delegate.applicationWillTerminate();
    delegate.stopAppTimer();
    // The push poll would hold the HTTP client past the end.
    if (auto push = std::dynamic_pointer_cast<DevserverPushService>(PushService::shared()))
        push->stop();
    // No engine work may outlive the exit: what the stream still hands
    // over is taken in first.
    if (auto engine = app.messagingEngine())
        engine->finishForExit();
    app.userDefaults().synchronize();
}

int veskoMain(int argc, char** argv) {
    return veskoMain(argc, argv, {});
}

int veskoMain(int argc, char** argv, const LaunchedHook& launched) {
    // Before any other thread allocates: the heap's bounds for large blocks
    // stay where they are set instead of moving as blocks are freed
    // (HeapSetup.h).
    foundation::fixHeapBounds();
    // Every file the app writes is its user's alone (the session cookie, the
    // stores, the account), whatever umask it was started with: the stores,
    // curl and the caches create theirs with the usual 0666.
    ::umask(077);
    ExitWatchdog& watchdog = exitWatchdog();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto parsed = parseCommandLine(
        arguments,
        [](const std::string& name) -> std::optional<std::string> {
            const char* value = std::getenv(name.c_str());
            return value ? std::optional<std::string>(value) : std::nullopt;
        },
        std::filesystem::current_path());
    if (!parsed.isOk()) {
        std::cerr << "vesko: " << parsed.status().message() << "\n" << usageText();
        return 2;
    }
    if (parsed->showHelp) {
        std::cout << usageText();
        return 0;
    }
    // Which servers this run talks to, so that a window on the wrong stack
    // (or on none) says so at once.
    std::cerr << "vesko: " << parsed->stackNote << "\n";
    const AppConfiguration& config = parsed->configuration;

    // Before anything reads or writes the folder. Held until the process
    // ends (never released by an exit that other threads outlive).
    FolderRefusal refusal;
    auto claimed = DocumentsFolderLock::claim(config.documentsRoot.empty()
                                                  ? foundation::files::rootDirectory()
                                                  : std::filesystem::path(config.documentsRoot),
                                              &refusal);
    if (!claimed.isOk()) {
        std::cerr << "vesko: " << claimed.status().message() << "\n";
        if (!config.headless)
            tellRefusalInAWindow(refusal, config);
        return endDuringTheLaunch(1);
    }
    static auto* const documentsClaim = new DocumentsFolderLock(std::move(claimed).value());
    (void)documentsClaim;
    // While the process is small (ExitWatchdog.h).
    ExitWatchdog::startLeakCheckSymbolizer();

    foundation::RunLoop::main().bindToCurrentThread();
    if (quitAsked.load())
        return endDuringTheLaunch(0);
    if (auto prepared = preparePlatform(config, resourcesFolder()); !prepared.isOk()) {
        std::cerr << "vesko: " << prepared.message() << "\n";
        return 1;
    }
    if (quitAsked.load())
        return endDuringTheLaunch(0);

    std::unique_ptr<render::Display> display;
    if (config.headless) {
        display = render::headlessDisplay();
    } else {
        render::WindowOptions options;
        options.zoom = config.zoom;
        options.title = foundation::DeviceInfo::current().appName;
        auto window = openWindowWithin(options);
        if (!window.isOk()) {
            std::cerr << "vesko: no window (" << window.status().message()
                      << "); run with --headless for no window\n";
            return 1;
        }
        display = std::move(window).value();
    }
    if (quitAsked.load())
        return endDuringTheLaunch(0);

    MySingleton& app = MySingleton::instance();
    // The device profile may put the device on a cellular network.
    DeviceNetwork network;
    if (config.device) {
        auto read = DeviceNetwork::fromJson(*config.device);
        if (!read.isOk())
            std::cerr << "vesko: " << read.status().message() << "; the device stays on Wi-Fi\n";
        else
            network = std::move(read).value();
    }
    if (network.cellular)
        app.installNetworkMonitor(std::make_shared<CellularReachabilityProbe>(),
                                  std::make_shared<FixedRadioTechnologySource>(network.radioAccessTechnology));
    else
        app.installNetworkMonitor();
    installNeighbours(app, config);

    auto delegate = AppDelegate::create();
    AppDelegate::LaunchOptions launch;
    if (!config.launchURL.empty())
        launch.url = config.launchURL;
    delegate->didFinishLaunchingWithOptions(launch);
    delegate->applicationDidBecomeActive();
    if (launched)
        launched(*delegate, app);

    if (config.runSeconds > 0) {
        render::Display* shown = display.get();
        const std::string screenshot = config.screenshotFile;
        foundation::DispatchQueue::main()->asyncAfter(
            seconds(config.runSeconds), [shown, screenshot] {
                if (!screenshot.empty()) {
                    auto picture = shown->screenshot();
                    if (picture.isOk()) {
                        if (auto written = render::writePng(*picture, screenshot); !written.isOk())
                            std::cerr << "vesko: " << written.message() << "\n";
                    } else {
                        std::cerr << "vesko: " << picture.status().message() << "\n";
                    }
                }
                shown->stop();
            });
    }

    // Minimising and restoring the window, or SIGUSR1 and SIGUSR2 in any
    // run, send the app to the background and bring it back.
    AppLifecycle lifecycle(delegate);
    display->setVisibilityHandler([&lifecycle](bool visible) { lifecycle.setVisible(visible); });
    LifecycleSignals lifecycleSignals(
        [&lifecycle](bool visible) { lifecycle.setVisible(visible); });

    // The kernel's word that memory runs short is the app's memory warning.
    std::weak_ptr<AppDelegate> warned = delegate;
    auto memoryPressure = foundation::MemoryPressureMonitor::start([warned] {
        if (auto app = warned.lock())
            app->applicationDidReceiveMemoryWarning();
    });
    if (!memoryPressure.isOk())
        std::cerr << "vesko: " << memoryPressure.status().message()
                  << "; the app gets no memory warnings\n";

    // TERM and INT stop the main loop; when the orderly exit does not end
    // the process in time (a busy main thread, a stuck one elsewhere), or a
    // second signal comes, the watchdog ends it (ExitWatchdog.h). One that
    // came during the launch ends it before the loop's first turn.
    runningDisplay = display.get();
    if (!quitAsked.load())
        display->run();
    runningDisplay = nullptr;

    // The stores are being closed for a forced end: nothing here may run
    // beside it.
    if (!watchdog.beginOrderlyExit())
        ExitWatchdog::waitForTheEnd();
    quitApp(*delegate, app);
    // The last connection of each store closes, so its log goes into the
    // file and is removed; nothing opens them again while the process ends.
    ExitWatchdog::closeSharedStores();
    // The app's own exit is done; the sanitizer build's leak check (it stops
    // every thread for as long as the heap takes to scan) is not cut short.
    watchdog.checkLeaksNow();
    // Nothing left needs more than the kernel's end. A return would run
    // every static's destructor and then the loader's teardown of each
    // library (in the sanitizer build each one's shadow memory is written
    // over): seconds on a loaded machine, counted against the watchdog's
    // bound, which then forced an exit whose work was done.
    ExitWatchdog::exitProcess(0);
}

}  // namespace shell
