/*
 * Answers what a video holds and what its first picture looks like, and keeps that blocking work
 * off the caller's thread. Both questions start with openVideo; the still then takes one decoded
 * frame, scales it as stored and turns it upright last. The exporter's methods put the work on one
 * serial queue, so a still waits behind an export asked for earlier, and hand the result to the
 * reply queue.
 */
#include "platform/video/Video.h"

#include <functional>
#include <utility>

#include "platform/video/LibAv.h"
#include "platform/video/VideoDecoding.h"

namespace video {

using foundation::Result;
using foundation::Status;

// The decoder is opened although no picture is asked of it, so a video stream without a decoder is
// an error here too.
Result<VideoInfo> probe(const std::string& url) {
    auto opened = openVideo(url);
    if (!opened)
        return opened.status();
    VideoInfo info;
    info.width = opened->stream->codecpar->width;
    info.height = opened->stream->codecpar->height;
    info.rotation = av::uprightRotation(opened->stream);
    info.videoCodec = avcodec_get_name(opened->stream->codecpar->codec_id);
    info.container = opened->input->iformat ? opened->input->iformat->name : "";
    // libav marks an unknown duration with a negative value, which leaves 0 here. A duration of
    // 2,500,000 in AV_TIME_BASE units (millionths of a second) gives 2.5.
    if (opened->input->duration > 0)
        info.duration = static_cast<double>(opened->input->duration) / AV_TIME_BASE;
    const int audio = av_find_best_stream(opened->input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
        info.hasAudio = true;
        info.audioCodec = avcodec_get_name(opened->input->streams[audio]->codecpar->codec_id);
    }
    return info;
}

Result<media::Image> firstFrame(const std::string& url, int maxWidth, int maxHeight) {
    // Knowing the box, the decoder may already deliver a reduced picture, so the sizes below come
    // from the frame, not from the stream.
    auto opened = openVideo(url, nullptr, maxWidth, maxHeight);
    if (!opened)
        return opened.status();
    auto frame = av::frame();
    bool flushed = false;
    if (!decodeNext(opened->input.get(), opened->stream, opened->decoder.get(), frame.get(), flushed))
        return Status::error("the video has no picture");
    const int rotation = av::uprightRotation(opened->stream);
    const bool quarter = rotation == 90 || rotation == 270;
    // Fit the upright picture: a portrait clip stored sideways fits by its
    // upright sides.
    const int uprightW = quarter ? frame->height : frame->width;
    const int uprightH = quarter ? frame->width : frame->height;
    // 1920 x 1080 with a rotation of 90 is 1080 x 1920 upright and fits 800 x 800 as 450 x 800;
    // toImage then gets 800 x 450, because rotate swaps the sides afterwards.
    auto [w, h] = fitInto(uprightW, uprightH, maxWidth, maxHeight, false);
    auto image = toImage(frame.get(), quarter ? h : w, quarter ? w : h);
    if (!image)
        return image.status();
    return rotate(*image, rotation);
}

// --- VideoExporter ---

std::shared_ptr<VideoExporter> VideoExporter::shared() {
    static auto exporter = std::make_shared<VideoExporter>();
    return exporter;
}

VideoExporter::VideoExporter() : queue_(foundation::DispatchQueue::serial("video.export")) {}

void VideoExporter::exportMp4(std::string source, std::string destination,
                              std::function<void(Status)> done, foundation::QueuePtr reply,
                              ExportSettings settings) {
    if (!reply)
        reply = foundation::DispatchQueue::main();
    // The job holds its own strings and callback, not `this`. `done` must be callable: it is
    // called after failure as well as success.
    queue_->async([source = std::move(source), destination = std::move(destination),
                   done = std::move(done), reply, settings] {
        // The qualifier is needed: the plain name would find this member function instead.
        Status status = video::exportMp4(source, destination, settings);
        reply->async([done, status] { done(status); });
    });
}

void VideoExporter::firstFrame(std::string url, std::function<void(Result<media::Image>)> done,
                               foundation::QueuePtr reply) {
    if (!reply)
        reply = foundation::DispatchQueue::main();
    queue_->async([url = std::move(url), done = std::move(done), reply] {
        auto image = video::firstFrame(url);
        reply->async([done, image] { done(image); });
    });
}

}  // namespace video
