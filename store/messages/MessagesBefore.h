#pragma once
// Reading a conversation upwards from a shown message: the messages stored
// right before it, found by its date and row rather than by position, so a
// chat scrolled far up costs no walk over the history before it.

#include <optional>
#include <string>

#include "store/messages/IMDBAction.h"

// At most `count` messages of the conversation stored right before
// `messageId`, oldest first, as getTopMessageInfo orders and filters them
// (date, then row). Nothing when the conversation does not hold the message
// or it has no date to continue from.
std::optional<IMDBAction::Records> getMessagesBefore(IMDBAction& store,
                                                     const std::string& messageId, int count,
                                                     const std::string& jid,
                                                     const std::string& mode,
                                                     const store::Text& questId, bool isDorva,
                                                     IMDBAction::RecordText text =
                                                         IMDBAction::RecordText::Whole);

// The same over a project room's rows, as getICTTopMessageInfo pages them.
std::optional<IMDBAction::Records> getICTMessagesBefore(IMDBAction& store,
                                                        const std::string& messageId, int count,
                                                        const std::string& roomJid,
                                                        IMDBAction::RecordText text =
                                                            IMDBAction::RecordText::Whole);
