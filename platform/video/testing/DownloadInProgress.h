#pragma once
// Tests of playing while downloading: a fast-start clip as the phones send
// it, and its bytes arriving in a partial file the way the download manager
// writes them, with the reports a GrowingFile hears.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/video/GrowingFile.h"
#include "platform/video/Video.h"
#include "platform/video/testing/TestClips.h"

namespace video::testing {

// The clip exported to `path` (index first); the source is made beside it.
inline foundation::Status writeFastStartClip(const std::filesystem::path& path, const ClipSpec& spec) {
    std::filesystem::path source = path;
    source.replace_extension(".source.mov");
    if (auto written = writeClip(source.string(), spec); !written)
        return written;
    auto exported = exportMp4(source.string(), path.string());
    std::error_code ec;
    std::filesystem::remove(source, ec);
    return exported;
}

struct DownloadInProgress {
    DownloadInProgress(std::filesystem::path partialFile, const std::filesystem::path& of)
        : partial(std::move(partialFile)), file(std::make_shared<GrowingFile>(partial)) {
        std::ifstream in(of, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }

    // The bytes up to `end` are in the partial file.
    void arriveUpTo(std::size_t end) {
        std::ofstream out(partial, std::ios::binary | std::ios::app);
        out.write(whole.data() + written, static_cast<std::streamsize>(end - written));
        out.close();
        written = end;
        file->grew(written, whole.size());
    }
    // The rest arrives and the file is renamed to `placed`.
    void complete(const std::filesystem::path& placed) {
        arriveUpTo(whole.size());
        std::filesystem::rename(partial, placed);
        file->finished(placed);
    }

    std::filesystem::path partial;
    std::shared_ptr<GrowingFile> file;
    std::string whole;
    std::size_t written = 0;
};

}  // namespace video::testing
