#pragma once
// The chat screen's rows from the message store: the conversation's
// messages, or in a question chat only those of its question.

#include <functional>
#include <memory>

#include "chat/screen/core/ChatConversation.h"
#include "chat/screen/core/ChatRowSource.h"

class IMDBAction;

class IMInfoRowSource : public chatcore::ChatRowSource {
  public:
    IMInfoRowSource(std::function<std::shared_ptr<IMDBAction>()> store,
                    const chatcore::ChatConversation& conversation);

    int count() override;
    std::vector<MessageInfo> page(int count, int start) override;
    std::vector<MessageInfo> newest(int number) override;
    std::optional<std::vector<MessageInfo>> before(const std::string& messageId,
                                                       int count) override;
    std::optional<MessageInfo> byId(const std::string& messageId) override;

  private:
    std::function<std::shared_ptr<IMDBAction>()> store_;
    const chatcore::ChatConversation& conversation_;
};
