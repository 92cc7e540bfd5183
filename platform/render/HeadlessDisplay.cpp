#include "platform/foundation/RunLoop.h"
#include "platform/render/Display.h"
#include "platform/render/ViewRenderer.h"

namespace render {
namespace {

class HeadlessDisplay final : public Display {
  public:
    void run() override { foundation::RunLoop::main().run(); }
    void stop() override { foundation::RunLoop::main().stop(); }
};

}  // namespace

foundation::Result<media::Image> Display::screenshot() {
    return renderScreen();
}

std::unique_ptr<Display> headlessDisplay() {
    return std::make_unique<HeadlessDisplay>();
}

}  // namespace render
