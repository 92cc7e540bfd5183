// Message bodies and received stanzas as the network sends them: the body
// protocol's readers and builders on the raw bytes, then the bytes as one
// stanza handed to a messaging engine (with its store on disk) the way the
// stream hands it over.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "messaging/body/MessageBody.h"
#include "messaging/reception/AudioDuration.h"
#include "messaging/reception/XMPPDelegateReceive.h"
#include "messaging/session/XMPPDelegateMethod.h"
#include "messaging/testing/EngineRig.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace {

using namespace messaging;

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

void bodyProtocol(std::string_view text) {
    (void)body::formOf(text);
    (void)body::isRoomLink(text);
    for (std::string_view key : {"type=", "subtype=", "fileid=", "smallfileid=", "filetype=",
                                 "biztype=", "bizid=", "name=", "="}) {
        const std::string_view value = body::fieldOf(text, key);
        check(value.find(body::kFieldSeparator) == std::string_view::npos);
        check(value.empty() || (value.data() >= text.data() &&
                                value.data() + value.size() <= text.data() + text.size()));
    }
    for (const auto& [key, value] : body::parseFields(text))
        check(value.find(body::kFieldSeparator) == std::string_view::npos);
    // A builder either refuses the value or writes a body that reads it back.
    auto built = body::expressionBody("e.gif", text);
    check(built.isOk() == (text.find(body::kFieldSeparator) == std::string_view::npos));
    if (built.isOk() && text.find("desc=") == std::string_view::npos)
        check(body::fieldOf(*built, "|||desc=") == text);
    (void)XMPPDelegateMethod::localTimeOfStamp(text);
    (void)XMPPDelegateReceive::downloadURLForFileId("http://f/", text);
    (void)audioDurationSeconds(text);
}

// Made once and kept to the end of the process: its queues must not be torn
// down by the exit's static destructors.
testing::EngineRig& engine() {
    static auto* clock = new foundation::ScopedVirtualClock;
    static auto* rig = [] {
        auto* made = new testing::EngineRig("13800000001");
        // Its folder is not left behind, though the rig itself is.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(engine().folder().path(), ignored);
        });
        return made;
    }();
    (void)clock;
    return *rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bodyProtocol(text);

    auto stanza = xmpp::Element::parse(text);
    if (!stanza.isOk() || stanza->name() != "message")
        return 0;
    auto& rig = engine();
    if (!rig.hasStore())
        return 0;
    rig.receive(*stanza);
    (void)XMPPDelegateReceive::messageIdOf(*stanza);
    foundation::RunLoop::main().runUntilIdle();
    return 0;
}
