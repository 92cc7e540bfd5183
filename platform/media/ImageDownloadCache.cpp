#include "platform/media/ImageDownloadCache.h"

#include <cerrno>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/http/HttpClient.h"
#include "platform/media/PictureLoading.h"

namespace media {
namespace {

constexpr std::string_view kFilePrefix = "file://";

std::size_t costOf(const Image& image) {
    return static_cast<std::size_t>(image.pixelWidth()) * image.pixelHeight() * 4;
}

}  // namespace

struct ImageDownloadCache::State : std::enable_shared_from_this<State> {
    struct Waiter {
        Owner owner;
        std::uint64_t ticket;
        Completion done;
        Progress progress;
    };
    struct Job {
        std::string url;
        std::vector<Waiter> waiters;
        std::function<void()> cancelFetch;
        int attempts = 0;
        bool cancelled = false;
    };
    struct Entry {
        std::string url;
        Image image;
    };

    Options options;
    std::shared_ptr<ImageFetcher> fetcher;
    foundation::QueuePtr callbackQueue;
    foundation::QueuePtr workQueue;

    mutable std::mutex mutex;
    // Memory cache, most recently used first.
    std::list<Entry> lru;
    std::unordered_map<std::string, std::list<Entry>::iterator> byUrl;
    std::size_t bytes = 0;
    std::unordered_map<std::string, std::shared_ptr<Job>> jobs;
    // The request each owner waits for: its address and ticket.
    std::unordered_map<Owner, std::pair<std::string, std::uint64_t>> owners;
    std::uint64_t nextTicket = 1;

    Image lookup(const std::string& url) {
        auto it = byUrl.find(url);
        if (it == byUrl.end()) {
            return {};
        }
        lru.splice(lru.begin(), lru, it->second);
        return it->second->image;
    }

    void remember(const std::string& url, const Image& image) {
        const std::size_t cost = costOf(image);
        if (image.isNull() || cost > options.memoryBytes) {
            return;
        }
        std::lock_guard lock(mutex);
        if (auto it = byUrl.find(url); it != byUrl.end()) {
            bytes -= costOf(it->second->image);
            lru.erase(it->second);
            byUrl.erase(it);
        }
        lru.push_front({url, image});
        byUrl[url] = lru.begin();
        bytes += cost;
        while (bytes > options.memoryBytes && !lru.empty()) {
            bytes -= costOf(lru.back().image);
            byUrl.erase(lru.back().url);
            lru.pop_back();
        }
    }

    std::filesystem::path diskPath(const std::string& url) const {
        if (options.diskFolder.empty()) {
            return {};
        }
        return options.diskFolder / (foundation::md5Hex(url) + ".img");
    }

    foundation::Result<Image> decode(const std::string& bytes) const {
        return decodeUpright(bytes, options.maxPixelSide);
    }

    // Work queue: the disk, then the network.
    void begin(const std::shared_ptr<Job>& job) {
        const std::string& url = job->url;
        if (url.compare(0, kFilePrefix.size(), kFilePrefix) == 0) {
            auto bytes = foundation::files::readFile(url.substr(kFilePrefix.size()),
                                                     options.maxDownloadBytes);
            if (!bytes.isOk()) {
                finish(job, bytes.status());
                return;
            }
            finish(job, decode(*bytes));
            return;
        }
        if (const auto file = diskPath(url); !file.empty()) {
            if (auto bytes = foundation::files::readFile(file, options.maxDownloadBytes);
                bytes.isOk()) {
                if (auto image = decode(*bytes); image.isOk()) {
                    finish(job, std::move(image));
                    return;
                }
                (void)foundation::files::remove(file);  // damaged: fetch it again
            }
        }
        fetch(job);
    }

    void fetch(const std::shared_ptr<Job>& job) {
        std::weak_ptr<State> weak = weak_from_this();
        {
            std::lock_guard lock(mutex);
            if (job->cancelled) {
                return;
            }
            ++job->attempts;
        }
        auto progress = [weak, job](std::uint64_t received, std::uint64_t total) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            self->callbackQueue->async([self, job, received, total] {
                std::vector<Progress> handlers;
                {
                    std::lock_guard lock(self->mutex);
                    for (const auto& w : job->waiters) {
                        if (w.progress && self->stillWants(w, job->url)) {
                            handlers.push_back(w.progress);
                        }
                    }
                }
                for (auto& h : handlers) {
                    h(received, total);
                }
            });
        };
        auto done = [weak, job](foundation::Result<std::string> bytes) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            self->workQueue->async([self, job, bytes = std::move(bytes)]() mutable {
                self->received(job, std::move(bytes));
            });
        };
        auto cancel = fetcher->fetch(job->url, progress, done);
        {
            std::lock_guard lock(mutex);
            if (!job->cancelled) {
                job->cancelFetch = std::move(cancel);
                return;
            }
        }
        // Withdrawn while the fetch was being started.
        if (cancel) {
            cancel();
        }
    }

    void received(const std::shared_ptr<Job>& job, foundation::Result<std::string> bytes) {
        bool cancelled;
        int attempts;
        {
            std::lock_guard lock(mutex);
            cancelled = job->cancelled;
            attempts = job->attempts;
            job->cancelFetch = nullptr;
        }
        if (cancelled) {
            return;
        }
        foundation::Result<Image> image = foundation::Status::error("no picture");
        if (!bytes.isOk()) {
            image = bytes.status();
        } else if (bytes->size() > options.maxDownloadBytes) {
            image = foundation::Status::error("picture too large", EFBIG);
        } else {
            image = decode(*bytes);
            if (image.isOk()) {
                if (const auto file = diskPath(job->url); !file.empty()) {
                    (void)foundation::files::createDirectories(options.diskFolder);
                    (void)foundation::files::writeAtomically(file, *bytes);
                }
                finish(job, std::move(image));
                return;
            }
        }
        // The network failed or gave something that is no picture: try again
        // after a growing pause, while anybody still waits.
        if (attempts < options.maxAttempts) {
            auto delay = options.retryDelay;
            for (int i = 1; i < attempts; ++i) {
                delay *= 2;
            }
            std::weak_ptr<State> weak = weak_from_this();
            workQueue->asyncAfter(delay, [weak, job] {
                if (auto self = weak.lock()) {
                    self->fetch(job);
                }
            });
            return;
        }
        finish(job, std::move(image));
    }

    bool stillWants(const Waiter& w, const std::string& url) const {
        auto it = owners.find(w.owner);
        return it != owners.end() && it->second.first == url && it->second.second == w.ticket;
    }

    void finish(const std::shared_ptr<Job>& job, foundation::Result<Image> image) {
        if (image.isOk()) {
            remember(job->url, *image);
        }
        {
            std::lock_guard lock(mutex);
            if (job->cancelled) {
                return;
            }
            job->cancelled = true;  // no later callback of this job does anything
            jobs.erase(job->url);
        }
        auto self = shared_from_this();
        callbackQueue->async([self, job, image = std::move(image)] {
            std::vector<Completion> handlers;
            {
                std::lock_guard lock(self->mutex);
                for (const auto& w : job->waiters) {
                    if (self->stillWants(w, job->url)) {
                        self->owners.erase(w.owner);
                        handlers.push_back(w.done);
                    }
                }
            }
            for (auto& h : handlers) {
                h(image);
            }
        });
    }

    // Under the lock: the owner stops waiting; a job nobody waits for stops.
    std::function<void()> withdraw(Owner owner) {
        auto it = owners.find(owner);
        if (it == owners.end()) {
            return {};
        }
        const std::string url = it->second.first;
        owners.erase(it);
        auto jobIt = jobs.find(url);
        if (jobIt == jobs.end()) {
            return {};
        }
        auto& job = jobIt->second;
        std::erase_if(job->waiters, [owner](const Waiter& w) { return w.owner == owner; });
        if (!job->waiters.empty()) {
            return {};
        }
        job->cancelled = true;
        auto cancel = std::move(job->cancelFetch);
        jobs.erase(jobIt);
        return cancel;
    }
};

ImageDownloadCache::ImageDownloadCache(Options options, std::shared_ptr<ImageFetcher> fetcher,
                                       foundation::QueuePtr callbackQueue)
    : state_(std::make_shared<State>()) {
    state_->options = std::move(options);
    state_->fetcher = std::move(fetcher);
    state_->callbackQueue = callbackQueue ? std::move(callbackQueue) : foundation::DispatchQueue::main();
    state_->workQueue = foundation::DispatchQueue::global();
}

ImageDownloadCache::~ImageDownloadCache() {
    std::vector<std::function<void()>> cancels;
    {
        std::lock_guard lock(state_->mutex);
        for (auto& [url, job] : state_->jobs) {
            job->cancelled = true;
            if (job->cancelFetch) {
                cancels.push_back(std::move(job->cancelFetch));
            }
        }
        state_->jobs.clear();
        state_->owners.clear();
    }
    for (auto& c : cancels) {
        c();
    }
}

void ImageDownloadCache::load(Owner owner, const std::string& url, Completion done,
                              Progress progress) {
    std::function<void()> cancelOld;
    std::shared_ptr<State::Job> start;
    Image hit;
    {
        std::lock_guard lock(state_->mutex);
        cancelOld = state_->withdraw(owner);
        if (!url.empty()) {
            hit = state_->lookup(url);
        }
        if (!url.empty() && hit.isNull()) {
            const std::uint64_t ticket = state_->nextTicket++;
            state_->owners[owner] = {url, ticket};
            auto& job = state_->jobs[url];
            if (!job) {
                job = std::make_shared<State::Job>();
                job->url = url;
                start = job;
            }
            job->waiters.push_back({owner, ticket, std::move(done), std::move(progress)});
        }
    }
    if (cancelOld) {
        cancelOld();
    }
    if (url.empty()) {
        done(foundation::Status::error("no picture address", EINVAL));
        return;
    }
    if (!hit.isNull()) {
        done(hit);
        return;
    }
    if (start) {
        auto state = state_;
        state_->workQueue->async([state, start] { state->begin(start); });
    }
}

void ImageDownloadCache::cancel(Owner owner) {
    std::function<void()> cancelFetch;
    {
        std::lock_guard lock(state_->mutex);
        cancelFetch = state_->withdraw(owner);
    }
    if (cancelFetch) {
        cancelFetch();
    }
}

Image ImageDownloadCache::cachedImage(const std::string& url) const {
    std::lock_guard lock(state_->mutex);
    return state_->lookup(url);
}

bool ImageDownloadCache::isOnDisk(const std::string& url) const {
    const auto file = state_->diskPath(url);
    return !file.empty() && foundation::files::exists(file);
}

std::filesystem::path ImageDownloadCache::diskPath(const std::string& url) const {
    return state_->diskPath(url);
}

std::size_t ImageDownloadCache::memoryBytesUsed() const {
    std::lock_guard lock(state_->mutex);
    return state_->bytes;
}

void ImageDownloadCache::clearMemory() {
    std::lock_guard lock(state_->mutex);
    state_->lru.clear();
    state_->byUrl.clear();
    state_->bytes = 0;
}

std::size_t ImageDownloadCache::activeDownloads() const {
    std::lock_guard lock(state_->mutex);
    return state_->jobs.size();
}

namespace {
std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<ImageDownloadCache>& sharedSlot() {
    static std::shared_ptr<ImageDownloadCache> cache;
    return cache;
}

class HttpFetcher : public ImageFetcher {
  public:
    std::function<void()> fetch(const std::string& url, Progress progress, Done done) override {
        http::Request request;
        request.url = url;
        auto task = client_.send(
            std::move(request),
            [done](foundation::Result<http::Response> reply) {
                if (!reply.isOk()) {
                    done(reply.status());
                } else if (!reply->isSuccess()) {
                    done(foundation::Status::error("HTTP " + std::to_string(reply->statusCode)));
                } else {
                    done(std::move(reply->body));
                }
            },
            foundation::DispatchQueue::global(),
            [progress](const http::Progress& p) {
                if (progress) {
                    progress(p.downloaded, p.downloadTotal);
                }
            });
        std::weak_ptr<http::Task> weak = task;
        return [weak] {
            if (auto t = weak.lock()) {
                t->cancel();
            }
        };
    }

  private:
    http::HttpClient client_{http::HttpClient::Options{"pictures", 4, {}, {}}};
};
}  // namespace

std::shared_ptr<ImageDownloadCache> ImageDownloadCache::shared() {
    std::lock_guard lock(sharedMutex());
    return sharedSlot();
}

void ImageDownloadCache::setShared(std::shared_ptr<ImageDownloadCache> cache) {
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(cache);
}

std::shared_ptr<ImageFetcher> httpImageFetcher() {
    return std::make_shared<HttpFetcher>();
}

}  // namespace media
