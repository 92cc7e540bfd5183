/*
 * Builds Core Audio Format files in memory and writes finished bytes to disk. encodeIma4Caf feeds
 * PCM through libavcodec one packet's worth at a time, gathers the encoded packets and passes them
 * to cafWithPackets, which puts the headers in front. The packet sizes in the header must match
 * the packets that follow, since no packet table is written. Failures come back as a Status with a
 * short reason.
 */
#include "platform/av/CafFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <bit>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/foundation/Uuid.h"

namespace av {

using foundation::Result;
using foundation::Status;

namespace {

// Packs four letters with the first in the highest byte, so be() writes them back in reading
// order: "ima4" becomes 0x696d6134. The array type accepts just four-letter literals, and the
// unsigned casts stop a high byte from spreading its sign.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

// Appends the low `bytes` bytes of v, highest first, as CAF is big-endian: be(out, 32, 8) gives
// seven zero bytes and then 0x20.
void be(std::string& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

CafPacketFormat CafPacketFormat::ima4Mono(double sampleRate) { return {fourcc("ima4"), sampleRate, 34, 64, 1}; }
CafPacketFormat CafPacketFormat::ilbc30Mono() { return {fourcc("ilbc"), 8000, 50, 240, 1}; }

Result<std::string> cafWithPackets(const CafPacketFormat& format, std::span<const std::uint8_t> packets) {
    // Zero in the packet fields would mean a variable size, which needs a packet table; the check
    // also keeps the remainder below from dividing by zero.
    if (format.bytesPerPacket == 0 || format.framesPerPacket == 0 || format.channels == 0)
        return Status::error("a CAF file needs a constant packet size");
    if (packets.size() % format.bytesPerPacket != 0)
        return Status::error("the sound data is not whole packets");
    std::string out;
    // 68 is the fixed part: 8 bytes of file header, 12 + 32 for the desc chunk, and 12 + 4 for the
    // data chunk's header and edit count.
    out.reserve(68 + packets.size());
    out += "caff";
    be(out, 1, 2);  // version
    be(out, 0, 2);  // flags
    out += "desc";
    be(out, 32, 8);
    be(out, std::bit_cast<std::uint64_t>(format.sampleRate), 8);
    be(out, format.formatId, 4);
    be(out, 0, 4);  // format flags
    be(out, format.bytesPerPacket, 4);
    be(out, format.framesPerPacket, 4);
    be(out, format.channels, 4);
    be(out, 0, 4);  // bits per channel: none for compressed formats
    out += "data";
    // The chunk size counts the 4-byte edit count as well as the packets.
    be(out, 4 + packets.size(), 8);
    be(out, 0, 4);  // edit count
    out.append(reinterpret_cast<const char*>(packets.data()), packets.size());
    return out;
}

Result<std::string> encodeIma4Caf(std::span<const std::int16_t> mono, int sampleRate) {
    if (sampleRate <= 0)
        return Status::error("bad sample rate");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_ADPCM_IMA_QT);
    if (!codec)
        return Status::error("no IMA4 encoder in this libavcodec");
    // The libav free functions take the address of a pointer, so the deleter passes that of its
    // own copy.
    auto freeContext = [](AVCodecContext* c) { avcodec_free_context(&c); };
    std::unique_ptr<AVCodecContext, decltype(freeContext)> enc(avcodec_alloc_context3(codec), freeContext);
    if (!enc)
        return Status::error("out of memory");
    enc->sample_rate = sampleRate;
    enc->sample_fmt = AV_SAMPLE_FMT_S16P;
    av_channel_layout_default(&enc->ch_layout, 1);
    if (avcodec_open2(enc.get(), codec, nullptr) < 0)
        return Status::error("cannot open the IMA4 encoder");
    const int frameSize = enc->frame_size;  // 64 frames a packet
    if (frameSize <= 0)
        return Status::error("the IMA4 encoder has no packet size");

    auto freeFrame = [](AVFrame* f) { av_frame_free(&f); };
    auto freePacket = [](AVPacket* p) { av_packet_free(&p); };
    std::unique_ptr<AVFrame, decltype(freeFrame)> frame(av_frame_alloc(), freeFrame);
    std::unique_ptr<AVPacket, decltype(freePacket)> packet(av_packet_alloc(), freePacket);
    if (!frame || !packet)
        return Status::error("out of memory");
    frame->nb_samples = frameSize;
    frame->format = AV_SAMPLE_FMT_S16P;
    frame->sample_rate = sampleRate;
    av_channel_layout_default(&frame->ch_layout, 1);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return Status::error("out of memory");

    std::vector<std::uint8_t> packets;
    packets.reserve((mono.size() / static_cast<std::size_t>(frameSize) + 1) * 34);
    // Takes out whatever packets are ready. EAGAIN means the encoder wants more input and EOF that
    // it is drained; both are a normal end.
    auto collect = [&]() -> Status {
        while (true) {
            const int r = avcodec_receive_packet(enc.get(), packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return Status::ok();
            if (r < 0)
                return Status::error("IMA4 encoding failed");
            packets.insert(packets.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
        }
    };
    // Each round fills one frame. For 4000 samples the 63rd round has n = 32 and fills the other
    // 32 with zeros. Empty input skips the loop and gives a 68-byte file without packets.
    for (std::size_t at = 0; at < mono.size(); at += static_cast<std::size_t>(frameSize)) {
        // The encoder may still hold a reference to the last frame's buffer; this gives us one of
        // our own before it is overwritten.
        if (av_frame_make_writable(frame.get()) < 0)
            return Status::error("out of memory");
        auto* dst = reinterpret_cast<std::int16_t*>(frame->data[0]);
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(frameSize), mono.size() - at);
        std::memcpy(dst, mono.data() + at, n * sizeof(std::int16_t));
        std::fill(dst + n, dst + frameSize, 0);
        if (avcodec_send_frame(enc.get(), frame.get()) < 0)
            return Status::error("IMA4 encoding failed");
        if (auto s = collect(); !s)
            return s;
    }
    // A null frame marks the end of input, so the encoder hands over anything it still keeps.
    avcodec_send_frame(enc.get(), nullptr);
    if (auto s = collect(); !s)
        return s;
    auto format = CafPacketFormat::ima4Mono(sampleRate);
    // The encoder's own block size goes into the header when it gives one, so the whole-packet
    // check measures what was really produced.
    format.bytesPerPacket = static_cast<std::uint32_t>(enc->block_align > 0 ? enc->block_align : 34);
    format.framesPerPacket = static_cast<std::uint32_t>(frameSize);
    return cafWithPackets(format, packets);
}

Status writeFileAtomically(const std::filesystem::path& file, const std::string& bytes) {
    auto temp = file;
    // The temporary file sits beside the target, so the rename stays on one file system, and the
    // fresh UUID keeps two writers of the same file apart.
    temp += ".part-" + foundation::newUuidString();
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        // The flush brings out errors, such as a full disk, that buffering would hide until the
        // close. The enclosing block closes the stream before the rename.
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return Status::error("cannot write " + file.filename().string());
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return Status::error("cannot write " + file.filename().string());
    }
    return Status::ok();
}

}  // namespace av
