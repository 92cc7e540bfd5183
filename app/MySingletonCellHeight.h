#pragma once
// Heights of chat rows, measured once per message id with the current text
// measurer and kept in the "CellHeight", "CellLabelWidth" and
// "CellLabelHeight" cache categories, so table views asking at every layout
// pass get the stored value.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/ChatMarkup.h"
#include "app/MySingletonCategory.h"

class MySingletonCellHeight : public MySingletonCategory<MySingletonCellHeight> {
  public:
    // Widest text bubble: 260 on a tablet, 200 elsewhere.
    double imTextMaxWidth() const;
    // The row height of a message; 0 when an argument is missing or the
    // style has no rule (nothing is stored then).
    double getAndCacheIMCellHeightForMessage(const std::optional<std::string>& message,
                                             const std::optional<std::string>& messageId,
                                             const std::optional<std::string>& style,
                                             const std::optional<std::string>& desc);

    std::shared_ptr<const ChatMarkupParser> chatMarkupParser() const;
    void setChatMarkupParser(std::shared_ptr<const ChatMarkupParser> parser);

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const ChatMarkupParser> parser_;  // guarded by mutex_
};
