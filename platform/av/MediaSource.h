#pragma once
// What libav may read. Media addresses come from replies and messages, so
// the audio and video layers check each one before libav sees it and tell
// libav which protocols and containers it may use, nested opens included: a
// playlist or a concat list naming a local file or another protocol gets
// nowhere.

#include <string>
#include <string_view>

#include "platform/foundation/Result.h"

namespace av {

// What to hand avformat_open_input, and which protocols it may use.
struct MediaSource {
    std::string url;        // an http(s) address, or a local file's absolute path
    bool local = false;
    const char* protocols;  // the "protocol_whitelist" for it
};

// http:// and https:// addresses with a host and no blanks or control
// characters; a local file (an absolute path or a "file://" address) only
// when it is one of the app's own (foundation::files::isOwnFile). Anything
// else (concat:, subfile:, pipe:, data:, a relative path, a device) is refused.
foundation::Result<MediaSource> checkMediaSource(std::string_view address);

// For reading through our own I/O: libav opens nothing by itself.
inline constexpr const char* kNoProtocols = "none";

// The containers the app plays, records and exports (libav's demuxer names):
// no playlists, concat lists or image sequences, which open further files.
inline constexpr const char* kFormatWhitelist =
    "mov,mp4,m4a,3gp,3g2,mj2,avi,matroska,webm,m4v,caf,wav,amr,amrnb,amrwb,mp3,aac,ogg,flac";

}  // namespace av
