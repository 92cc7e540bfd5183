#pragma once
// The row kinds of documents: received documents (style "8", question
// subtype "8") and own ones (style "11") in the file cell, with their height
// rules.

#include <functional>
#include <memory>

#include "chat/screen/core/ChatCellFactory.h"

class ChatCell;

namespace chatcore {

// Sets a new cell up for its row (the core's layOut).
using ChatCellLayOut =
    std::function<std::shared_ptr<ChatCell>(std::shared_ptr<ChatCell>, const MessageInfo&)>;

void addFileKinds(ChatCellFactory& factory, const ChatCellLayOut& layOut);

// A received document row: 158 whatever the date line.
double fileRowHeight(const MessageInfo& row, const ChatRowMetrics& metrics);
// An own document row: status line + 105, with the date adjustment.
double ownDocumentRowHeight(const MessageInfo& row, const ChatRowMetrics& metrics);

}  // namespace chatcore
