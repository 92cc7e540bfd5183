#pragma once
// The contract of the chat-text markup parser: it turns a message text into
// the attributed text a chat cell shows (emoticons as slots, links, tags).
// The chat cells bring the full parser and install it on the services
// singleton; until then a text is shown as it stands.

#include <string_view>

#include "platform/ui/AttributedString.h"

class ChatMarkupParser {
  public:
    virtual ~ChatMarkupParser() = default;
    virtual ui::AttributedString attributedText(std::string_view text) const = 0;
};

class PlainChatMarkupParser : public ChatMarkupParser {
  public:
    ui::AttributedString attributedText(std::string_view text) const override {
        return ui::AttributedString(text);
    }
};
