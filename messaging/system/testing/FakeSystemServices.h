/*
 * Answers the themes' questions from plain public fields and appends the actions they ask for to
 * one log, which tests read as a snapshot. An avatar request either ends inside the call or, with
 * holdAvatarRequests set, leaves its callback here until endHeldAvatarRequests() runs it. One
 * mutex guards the log, the id counter and the held callbacks, and it is released before a
 * callback runs.
 */
#pragma once
// Stand-in for what the room and system themes ask of the rest of the app:
// fields to steer it and logs of what the themes asked for. Safe from any
// thread.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "messaging/system/SystemServices.h"

namespace messaging::system::testing {

// The getters read the steering fields without the lock, so these must be in place before another
// thread can call in.
class FakeSystemServices : public SystemServices {
  public:
    // --- Steering (set before use) ---
    std::map<std::string, std::string> names;  // mobile -> display name
    std::string version = "10";
    std::string loginDate = "2026-01-05 10:00:00";
    std::map<std::string, std::string> avatarStamps;  // mobile -> timestamp
    std::map<std::string, std::string> avatarFiles;   // mobile -> file name
    int selectedTab = 0;

    // --- Logs ---
    struct Log {
        std::vector<std::pair<std::string, std::string>> subjects;  // (subject, room)
        std::vector<std::string> subjectRecomputations;
        std::vector<foundation::Json> roomQueries;
        std::vector<std::string> deletedFilesOf;  // message ids
        std::vector<std::pair<int, bool>> tabPops;
        std::vector<int> signOuts;
        int updateChecks = 0;
        std::vector<foundation::Json> avatarRequests;
    };
    // Returns a copy, so one taken earlier does not grow; call again to see later entries.
    Log log() {
        std::lock_guard lock(mutex_);
        return log_;
    }

    // A mobile that is not listed is its own name, so a test steers only the names it checks.
    std::string getNameByMobile(const std::string& mobile) override {
        const auto it = names.find(mobile);
        return it == names.end() ? mobile : it->second;
    }
    std::string databaseVersion() override { return version; }
    std::string getBusinessItemRoomIDStr() override { return "dorva_7_"; }
    std::string createUUIDForMessage() override {
        std::lock_guard lock(mutex_);
        // Gives uuid-1, uuid-2 and so on, starting anew with each fake.
        return "uuid-" + std::to_string(++uuids_);
    }
    void changeRoomNewSubject(const std::string& subject, const std::string& room) override {
        std::lock_guard lock(mutex_);
        log_.subjects.emplace_back(subject, room);
    }
    void updateRoomSubjectWhenRoomMemberChange(const std::string& room) override {
        std::lock_guard lock(mutex_);
        log_.subjectRecomputations.push_back(room);
    }
    void goToJsonQueryOneRoomAndMemberList(const foundation::Json& request) override {
        std::lock_guard lock(mutex_);
        log_.roomQueries.push_back(request);
    }
    void deleteMessageFiles(const MessageInfo& message) override {
        std::lock_guard lock(mutex_);
        // A message without an id is logged as an empty string, so there is still one entry per
        // call.
        log_.deletedFilesOf.push_back(message.mMessageID.value_or(""));
    }
    int getSelectedIndex() override { return selectedTab; }
    void popTabToRoot(int tab, bool select) override {
        std::lock_guard lock(mutex_);
        log_.tabPops.emplace_back(tab, select);
    }

    std::string getRedPacketsRoomIDPreStr() override { return "900_redpackets_"; }
    std::string getInviteMessagePreStr() override { return "900_invite_"; }
    std::string userLoginDate() override { return loginDate; }
    std::optional<std::string> getAvailableTimeWithMillisecond(const std::string& ms) override {
        // Steered by the table below; anything else is unreadable.
        const auto it = times.find(ms);
        // The text must match a key exactly; nothing is computed from the number.
        return it == times.end() ? std::nullopt : std::optional(it->second);
    }
    void reSignInForSwitchAccount(int flag) override {
        std::lock_guard lock(mutex_);
        log_.signOuts.push_back(flag);
    }
    void checkOutUpdate() override {
        std::lock_guard lock(mutex_);
        ++log_.updateChecks;
    }
    std::string getImageTimeStampForMobile(const std::string& mobile) override {
        const auto it = avatarStamps.find(mobile);
        return it == avatarStamps.end() ? "" : it->second;
    }
    std::string getImageFileNameForMobile(const std::string& mobile) override {
        const auto it = avatarFiles.find(mobile);
        return it == avatarFiles.end() ? "" : it->second;
    }
    // Requests end at once unless the test holds them (then it ends them).
    void JsonDownloadOthersPicture(const foundation::Json& input,
                                   std::function<void()> done) override {
        {
            std::lock_guard lock(mutex_);
            log_.avatarRequests.push_back(input);
            if (holdAvatarRequests) {
                // The caller still sees this request as running, because done has not been called;
                // the test has to end it.
                heldAvatarRequests_.push_back(std::move(done));
                return;
            }
        }
        // Runs with the lock released: done may start the next query, which enters this method
        // again, and one thread cannot lock a std::mutex twice.
        done();
    }
    // Ends the held requests; how many there were.
    std::size_t endHeldAvatarRequests() {
        std::vector<std::function<void()>> held;
        {
            std::lock_guard lock(mutex_);
            // The swap leaves the member list empty, so requests started by the callbacks below
            // are kept for the next call.
            held.swap(heldAvatarRequests_);
        }
        for (auto& done : held)
            done();
        // Counts only the batch taken above; zero means nothing was held, which lets a test loop
        // until the queries run dry.
        return held.size();
    }
    std::size_t heldAvatarRequests() {
        std::lock_guard lock(mutex_);
        return heldAvatarRequests_.size();
    }
    // Looked at when a request arrives, so clearing it later does not end the requests already
    // held.
    bool holdAvatarRequests = false;

    std::map<std::string, std::string> times;  // milliseconds -> local date

  private:
    std::mutex mutex_;
    Log log_;
    int uuids_ = 0;
    std::vector<std::function<void()>> heldAvatarRequests_;
};

}  // namespace messaging::system::testing
