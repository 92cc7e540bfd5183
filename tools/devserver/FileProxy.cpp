#include "tools/devserver/FileProxy.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tools/devserver/Rpc.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

void replyXml(httplib::Response& response, int status, std::string xml) {
    response.status = status;
    response.set_content(std::move(xml), "text/xml; charset=utf-8");
}

}  // namespace

std::string uploadResultXml(std::string_view fileId) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><result>" + xmlEscape(fileId) +
           "</result></root>";
}

std::string uploadErrorXml(std::string_view message) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><result></result><error>" +
           xmlEscape(message) + "</error></root>";
}

std::optional<httplib::Ranges> satisfiableRanges(const httplib::Ranges& ranges,
                                                 std::uint64_t size) {
    httplib::Ranges out;
    const auto fileSize = static_cast<ssize_t>(size);
    for (auto [first, last] : ranges) {
        if (first < 0 && last < 0)
            return std::nullopt;
        if (first < 0) {  // the last `last` bytes
            if (last <= 0 || fileSize == 0)
                return std::nullopt;
            out.emplace_back(last >= fileSize ? 0 : fileSize - last, fileSize - 1);
            continue;
        }
        if (first >= fileSize || (last >= 0 && last < first))
            return std::nullopt;
        out.emplace_back(first, last < 0 || last >= fileSize ? fileSize - 1 : last);
    }
    return out;
}

void handleUpload(ServerContext& context, const httplib::Request& request,
                  httplib::Response& response, const httplib::ContentReader& reader) {
    context.hooks.delayIfAsked(request.path);

    // Why the file is not kept. The body is read to its end all the same, so
    // the connection stays in step for the client's next request.
    std::string refusal;
    std::optional<FileStore::Writer> writer;
    std::string fileId;
    auto beginFile = [&](std::string_view fileName) {
        if (!refusal.empty() || writer)
            return;
        auto id = context.files.newFileId(fileName);
        if (!id) {
            refusal = id.status().message();
            return;
        }
        auto created = context.files.create(*id);
        if (!created) {
            refusal = created.status().message();
            return;
        }
        fileId = *id;
        writer.emplace(std::move(created).value());
    };
    // A test may have asked for this upload to break off part-way: reading
    // stops there and nothing is kept.
    std::optional<std::uint64_t> bodyLength;
    if (request.has_header("Content-Length")) {
        const std::string text = request.get_header_value("Content-Length");
        std::uint64_t value = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc())
            bodyLength = value;
    }
    const std::optional<std::uint64_t> cutAt = context.cuts.take(request.path, bodyLength);
    std::uint64_t received = 0;
    bool cut = false;
    auto keep = [&](const char* data, std::size_t length) {
        if (cutAt && received + length > *cutAt) {
            cut = true;
            return false;
        }
        received += length;
        if (writer && refusal.empty()) {
            if (auto wrote = writer->write({data, length}); !wrote)
                refusal = wrote.message();
        }
        return true;
    };

    const std::string name = request.get_param_value("fileNameOrId");
    if (request.get_param_value("type") != "upload")
        refusal = "type must be \"upload\"";

    bool complete = false;
    if (request.is_multipart_form_data()) {
        bool inFilePart = false;
        bool sawFile = false;
        complete = reader(
            [&](const httplib::MultipartFormData& part) {
                inFilePart = !sawFile && (!part.filename.empty() || part.name == "file");
                if (inFilePart) {
                    sawFile = true;
                    beginFile(name.empty() ? part.filename : name);
                }
                return true;
            },
            [&](const char* data, std::size_t length) {
                return inFilePart ? keep(data, length) : true;
            });
        if (!sawFile && refusal.empty())
            refusal = "the form holds no file part";
    } else {
        if (name.empty() && refusal.empty())
            refusal = "fileNameOrId is missing";
        beginFile(name);
        complete = reader(keep);
    }

    if (!complete || cut) {
        // The rest of a cut body is never read: the connection goes with it.
        if (cut)
            response.set_header("Connection", "close");
        int status = response.status == 413 ? 413 : 400;
        replyXml(response, status,
                 uploadErrorXml(status == 413 ? "the file is larger than this server takes"
                                              : "the upload was cut short"));
        return;
    }
    if (auto canned = context.hooks.takeFailure(request.path)) {
        response.status = canned->status;
        response.set_content(canned->body, canned->contentType);
        return;
    }
    if (!refusal.empty()) {
        replyXml(response, 400, uploadErrorXml(refusal));
        return;
    }
    if (auto committed = writer->commit(); !committed) {
        replyXml(response, 500, uploadErrorXml(committed.message()));
        return;
    }
    replyXml(response, 200, uploadResultXml(fileId));
}

void handleDownload(ServerContext& context, const httplib::Request& request,
                    httplib::Response& response, const std::string& downloadPath) {
    // httplib slices the response by request.ranges after this handler, taking
    // them as they came: without a check against the file's length. So the
    // handler takes them over and hands back only ranges that fit the file.
    // The Request object is httplib's own non-const local; the cast is sound.
    auto& ranges = const_cast<httplib::Ranges&>(request.ranges);
    const httplib::Ranges asked = std::move(ranges);
    ranges.clear();

    auto file = context.files.open(downloadPath);
    if (!file) {
        response.status = 404;
        response.set_content(rpcReply("404", file.status().message()).dump(), "application/json");
        return;
    }
    auto in = std::make_shared<std::ifstream>(file->path, std::ios::binary);
    if (!*in) {
        response.status = 500;
        response.set_content(rpcReply("500", "无法读取文件").dump(), "application/json");
        return;
    }
    // Stored files never change under their id; the tag still lets a client
    // tell, through If-Range, that its partial copy is of this very file.
    std::error_code ec;
    const auto modified = std::filesystem::last_write_time(file->path, ec);
    const std::string etag =
        "\"" + std::to_string(file->size) + "-" +
        std::to_string(ec ? 0 : modified.time_since_epoch().count()) + "\"";
    response.set_header("ETag", etag);
    const bool rangeStillValid =
        !request.has_header("If-Range") || request.get_header_value("If-Range") == etag;
    if (!asked.empty() && rangeStillValid) {
        auto fitting = satisfiableRanges(asked, file->size);
        if (!fitting) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(file->size));
            return;
        }
        ranges = std::move(*fitting);
    }
    response.set_header("Accept-Ranges", "bytes");
    if (file->size == 0) {
        response.set_content("", file->contentType);
        return;
    }
    // A test may have asked for this transfer to break off at a byte offset.
    const std::uint64_t cutAt = context.cuts.take(request.path).value_or(UINT64_MAX);
    // Or to stand still at an offset until the test lets it go on.
    auto hold = context.throttles.take(request.path);
    response.set_content_provider(
        file->size, file->contentType,
        [in, cutAt, hold](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset >= cutAt)
                return false;
            length = static_cast<std::size_t>(std::min<std::uint64_t>(length, cutAt - offset));
            if (hold) {
                if (offset >= hold->after())
                    hold->wait();
                else
                    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, hold->after() - offset));
            }
            std::array<char, kChunkBytes> buffer;
            in->clear();
            in->seekg(static_cast<std::streamoff>(offset));
            in->read(buffer.data(), static_cast<std::streamsize>(std::min(length, buffer.size())));
            std::streamsize got = in->gcount();
            if (got <= 0)
                return false;
            sink.write(buffer.data(), static_cast<std::size_t>(got));
            return true;
        });
}

}  // namespace devserver
