#pragma once
// History archives made on the spot for tests, benchmarks and fuzz seeds:
// any entry names (hostile ones included) and lines in the archive format.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Codecs.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/TestZip.h"

namespace messaging::sync::testing {

using foundation::testing::writeZip;

// One archive line with its line feed; the body is Base64-encoded here.
inline std::string archiveLine(std::string_view time, std::string_view id, std::string_view sender,
                               std::string_view receiver, std::string_view body) {
    std::string line;
    line.append(time).append("###").append(id).append("###").append(sender).append("###");
    line.append(receiver).append("###").append(foundation::base64Encode(body)).append("\n");
    return line;
}

}  // namespace messaging::sync::testing
