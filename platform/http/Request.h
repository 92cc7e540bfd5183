#pragma once
// What to send and where the reply goes.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/http/Headers.h"

namespace http {

enum class Method { Get, Post, Put, Delete };

const char* methodName(Method method);

// One part of a multipart/form-data body: a plain field, or a file streamed
// from disk with the file name and content type the server is told.
struct FormPart {
    std::string name;
    std::string value;
    std::filesystem::path file;  // empty for a plain field
    std::string filename;        // defaults to the file's own name
    std::string contentType;     // empty: guessed from the file name

    static FormPart field(std::string name, std::string value);
    static FormPart fromFile(std::string name, std::filesystem::path file,
                             std::string filename = {}, std::string contentType = {});
    bool isFile() const { return !file.empty(); }
};

// The request body: none, bytes held in memory, a file streamed from disk (never
// loaded whole), or a multipart form.
class Body {
  public:
    struct File {
        std::filesystem::path path;
    };
    using Form = std::vector<FormPart>;

    Body() = default;
    static Body bytes(std::string data) { return Body(std::move(data)); }
    static Body file(std::filesystem::path path) { return Body(File{std::move(path)}); }
    static Body form(Form parts) { return Body(std::move(parts)); }

    bool isEmpty() const { return std::holds_alternative<std::monostate>(v_); }
    const std::string* asBytes() const { return std::get_if<std::string>(&v_); }
    const File* asFile() const { return std::get_if<File>(&v_); }
    const Form* asForm() const { return std::get_if<Form>(&v_); }

  private:
    template <typename T>
    explicit Body(T v) : v_(std::move(v)) {}
    std::variant<std::monostate, std::string, File, Form> v_;
};

struct Request {
    static constexpr std::size_t kDefaultMaxBodyBytes = 64u << 20;

    Method method = Method::Get;
    std::string url;
    Headers headers;
    Body body;

    // Zero means no limit. The idle time-out ends a transfer that moved no byte
    // for that long, so a large download is not cut by a total time-out.
    std::chrono::milliseconds timeout{0};
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    std::chrono::seconds idleTimeout{0};

    // Asks for the bytes from this offset on ("Range: bytes=N-"). With an
    // output file, a 206 reply continues the partial file at that offset and
    // any other successful reply replaces the file.
    std::optional<std::uint64_t> rangeStart;

    // Redirects followed before giving up; 0 answers the redirect itself.
    int maxRedirects = 5;
    // Empty: the client's default.
    std::string userAgent;

    // Called once the final reply's status and header fields are in, before
    // its body, on the thread that runs the transfer. A download that breaks
    // off later still knows which version of the file its bytes came from.
    std::function<void(int status, const Headers& headers)> onResponseHeaders;

    // Where a successful reply's body goes: memory when empty. Error replies
    // (status outside 2xx) always stay in memory and leave the file alone.
    std::filesystem::path outputFile;
    // Bodies kept in memory beyond this size fail with Error::TooLarge.
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;

    static Request get(std::string url);
    static Request post(std::string url, Body body, std::string contentType = {});
};

}  // namespace http
