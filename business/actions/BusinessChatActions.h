#pragma once
// What a service desk's chat (a business opportunity) does with its
// opportunity: the handler the app installs into the chat core's business
// hook. "close" offers the rating sheet and, on a level, rates and finishes
// the opportunity; "flow" opens its flow track.
//
// Main thread only.

#include <memory>
#include <string>

#include "chat/screen/core/ChatWorkItem.h"

class MySingleton;
class KRAlbumActionSheet;

namespace ui {
class ActionSheet;
}

namespace business {

class BusinessServer;

struct BusinessChatDependencies {
    MySingleton* app = nullptr;               // default MySingleton::instance()
    std::shared_ptr<BusinessServer> server;   // default the app's client
};

class BusinessChatActions : public std::enable_shared_from_this<BusinessChatActions> {
  public:
    explicit BusinessChatActions(BusinessChatDependencies deps);

    void handle(chatcore::ChatWorkItemHost& host, const std::string& action);
    // The rating sheet while it is up.
    std::shared_ptr<ui::ActionSheet> currentSheet() const;

  private:
    void showActionView(chatcore::ChatWorkItemHost& host);
    void endBusinessAction(chatcore::ChatWorkItemHost& host, const std::string& level);

    BusinessChatDependencies deps_;
    std::shared_ptr<KRAlbumActionSheet> sheet_;
};

std::shared_ptr<BusinessChatActions> installBusinessChatActions(BusinessChatDependencies deps = {});

}  // namespace business
