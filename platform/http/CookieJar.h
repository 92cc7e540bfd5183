#pragma once
// The cookies a client keeps, as a phone's HTTP stack keeps them for its app:
// what a reply sets goes back with every later request to the same site, on
// the client's every connection. Optionally kept in a file, so a session a
// sign-in opened outlives the app's restart. A site sets at most what curl's
// cookie engine holds for it (curl bounds the count and the sizes).
//
// Threads: every transfer of the client may read and write the jar; the
// jar's own lock serialises them.

#include <curl/curl.h>

#include <filesystem>
#include <mutex>

namespace http {

class CookieJar {
  public:
    // `file`: where the jar is kept between runs; empty, only in memory.
    explicit CookieJar(std::filesystem::path file = {});
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // Has `easy` read from and write to this jar.
    void attach(CURL* easy) const;
    // Writes the jar to its file, when it has one.
    void save() const;
    // Forgets every cookie (a sign-out), in memory and in the file.
    void clear();
    // How many cookies the jar holds.
    std::size_t count() const;

  private:
    static void lock(CURL*, curl_lock_data, curl_lock_access, void* self);
    static void unlock(CURL*, curl_lock_data, void* self);
    // Runs one cookie-list command ("RELOAD", "FLUSH", "ALL") against the jar.
    void command(const char* what, bool withFile) const;

    std::filesystem::path file_;
    CURLSH* share_ = nullptr;
    mutable std::recursive_mutex mutex_;
    mutable std::mutex fileMutex_;
};

}  // namespace http
