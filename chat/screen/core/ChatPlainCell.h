#pragma once
// The cell of rows that no registered kind draws: the date line, the text
// of the message in a bubble on its side, and the status views by tag. It
// keeps every stored message visible, whatever its kind.

#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"
#include "store/messages/MessageInfo.h"

namespace chatcore {

class ChatPlainCell : public ui::TableViewCell {
  public:
    // `statusText` is the line under an own bubble; `width` the table's.
    ChatPlainCell(const MessageInfo& row, double width, double height,
                  const std::string& statusText, const std::string& senderName);

    const std::string& messageId() const { return messageId_; }

  private:
    std::string messageId_;
};

}  // namespace chatcore
