// demo_controls: every shared control in the desktop window, a development
// aid. --headless runs without a window; --screenshot FILE writes what the
// screen shows after --seconds (default 1) and quits.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/ImageResources.h"
#include "platform/render/Display.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "ui/controls/demo/ControlsGallery.h"

#ifndef CONTROLS_RESOURCES_DIR
#define CONTROLS_RESOURCES_DIR "ui/controls/testdata/resources"
#endif

int main(int argc, char** argv) {
    bool headless = false;
    std::string screenshot;
    double seconds = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg != "--demo-controls") {
            std::cerr << "usage: demo_controls [--headless] [--screenshot FILE] [--seconds N]\n";
            return 2;
        }
    }

    foundation::RunLoop::main().bindToCurrentThread();
    if (auto installed = render::installPangoTextMeasurer(); !installed.isOk()) {
        std::cerr << "demo_controls: " << installed.message() << "\n";
        return 1;
    }
    media::ImageResources::shared().reset(CONTROLS_RESOURCES_DIR, ui::Screen::main().scale());

    std::unique_ptr<render::Display> display;
    if (headless) {
        display = render::headlessDisplay();
    } else {
        auto window = render::openWindow({"Kovara controls", 1});
        if (!window.isOk()) {
            std::cerr << "demo_controls: " << window.status().message()
                      << " (try --headless --screenshot out.png)\n";
            return 1;
        }
        display = std::move(window).value();
    }

    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(makeControlsGallery());
    window->makeKeyAndVisible();

    if (!screenshot.empty()) {
        render::Display* shown = display.get();
        foundation::DispatchQueue::main()->asyncAfter(
            std::chrono::duration_cast<foundation::Clock::Duration>(
                std::chrono::duration<double>(seconds)),
            [shown, screenshot] {
                auto picture = shown->screenshot();
                if (!picture.isOk() || !render::writePng(*picture, screenshot).isOk()) {
                    std::cerr << "demo_controls: could not write " << screenshot << "\n";
                }
                shown->stop();
            });
    }
    display->run();
    return 0;
}
