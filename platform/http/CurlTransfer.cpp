#include "platform/http/CurlTransfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>

#include "platform/http/CookieJar.h"
#include "platform/http/HttpError.h"
#include "platform/http/TransportPolicy.h"

namespace http {

namespace {

// Reply header blocks beyond this are hostile or broken.
constexpr std::size_t kMaxHeaderBytes = 256 * 1024;

std::string systemError(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

bool hasControlCharacter(std::string_view s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

bool isValidHeaderName(std::string_view name) {
    if (name.empty())
        return false;
    for (unsigned char c : name) {
        if (c <= 0x20 || c >= 0x7f || c == ':')
            return false;
    }
    return true;
}

bool isValidHeaderValue(std::string_view value) {
    for (unsigned char c : value) {
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

std::optional<std::uint64_t> parseNumber(std::string_view s) {
    s = trim(s);
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return v;
}

// The first byte position of "Content-Range: bytes S-E/T".
std::optional<std::uint64_t> contentRangeStart(std::string_view value) {
    value = trim(value);
    constexpr std::string_view unit = "bytes ";
    if (value.size() < unit.size() || !equalsIgnoringCase(value.substr(0, unit.size()), unit)) {
        return std::nullopt;
    }
    value.remove_prefix(unit.size());
    auto dash = value.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    return parseNumber(value.substr(0, dash));
}

template <typename T>
void setopt(CURL* easy, CURLoption option, T value) {
    // Every option set here exists in the libcurl we build against; a failure
    // would be a programming error, which the transfer then reports itself.
    curl_easy_setopt(easy, option, value);
}

}  // namespace

void ensureCurlInitialized() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlTransfer::CurlTransfer(Request request, CancelToken token)
    : request_(std::move(request)), token_(std::move(token)) {}

CurlTransfer::~CurlTransfer() {
    closeOutputFile();
    if (bodyFile_)
        std::fclose(bodyFile_);
    if (easy_)
        curl_easy_cleanup(easy_);
    if (mime_)
        curl_mime_free(mime_);
    if (headerList_)
        curl_slist_free_all(headerList_);
    if (resolveList_)
        curl_slist_free_all(resolveList_);
}

foundation::Result<std::unique_ptr<CurlTransfer>> CurlTransfer::create(Request request,
                                                                       const Settings& settings,
                                                                       CancelToken token) {
    ensureCurlInitialized();
    std::unique_ptr<CurlTransfer> t(new CurlTransfer(std::move(request), std::move(token)));
    if (auto status = t->configure(settings); !status)
        return status;
    return t;
}

foundation::Status CurlTransfer::configure(const Settings& settings) {
    const Request& r = request_;
    if (r.url.empty() || hasControlCharacter(r.url) || r.url.find(' ') != std::string::npos) {
        return makeError(Error::InvalidRequest, "invalid address: \"" + r.url + "\"");
    }
    // Decided from the address alone, before any connection.
    allowPlainHttp_ = settings.allowPlainHttp;
    if (auto allowed = checkTransport(r.url, allowPlainHttp_); !allowed)
        return allowed;
    const auto target = urlTarget(r.url);
    const bool secure = target && target->scheme == "https";
    easy_ = curl_easy_init();
    if (!easy_)
        return makeError(Error::Network, "cannot create a transfer");

    setopt(easy_, CURLOPT_PRIVATE, this);
    setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
    setopt(easy_, CURLOPT_URL, r.url.c_str());
    // Network data picks redirect targets: never let it reach file:// or others.
    setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    // Nor from https back to http, where the next hop's request (cookie,
    // token, a 307's body) would go in the clear.
    setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    setopt(easy_, CURLOPT_PREREQFUNCTION, &CurlTransfer::onPrerequest);
    setopt(easy_, CURLOPT_PREREQDATA, this);
    for (const std::string& entry : settings.resolve)
        resolveList_ = curl_slist_append(resolveList_, entry.c_str());
    if (resolveList_)
        setopt(easy_, CURLOPT_RESOLVE, resolveList_);
    setopt(easy_, CURLOPT_FOLLOWLOCATION, r.maxRedirects > 0 ? 1L : 0L);
    setopt(easy_, CURLOPT_MAXREDIRS, static_cast<long>(r.maxRedirects));
    setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeout.count()));
    setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connectTimeout.count()));
    // The idle time-out is the driver's (idleDeadline()).
    const std::string& agent = r.userAgent.empty() ? settings.userAgent : r.userAgent;
    if (!agent.empty())
        setopt(easy_, CURLOPT_USERAGENT, agent.c_str());
    cookies_ = settings.cookies;
    if (cookies_)
        cookies_->attach(easy_);
    // curl verifies the chain and the host name; nothing switches that off.
    if (!settings.caFile.empty())
        setopt(easy_, CURLOPT_CAINFO, settings.caFile.c_str());
    if (r.rangeStart) {
        setopt(easy_, CURLOPT_RANGE, (std::to_string(*r.rangeStart) + "-").c_str());
    }

    setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    setopt(easy_, CURLOPT_HEADERDATA, this);
    setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::onWrite);
    setopt(easy_, CURLOPT_WRITEDATA, this);
    setopt(easy_, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress);
    setopt(easy_, CURLOPT_XFERINFODATA, this);
    setopt(easy_, CURLOPT_NOPROGRESS, 0L);

    for (const auto& [name, value] : r.headers) {
        if (!isValidHeaderName(name) || !isValidHeaderValue(value)) {
            return makeError(Error::InvalidRequest, "invalid header field \"" + name + "\"");
        }
        // curl sends "Name;" as a field with an empty value; "Name:" would remove it.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        headerList_ = curl_slist_append(headerList_, line.c_str());
    }
    // The 100-continue round trip only delays uploads to our servers.
    if (!r.headers.contains("Expect"))
        headerList_ = curl_slist_append(headerList_, "Expect:");
    // curl would label a raw body as a URL-encoded form.
    const bool rawBody = !r.body.asForm() &&
                         (r.method == Method::Post || r.method == Method::Put || !r.body.isEmpty());
    if (rawBody && !r.headers.contains("Content-Type")) {
        headerList_ = curl_slist_append(headerList_, "Content-Type:");
    }
    setopt(easy_, CURLOPT_HTTPHEADER, headerList_);

    return configureBody();
}

foundation::Status CurlTransfer::configureBody() {
    const Request& r = request_;
    const bool sendsBody = r.method == Method::Post || r.method == Method::Put || !r.body.isEmpty();
    if (!sendsBody) {
        if (r.method == Method::Get) {
            setopt(easy_, CURLOPT_HTTPGET, 1L);
        } else {
            setopt(easy_, CURLOPT_CUSTOMREQUEST, methodName(r.method));
        }
        return {};
    }
    if (r.method != Method::Post)
        setopt(easy_, CURLOPT_CUSTOMREQUEST, methodName(r.method));

    if (const auto* form = r.body.asForm()) {
        mime_ = curl_mime_init(easy_);
        for (const FormPart& p : *form) {
            curl_mimepart* part = curl_mime_addpart(mime_);
            curl_mime_name(part, p.name.c_str());
            if (p.isFile()) {
                if (::access(p.file.c_str(), R_OK) != 0 ||
                    !std::filesystem::is_regular_file(p.file)) {
                    return makeError(Error::File, systemError("cannot read form file", p.file));
                }
                curl_mime_filedata(part, p.file.c_str());
                if (!p.filename.empty())
                    curl_mime_filename(part, p.filename.c_str());
                if (!p.contentType.empty())
                    curl_mime_type(part, p.contentType.c_str());
            } else {
                curl_mime_data(part, p.value.data(), p.value.size());
                if (!p.contentType.empty())
                    curl_mime_type(part, p.contentType.c_str());
            }
        }
        setopt(easy_, CURLOPT_MIMEPOST, mime_);
        return {};
    }

    setopt(easy_, CURLOPT_POST, 1L);
    if (const auto* file = r.body.asFile()) {
        bodyFile_ = std::fopen(file->path.c_str(), "rb");
        struct stat st {};
        if (!bodyFile_ || ::fstat(::fileno(bodyFile_), &st) != 0 || !S_ISREG(st.st_mode)) {
            return makeError(Error::File, systemError("cannot read body file", file->path));
        }
        setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(st.st_size));
        setopt(easy_, CURLOPT_READFUNCTION, &CurlTransfer::onRead);
        setopt(easy_, CURLOPT_READDATA, this);
        setopt(easy_, CURLOPT_SEEKFUNCTION, &CurlTransfer::onSeek);
        setopt(easy_, CURLOPT_SEEKDATA, this);
        return {};
    }
    // Without POSTFIELDS curl would read the body from standard input.
    static const char kNothing[] = "";
    const std::string* bytes = r.body.asBytes();
    setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes ? bytes->size() : 0));
    setopt(easy_, CURLOPT_POSTFIELDS, bytes ? bytes->data() : kNothing);
    return {};
}

std::size_t CurlTransfer::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    return t->headerLine(std::string_view(data, size * count)) ? size * count : 0;
}

bool CurlTransfer::headerLine(std::string_view line) {
    moved_ = true;
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
        // A new reply begins (after a 100 Continue or a redirect): keep only its fields.
        status_ = 0;
        replyHeaders_.clear();
        headerBytes_ = 0;
        auto space = line.find(' ');
        if (space != std::string_view::npos && line.size() >= space + 4) {
            status_ = static_cast<int>(parseNumber(line.substr(space + 1, 3)).value_or(0));
        }
        return true;
    }
    headerBytes_ += line.size();
    if (headerBytes_ > kMaxHeaderBytes) {
        abortWith(makeError(Error::TooLarge, "reply header fields too large"));
        return false;
    }
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        // A folded continuation of the previous field.
        replyHeaders_.appendToLastValue(trim(line));
        return true;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return true;  // blank line or noise
    replyHeaders_.add(std::string(trim(line.substr(0, colon))),
                      std::string(trim(line.substr(colon + 1))));
    return true;
}

std::size_t CurlTransfer::onWrite(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    return t->write(data, size * count) ? size * count : 0;
}

bool CurlTransfer::write(const char* data, std::size_t size) {
    if (sink_ == Sink::Undecided && !openSink())
        return false;
    if (sink_ == Sink::File) {
        // Flushed at once: a reader of the growing file (a video playing
        // while it downloads) finds every byte the progress counts, also
        // when the transfer stands still after them.
        if (std::fwrite(data, 1, size, output_) != size || std::fflush(output_) != 0) {
            abortWith(makeError(Error::File, systemError("cannot write", request_.outputFile)));
            return false;
        }
    } else {
        if (body_.size() + size > request_.maxBodyBytes) {
            abortWith(makeError(
                Error::TooLarge,
                "reply body larger than " + std::to_string(request_.maxBodyBytes) + " bytes"));
            return false;
        }
        body_.append(data, size);
    }
    received_ += size;
    return true;
}

bool CurlTransfer::openSink() {
    if (request_.onResponseHeaders)
        request_.onResponseHeaders(status_, replyHeaders_);
    const bool success = status_ >= 200 && status_ < 300;
    if (request_.outputFile.empty() || !success) {
        sink_ = Sink::Memory;
        auto length = parseNumber(replyHeaders_.valueOr("Content-Length"));
        if (length && *length > request_.maxBodyBytes) {
            abortWith(makeError(Error::TooLarge, "reply body of " + std::to_string(*length) +
                                                     " bytes is larger than " +
                                                     std::to_string(request_.maxBodyBytes)));
            return false;
        }
        if (length)
            body_.reserve(static_cast<std::size_t>(*length));
        return true;
    }
    sink_ = Sink::File;
    return openOutputFile();
}

bool CurlTransfer::openOutputFile() {
    const auto& path = request_.outputFile;
    if (request_.rangeStart && status_ == 206) {
        const std::uint64_t start = *request_.rangeStart;
        auto from = contentRangeStart(replyHeaders_.valueOr("Content-Range"));
        if (from != start) {
            abortWith(
                makeError(Error::BadResponse, "the server sent a different range than asked for"));
            return false;
        }
        output_ = std::fopen(path.c_str(), start == 0 ? "wb" : "r+b");
        if (!output_) {
            abortWith(makeError(Error::File, systemError("cannot open", path)));
            return false;
        }
        struct stat st {};
        if (::fstat(::fileno(output_), &st) != 0) {
            abortWith(makeError(Error::File, systemError("cannot read the size of", path)));
            return false;
        }
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (size < start) {
            abortWith(makeError(Error::File, "partial file " + path.string() + " holds " +
                                                 std::to_string(size) + " bytes, fewer than " +
                                                 std::to_string(start)));
            return false;
        }
        // Bytes past the range start would otherwise sit in the middle of the result.
        if (size > start && ::ftruncate(::fileno(output_), static_cast<off_t>(start)) != 0) {
            abortWith(makeError(Error::File, systemError("cannot truncate", path)));
            return false;
        }
        if (::fseeko(output_, static_cast<off_t>(start), SEEK_SET) != 0) {
            abortWith(makeError(Error::File, systemError("cannot seek in", path)));
            return false;
        }
        resumed_ = start > 0;
        return true;
    }
    // A whole body (also a 200 answering a range request) replaces the file.
    output_ = std::fopen(path.c_str(), "wb");
    if (!output_) {
        abortWith(makeError(Error::File, systemError("cannot create", path)));
        return false;
    }
    return true;
}

void CurlTransfer::closeOutputFile() {
    if (!output_)
        return;
    std::fclose(output_);
    output_ = nullptr;
}

std::size_t CurlTransfer::onRead(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    std::size_t n = std::fread(data, 1, size * count, t->bodyFile_);
    if (n == 0 && std::ferror(t->bodyFile_)) {
        t->abortWith(makeError(
            Error::File, systemError("cannot read body file", t->request_.body.asFile()->path)));
        return CURL_READFUNC_ABORT;
    }
    return n;
}

int CurlTransfer::onSeek(void* self, curl_off_t offset, int origin) {
    auto* t = static_cast<CurlTransfer*>(self);
    return ::fseeko(t->bodyFile_, static_cast<off_t>(offset), origin) == 0 ? CURL_SEEKFUNC_OK
                                                                           : CURL_SEEKFUNC_FAIL;
}

int CurlTransfer::onProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                             curl_off_t ulNow) {
    auto* t = static_cast<CurlTransfer*>(self);
    if (t->token_.isCancelled())
        return 1;
    Progress p{static_cast<std::uint64_t>(dlNow), static_cast<std::uint64_t>(dlTotal),
               static_cast<std::uint64_t>(ulNow), static_cast<std::uint64_t>(ulTotal)};
    if (p != t->lastProgress_) {
        t->lastProgress_ = p;
        t->moved_ = true;
        if (t->progress_)
            t->progress_(p);
    }
    return 0;
}

int CurlTransfer::onPrerequest(void* self, char*, char*, int, int) {
    auto* t = static_cast<CurlTransfer*>(self);
    char* url = nullptr;
    curl_easy_getinfo(t->easy_, CURLINFO_EFFECTIVE_URL, &url);
    const std::string hop = url ? url : t->request_.url;
    const auto target = urlTarget(hop);
    if (target && target->scheme == "https") {
        t->sawHttps_ = true;
        return CURL_PREREQFUNC_OK;
    }
    if (t->sawHttps_) {
        t->abortWith(makeError(Error::Insecure, std::string(errorName(Error::Insecure)) +
                                                    ": a redirect from https to " + hop +
                                                    "; nothing was sent there"));
        return CURL_PREREQFUNC_ABORT;
    }
    if (auto allowed = checkTransport(hop, t->allowPlainHttp_); !allowed) {
        t->abortWith(allowed);
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

int pollWaitMs(CURLM* multi, std::optional<std::chrono::steady_clock::time_point> idleDeadline) {
    constexpr long kForever = std::numeric_limits<int>::max();
    long ms = -1;
    curl_multi_timeout(multi, &ms);
    if (ms < 0)
        ms = kForever;
    if (idleDeadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                              *idleDeadline - std::chrono::steady_clock::now())
                              .count();
        ms = std::min<long>(ms, std::max<long>(0, std::min<long>(left, kForever)));
    }
    return static_cast<int>(std::min(ms, kForever));
}

std::optional<CurlTransfer::SteadyTime> CurlTransfer::idleDeadline(SteadyTime now) {
    if (request_.idleTimeout.count() <= 0)
        return std::nullopt;
    if (moved_ || !lastMove_) {
        moved_ = false;
        lastMove_ = now;
    }
    return *lastMove_ + request_.idleTimeout;
}

bool CurlTransfer::endIfIdle(SteadyTime now) {
    auto deadline = idleDeadline(now);
    if (!deadline || now < *deadline)
        return false;
    abortWith(makeError(Error::TimedOut,
                        std::string(errorName(Error::TimedOut)) + ": no data for " +
                            std::to_string(request_.idleTimeout.count()) + " s"));
    return true;
}

bool CurlTransfer::canRestart() const {
    return request_.outputFile.empty() && !bodyFile_ && !mime_;
}

void CurlTransfer::restart() {
    closeOutputFile();
    status_ = 0;
    replyHeaders_.clear();
    headerBytes_ = 0;
    sink_ = Sink::Undecided;
    body_.clear();
    received_ = 0;
    resumed_ = false;
    abort_.reset();
    lastProgress_ = {};
    errorBuffer_[0] = '\0';
    moved_ = false;
    lastMove_.reset();
    sawHttps_ = false;
}

void CurlTransfer::abortWith(foundation::Status status) {
    if (!abort_)
        abort_ = std::move(status);
}

foundation::Result<Response> CurlTransfer::finish(CURLcode code) {
    if (code == CURLE_OK && !abort_) {
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        status_ = static_cast<int>(status);
        // An empty body still creates (or empties) the output file.
        if (sink_ == Sink::Undecided)
            openSink();
    }
    const bool wroteFile = sink_ == Sink::File && output_;
    if (output_) {
        const bool flushed = std::fflush(output_) == 0;
        if (!flushed && code == CURLE_OK) {
            abortWith(makeError(Error::File, systemError("cannot write", request_.outputFile)));
        }
        closeOutputFile();
    }
    if (abort_)
        return *abort_;
    if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        // curl refused to follow a redirect of an https request to http.
        char* url = nullptr;
        curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url);
        const auto first = urlTarget(request_.url);
        const auto last = urlTarget(url ? url : "");
        if (first && last && first->scheme == "https" && last->scheme == "http") {
            return makeError(Error::Insecure, std::string(errorName(Error::Insecure)) +
                                                  ": a redirect from https to " + url +
                                                  "; nothing was sent there");
        }
    }
    if (code != CURLE_OK)
        return errorFor(code);

    // A cookie set is kept at once, as a phone's stack keeps it.
    if (cookies_ && replyHeaders_.contains("Set-Cookie"))
        cookies_->save();
    Response response;
    response.statusCode = status_;
    response.headers = std::move(replyHeaders_);
    response.body = std::move(body_);
    if (wroteFile)
        response.file = request_.outputFile;
    response.bytesReceived = received_;
    response.resumed = resumed_;
    char* url = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url);
    response.effectiveUrl = url ? url : request_.url;
    return response;
}

foundation::Status CurlTransfer::errorFor(CURLcode code) const {
    std::string detail = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(code);
    auto error = [&](Error e) { return makeError(e, std::string(errorName(e)) + ": " + detail); };
    switch (code) {
        case CURLE_ABORTED_BY_CALLBACK:
            return makeError(Error::Cancelled, "cancelled");
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_BAD_FUNCTION_ARGUMENT:
            return error(Error::InvalidRequest);
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return error(Error::CannotConnect);
        case CURLE_OPERATION_TIMEDOUT:
            return error(Error::TimedOut);
        case CURLE_TOO_MANY_REDIRECTS:
            return error(Error::TooManyRedirects);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_USE_SSL_FAILED:
            return error(Error::Tls);
        case CURLE_READ_ERROR:
        case CURLE_WRITE_ERROR:
            return error(Error::File);
        case CURLE_FILESIZE_EXCEEDED:
            return error(Error::TooLarge);
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_RANGE_ERROR:
            return error(Error::BadResponse);
        default:
            return error(Error::Network);
    }
}

}  // namespace http
