#include "platform/ui/testing/UiTestEnvironment.h"

#include <chrono>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/FixedMetricsTextMeasurer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui::testing {

UiTestEnvironment::UiTestEnvironment(Size screen)
    : measurer_(std::make_shared<FixedMetricsTextMeasurer>()), screen_(screen) {
    foundation::RunLoop::main();
    Animator::reset();
    Application::shared().reset();
    Keyboard::shared().reset();
}

UiTestEnvironment::~UiTestEnvironment() {
    foundation::RunLoop::main().runUntilIdle();
    AlertWindow::shared().reset();
    Animator::reset();
    Application::shared().reset();
    Keyboard::shared().reset();
    MenuController::shared().reset();
    Pasteboard::general().reset();
}

void UiTestEnvironment::advance(double seconds) {
    clock().advance(std::chrono::duration_cast<foundation::Clock::Duration>(
        std::chrono::duration<double>(seconds)));
    foundation::RunLoop::main().runUntilIdle();
}

void UiTestEnvironment::runMain() {
    clock().runDue();
    foundation::RunLoop::main().runUntilIdle();
}

std::shared_ptr<Window> UiTestEnvironment::showWindow(std::shared_ptr<ViewController> root) {
    auto w = std::make_shared<Window>();
    if (root)
        w->setRootViewController(std::move(root));
    w->makeKeyAndVisible();
    w->layoutIfNeeded();
    return w;
}

}  // namespace ui::testing
