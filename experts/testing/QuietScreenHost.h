#pragma once
// A find-expert screen host for tests that look at the directory pages: the
// room creation, the person card, the description and the prompts do
// nothing; the toasts are kept. A test supplies the store, the enterprise,
// the city, the answers and its own mobile.

#include <cstdlib>
#include <string>
#include <vector>

#include "experts/ExpertViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace experts::testing {

class QuietScreenHost : public ExpertScreenHost {
  public:
    void showPersonCard(const std::string&, const std::optional<std::string>&) override {}
    void showDescription(const std::string&, const std::string&) override {}
    void toast(const std::string& text) override { toasts.push_back(text); }
    void writeUserGroup(const std::string& group) override { userGroups.push_back(group); }
    foundation::NotificationCenter& center() override { return center_; }
    foundation::QueuePtr searchQueue() override { return queue; }

    std::string nameOf(const std::string& mobile) override { return mobile; }
    std::string imServer() override { return "kovara.local"; }
    std::string conferenceHost() override { return "conference.kovara.local"; }
    std::string creationRecord() override { return ""; }
    std::string nowText() override { return ""; }
    IMDBAction& store() override { std::abort(); }  // no room is made here
    void createGroup(const foundation::Json&) override {}
    void addMembers(const foundation::Json&, const std::vector<std::string>&) override {}
    void saveExpertGroup(const std::string&, const std::string&, const foundation::Json&,
                         SaveReply) override {}
    void leaveRoom(const std::string&) override {}
    void joinRoom(const std::string&) override {}
    void showWaiting(const std::string&) override {}
    void endWaiting() override {}
    void alert(const std::string&, const std::string&, const std::string&) override {}
    void openRoom(const std::string&) override {}

    foundation::QueuePtr queue = foundation::DispatchQueue::serial("test.expert-search");
    std::vector<std::string> toasts;
    std::vector<std::string> userGroups;

  private:
    foundation::NotificationCenter center_;
};

}  // namespace experts::testing
