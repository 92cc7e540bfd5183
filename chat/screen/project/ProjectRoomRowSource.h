#pragma once
// The project room's rows: every stored row of the room with its project
// fields, the project-flow rows included. The chat's own count leaves those
// out, so a window over it would miss the newest rows of a busy project.

#include <functional>
#include <memory>
#include <string>

#include "chat/screen/core/ChatRowSource.h"

class IMDBAction;

class ProjectRoomRowSource : public chatcore::ChatRowSource {
  public:
    ProjectRoomRowSource(std::function<std::shared_ptr<IMDBAction>()> store, std::string room);

    int count() override;
    std::vector<MessageInfo> page(int count, int start) override;
    std::vector<MessageInfo> newest(int number) override;
    std::optional<std::vector<MessageInfo>> before(const std::string& messageId,
                                                       int count) override;
    std::optional<MessageInfo> byId(const std::string& messageId) override;

  private:
    std::function<std::shared_ptr<IMDBAction>()> store_;
    std::string room_;
};
