/*
 * Stands in for the server and the screens: a request is noted under the mutex and answered from
 * the scripted fields by a task on the main queue, not inside the call. A test therefore sets the
 * scripts first, starts the sync and then runs the main loop until the replies have come. A
 * download does its copying on the calling thread and only reports through the main queue.
 * Prompts, cache writes, joins and deletions are added to public records for the test to read.
 */
#pragma once
// Scripted sync services for tests, benchmarks and fuzzing: requests answer
// with the reply set beforehand, a download copies a local file into place
// (or fails), and what the screens would show is recorded.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "messaging/sync/SyncServices.h"
#include "platform/foundation/DispatchQueue.h"

namespace messaging::sync::testing {

class FakeSyncServices : public SyncServices {
  public:
    // Left as it is, an answer gives an empty reply with an ok status; a failed request needs
    // error set.
    struct Answer {
        foundation::Json reply;
        foundation::Status error = foundation::Status::ok();
    };
    struct Request {
        std::string method;  // "room", "chat", "all", or the room-control method
        std::string argument;
    };

    // --- Scripts ---
    Answer historyAnswer;
    std::map<std::string, Answer> roomControlAnswers;  // by method
    // A download copies this file; empty: the download fails with `downloadError`.
    std::filesystem::path archiveToServe;
    // Reported for a copy that fails as well as for an empty archiveToServe.
    foundation::Status downloadError = foundation::Status::error("timed out");
    std::string zipPath;
    double height = 44;
    std::map<std::string, std::string> names;
    std::optional<std::string> videoPreview;

    // --- Records (guarded by mutex) ---
    std::vector<Request> requests;
    std::vector<std::string> downloadedTo;  // folders
    std::vector<std::string> alerts;
    std::vector<std::string> waitingShown;
    int waitingRemoved = 0;
    std::vector<std::pair<std::string, std::string>> newsNames;
    std::map<std::string, std::map<std::string, foundation::Json>> cache;
    std::vector<std::string> savedCategories;
    std::vector<std::string> joined;
    std::vector<std::string> filesDeletedFor;  // message ids

    // The three history requests share historyAnswer; the recorded method tells them apart.
    void requestRoomHistory(const std::string& room, Reply reply) override {
        answer({"room", room}, historyAnswer, std::move(reply));
    }
    void requestChatHistory(const std::string& peer, Reply reply) override {
        answer({"chat", peer}, historyAnswer, std::move(reply));
    }
    void requestAllHistory(Reply reply) override {
        answer({"all", ""}, historyAnswer, std::move(reply));
    }
    void postRoomControl(const std::string& method, const std::string& body, Reply reply) override {
        Answer a;
        {
            // The lock has to end before answer() is called, because answer() takes the same
            // non-recursive mutex.
            std::lock_guard lock(mutex);
            auto found = roomControlAnswers.find(method);
            // A method without a script fails, unlike an untouched historyAnswer, which succeeds
            // with an empty reply.
            a = found == roomControlAnswers.end()
                    ? Answer{nullptr, foundation::Status::error("no answer")}
                    : found->second;
        }
        answer({method, body}, a, std::move(reply));
    }
    void download(const std::string&, const std::string& folder, const std::string& fileName,
                  std::function<void()> success,
                  std::function<void(const foundation::Status&)> failure) override {
        std::filesystem::path source;
        {
            std::lock_guard lock(mutex);
            downloadedTo.push_back(folder);
            source = archiveToServe;
        }
        std::error_code ec;
        // copy_file does not create the folder: if it is missing, ec is set and the failure
        // callback runs. A file left by an earlier download is overwritten.
        if (!source.empty())
            std::filesystem::copy_file(source, std::filesystem::path(folder) / fileName,
                                       std::filesystem::copy_options::overwrite_existing, ec);
        const bool ok = !source.empty() && !ec;
        // The copy is finished before this is queued, so success can open the file straight away.
        // The callbacks run without the mutex and may call back into the services.
        foundation::DispatchQueue::main()->async([ok, success = std::move(success),
                                                  failure = std::move(failure),
                                                  error = downloadError] {
            if (ok)
                success();
            else
                failure(error);
        });
    }

    void showWaitingView(const std::string& text) override {
        std::lock_guard lock(mutex);
        waitingShown.push_back(text);
    }
    void removeWaitingView() override {
        std::lock_guard lock(mutex);
        ++waitingRemoved;
    }
    void showAlert(const std::string& message) override {
        std::lock_guard lock(mutex);
        alerts.push_back(message);
    }

    std::string synMessageZipPath() override { return zipPath; }
    std::string getCurrAppVersion() override { return "3.2.1"; }
    std::string nameFromDBMobile(const std::string& mobile) override {
        std::lock_guard lock(mutex);
        auto found = names.find(mobile);
        // A mobile without an entry is its own name, so a test need only script the names it
        // checks.
        return found == names.end() ? mobile : found->second;
    }
    // Keys come back unchanged, placeholders included: "%@邀请%@沟通讨论." still has both "%@" for the
    // caller to fill in.
    std::string localizedString(const std::string& key) override { return key; }
    void cacheValue(const std::string& category, const std::string& key,
                    const foundation::Json& value) override {
        std::lock_guard lock(mutex);
        cache[category][key] = value;
    }
    void saveCacheCategory(const std::string& category) override {
        std::lock_guard lock(mutex);
        savedCategories.push_back(category);
    }

    void joinRoom(const std::string& room) override {
        std::lock_guard lock(mutex);
        joined.push_back(room);
    }
    void deleteMessageFiles(const MessageInfo& message) override {
        std::lock_guard lock(mutex);
        // A message without an id is recorded as an empty string, so the number of entries still
        // equals the number of calls.
        filesDeletedFor.push_back(message.mMessageID.value_or(""));
    }

    double rowHeight(const std::string&, const std::string&, const std::string&) override {
        return height;
    }
    void setChatNewsName(const std::string& name, const std::string& jid) override {
        std::lock_guard lock(mutex);
        newsNames.emplace_back(name, jid);
    }
    std::optional<std::string> cachedVideoPreview(const std::string&) override {
        return videoPreview;
    }

    // Whether the chain ended: an alert shown or the waiting view removed.
    bool ended() {
        std::lock_guard lock(mutex);
        // Nothing resets these records, so an object used for a second run reports the end at once
        // unless the test clears them.
        return !alerts.empty() || waitingRemoved > 0;
    }

    // Public so that a test can hold it while reading the records. It is not recursive: calling
    // ended() or a recording method while holding it would deadlock.
    std::mutex mutex;

  private:
    // The request is recorded before its reply is queued, so a test that has seen the reply also
    // finds the request. The reply runs later without the mutex and may send the next request.
    void answer(Request request, Answer a, Reply reply) {
        {
            std::lock_guard lock(mutex);
            requests.push_back(std::move(request));
        }
        foundation::DispatchQueue::main()->async(
            [a = std::move(a), reply = std::move(reply)] { reply(a.reply, a.error); });
    }
};

}  // namespace messaging::sync::testing
