#include "tools/devserver/TestHooks.h"

#include "platform/foundation/Clock.h"

namespace devserver {

using foundation::Json;

std::optional<TestHooks::Rule> TestHooks::takeRule(std::vector<Rule>& rules,
                                                   std::string_view path) {
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (!path.starts_with(it->prefix))
            continue;
        if (it->skip > 0) {
            --it->skip;
            return std::nullopt;
        }
        Rule taken = *it;
        if (it->remaining > 0 && --it->remaining == 0)
            rules.erase(it);
        return taken;
    }
    return std::nullopt;
}

void TestHooks::addFailure(std::string pathPrefix, CannedReply reply, int times, int skip) {
    std::lock_guard lock(mutex_);
    failures_.push_back(Rule{std::move(pathPrefix), times, std::move(reply), {}, skip});
}

void TestHooks::addDelay(std::string pathPrefix, std::chrono::milliseconds delay, int times) {
    std::lock_guard lock(mutex_);
    delays_.push_back(Rule{std::move(pathPrefix), times, {}, delay});
}

void TestHooks::addHold(std::string pathPrefix, int times) {
    std::lock_guard lock(mutex_);
    holds_.push_back(Rule{std::move(pathPrefix), times});
}

void TestHooks::release(Waiter& waiter) {
    std::lock_guard lock(waiter.mutex);
    waiter.released = true;
    waiter.wakeUp.notify_all();
}

int TestHooks::releaseHolds() {
    std::lock_guard lock(mutex_);
    holds_.clear();
    int released = 0;
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        if ((*it)->heldPath.empty()) {
            ++it;
            continue;
        }
        release(**it);
        ++released;
        it = waiters_.erase(it);
    }
    return released;
}

std::vector<std::string> TestHooks::held() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& waiter : waiters_)
        if (!waiter->heldPath.empty())
            paths.push_back(waiter->heldPath);
    return paths;
}

void TestHooks::holdUntilReleased(std::string_view path) {
    auto waiter = std::make_shared<Waiter>();
    {
        std::lock_guard lock(mutex_);
        if (shutDown_ || !takeRule(holds_, path))
            return;
        waiter->heldPath = std::string(path);
        waiters_.push_back(waiter);
    }
    std::unique_lock lock(waiter->mutex);
    waiter->wakeUp.wait(lock, [&] { return waiter->released; });
}

void TestHooks::addMangling(std::string pathPrefix, ManglingRule rule, int times, int skip) {
    std::lock_guard lock(mutex_);
    Rule added{std::move(pathPrefix), times};
    added.mangling = rule;
    added.skip = skip;
    manglings_.push_back(std::move(added));
}

void TestHooks::clearManglings() {
    std::lock_guard lock(mutex_);
    manglings_.clear();
}

std::optional<ManglingRule> TestHooks::takeMangling(std::string_view path) {
    std::lock_guard lock(mutex_);
    auto rule = takeRule(manglings_, path);
    if (!rule)
        return std::nullopt;
    return rule->mangling;
}

std::optional<CannedReply> TestHooks::takeFailure(std::string_view path) {
    std::lock_guard lock(mutex_);
    auto rule = takeRule(failures_, path);
    if (!rule)
        return std::nullopt;
    return rule->reply;
}

void TestHooks::delayIfAsked(std::string_view path) {
    holdUntilReleased(path);
    auto waiter = std::make_shared<Waiter>();
    std::optional<Rule> rule;
    {
        std::lock_guard lock(mutex_);
        if (shutDown_)
            return;
        rule = takeRule(delays_, path);
        if (!rule || rule->delay.count() <= 0)
            return;
        waiters_.push_back(waiter);
    }
    auto& clock = foundation::Clock::current();
    auto token = clock.schedule(clock.now() + rule->delay, [waiter] { release(*waiter); });
    {
        std::unique_lock lock(waiter->mutex);
        waiter->wakeUp.wait(lock, [&] { return waiter->released; });
    }
    clock.cancel(token);
    std::lock_guard lock(mutex_);
    std::erase(waiters_, waiter);
}

void TestHooks::releaseWaitersLocked() {
    for (auto& waiter : waiters_)
        release(*waiter);
    waiters_.clear();
}

void TestHooks::record(JournalEntry entry) {
    if (entry.body.size() > kJournalBodyBytes)
        entry.body.resize(kJournalBodyBytes);
    std::lock_guard lock(mutex_);
    entry.sequence = nextSequence_++;
    journal_.push_back(std::move(entry));
    while (journal_.size() > kJournalEntries)
        journal_.pop_front();
}

Json TestHooks::journal(std::string_view pathPrefix) const {
    std::lock_guard lock(mutex_);
    Json list = Json::array();
    for (const JournalEntry& e : journal_) {
        if (!e.path.starts_with(pathPrefix))
            continue;
        list.push_back({{"sequence", e.sequence},
                        {"method", e.method},
                        {"path", e.path},
                        {"query", e.query},
                        {"status", e.status},
                        {"body", e.body}});
    }
    return list;
}

void TestHooks::clear() {
    std::lock_guard lock(mutex_);
    failures_.clear();
    delays_.clear();
    holds_.clear();
    manglings_.clear();
    journal_.clear();
    releaseWaitersLocked();
}

void TestHooks::shutdown() {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    releaseWaitersLocked();
}

}  // namespace devserver
