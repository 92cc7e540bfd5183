#include "platform/http/CookieJar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/http/CurlTransfer.h"

namespace http {

CookieJar::CookieJar(std::filesystem::path file) : file_(std::move(file)) {
    ensureCurlInitialized();
    share_ = curl_share_init();
    if (!share_)
        return;
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieJar::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieJar::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    if (!file_.empty())
        command("RELOAD", true);
}

CookieJar::~CookieJar() {
    if (share_)
        curl_share_cleanup(share_);
}

void CookieJar::lock(CURL*, curl_lock_data, curl_lock_access, void* self) {
    static_cast<CookieJar*>(self)->mutex_.lock();
}

void CookieJar::unlock(CURL*, curl_lock_data, void* self) {
    static_cast<CookieJar*>(self)->mutex_.unlock();
}

void CookieJar::attach(CURL* easy) const {
    if (!share_)
        return;
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    // The empty name turns the engine on without a file to read.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
}

void CookieJar::command(const char* what, bool withFile) const {
    CURL* easy = curl_easy_init();
    if (!easy)
        return;
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    const std::string path = file_.string();
    if (withFile) {
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, path.c_str());
        curl_easy_setopt(easy, CURLOPT_COOKIEJAR, path.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, what);
    // Leaving the share flushes nothing more: the jar was named for FLUSH only.
    if (withFile)
        curl_easy_setopt(easy, CURLOPT_COOKIEJAR, nullptr);
    curl_easy_cleanup(easy);
}

void CookieJar::save() const {
    if (!share_ || file_.empty())
        return;
    std::lock_guard lock(fileMutex_);
    // The session cookie is a credential: the file is its owner's alone. curl
    // writes the jar beside the file it finds and gives it that file's mode,
    // so the file is made (or made private) first, whatever the umask.
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    command("FLUSH", true);
}

void CookieJar::clear() {
    if (!share_)
        return;
    command("ALL", false);
    if (!file_.empty()) {
        std::lock_guard lock(fileMutex_);
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
    }
}

std::size_t CookieJar::count() const {
    if (!share_)
        return 0;
    CURL* easy = curl_easy_init();
    if (!easy)
        return 0;
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    struct curl_slist* list = nullptr;
    std::size_t n = 0;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (auto* item = list; item; item = item->next)
            ++n;
        curl_slist_free_all(list);
    }
    curl_easy_cleanup(easy);
    return n;
}

}  // namespace http
