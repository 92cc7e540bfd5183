#pragma once
// Internal: one HTTP exchange on one curl easy handle. It owns the request,
// the body source and the reply sink; the TransferLoop drives it. Every
// callback below runs on the thread that drives the handle.

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/http/CancelToken.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"

namespace http {

class CookieJar;

// curl_global_init, once per process, from whichever thread comes first.
void ensureCurlInitialized();

// How long a driver of `multi` may sleep in curl_multi_poll(): until curl's
// own next time-out (curl_multi_timeout) or `idleDeadline`, whichever comes
// first, and with neither until a socket or a wake-up ends the wait. A
// transfer waiting for its server thus costs no wake-up.
int pollWaitMs(CURLM* multi, std::optional<std::chrono::steady_clock::time_point> idleDeadline);

class CurlTransfer {
  public:
    struct Settings {
        // The CA (PEM) trusted beside the system's store; empty: the store alone.
        std::string caFile;
        std::string userAgent;
        // The client's cookies; none kept without one.
        const CookieJar* cookies = nullptr;
        // Plain http to other machines too (TransportPolicy.h).
        bool allowPlainHttp = false;
        // Fixed addresses for host names, "host:port:address" (curl's
        // CURLOPT_RESOLVE), as /etc/hosts would give them.
        std::vector<std::string> resolve;
    };
    using ProgressHandler = std::function<void(const Progress&)>;

    // Checks the request (address, header fields, body files) and configures
    // the handle; nothing is sent yet.
    static foundation::Result<std::unique_ptr<CurlTransfer>> create(Request request,
                                                                    const Settings& settings,
                                                                    CancelToken token);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* handle() const { return easy_; }
    const CancelToken& token() const { return token_; }
    const Request& request() const { return request_; }
    // Called with each change of the byte counts.
    void setProgressHandler(ProgressHandler handler) { progress_ = std::move(handler); }

    // Turns curl's outcome into the reply or the error, and closes the output
    // file. Call once, after the handle left its multi handle.
    foundation::Result<Response> finish(CURLcode code);

    // The idle time-out is kept by whoever drives the handle, not by curl:
    // curl's speed check wakes its thread every second while a transfer
    // waits. The time by which a byte must move (`now` when bytes moved since
    // the last call counts as the last move), or nothing without an idle
    // time-out. The first call starts the count.
    using SteadyTime = std::chrono::steady_clock::time_point;
    std::optional<SteadyTime> idleDeadline(SteadyTime now);
    // Ends the transfer as timed out once no byte moved by its idle
    // deadline; true when it did (the driver then removes the handle and
    // finishes it with CURLE_ABORTED_BY_CALLBACK).
    bool endIfIdle(SteadyTime now);

    // Whether the same request may go out again on this handle (restart()):
    // no output file and no body read from a file.
    bool canRestart() const;
    // Makes the handle ready to send its request again, on the connection
    // curl keeps: the reply's state is forgotten. Call after finish().
    void restart();

  private:
    CurlTransfer(Request request, CancelToken token);
    foundation::Status configure(const Settings& settings);
    foundation::Status configureBody();

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onRead(char* data, std::size_t size, std::size_t count, void* self);
    static int onSeek(void* self, curl_off_t offset, int origin);
    static int onProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow);
    // Before each request goes out on its connection, the first and every
    // redirect's: refuses a hop the transport rules forbid.
    static int onPrerequest(void* self, char* primaryIp, char* localIp, int primaryPort,
                            int localPort);

    bool headerLine(std::string_view line);
    bool write(const char* data, std::size_t size);
    // Chooses memory or the output file once the final reply's status is known.
    bool openSink();
    bool openOutputFile();
    void closeOutputFile();
    void abortWith(foundation::Status status);
    foundation::Status errorFor(CURLcode code) const;

    Request request_;
    CancelToken token_;
    ProgressHandler progress_;
    CURL* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    curl_slist* resolveList_ = nullptr;
    bool allowPlainHttp_ = false;
    // A hop of this transfer went over https: no later one may be plain http.
    bool sawHttps_ = false;
    curl_mime* mime_ = nullptr;
    std::FILE* bodyFile_ = nullptr;
    char errorBuffer_[CURL_ERROR_SIZE] = {};

    // The reply as it arrives.
    int status_ = 0;
    Headers replyHeaders_;
    const CookieJar* cookies_ = nullptr;
    std::size_t headerBytes_ = 0;
    enum class Sink { Undecided, Memory, File } sink_ = Sink::Undecided;
    std::FILE* output_ = nullptr;
    std::string body_;
    std::uint64_t received_ = 0;
    bool resumed_ = false;
    // Set when our own callback stopped the transfer, and why.
    std::optional<foundation::Status> abort_;
    Progress lastProgress_;
    // The idle time-out's count: a byte moved since the driver last looked.
    bool moved_ = false;
    std::optional<SteadyTime> lastMove_;
};

}  // namespace http
