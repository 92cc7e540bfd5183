#pragma once
// What the readers of a video share (probing, the first frame, the export
// and the frame-by-frame reader): opening a file and its video decoder,
// decoding the next picture, and a frame as an upright picture of a size.

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "platform/foundation/Result.h"
#include "platform/media/Image.h"
#include "platform/video/LibAv.h"

namespace video {

// Larger pictures than this are refused rather than decoded.
constexpr int kMaxSide = 8192;

foundation::Status avError(const char* what, int code);

struct Opened {
    av::Input input;
    AVStream* stream = nullptr;
    av::Codec decoder;
};

// `io`: read through it instead of opening `url` (the caller keeps it).
// `cancel`: once it is set, a connection, a read or a wait for the server
// that libav is in ends with an error (the flag outlives the input).
foundation::Result<av::Input> openInput(const std::string& url, AVIOContext* io = nullptr,
                                        const std::atomic<bool>* cancel = nullptr);

// With a box, the decoder reduces the picture as far as the box allows.
foundation::Result<av::Codec> openDecoder(const AVStream* stream, int boxW = 0, int boxH = 0);

foundation::Result<Opened> openVideo(const std::string& url, AVIOContext* io = nullptr,
                                     int boxW = 0, int boxH = 0,
                                     const std::atomic<bool>* cancel = nullptr);

// Reads packets of `stream` into `decoder` until it gives a frame; false at
// the end or on an error. Packets of other streams go to `other` (null
// packet: the end of the file), when given.
bool decodeNext(AVFormatContext* input, const AVStream* stream, AVCodecContext* decoder,
                AVFrame* frame, bool& flushed,
                const std::function<void(const AVPacket*)>& other = {});

media::Image rotate(const media::Image& image, int degrees);

// The frame as a picture of `w` x `h` pixels.
foundation::Result<media::Image> toImage(const AVFrame* frame, int w, int h);

// Fits w x h into the box without enlarging; even sizes when asked.
std::pair<int, int> fitInto(int w, int h, int boxW, int boxH, bool even);

}  // namespace video
