#pragma once
// Which cell draws a row and how high the row is, from a table each screen
// fills: a row kind per message style (and question subtype), each with a
// builder and a height rule. A row of a kind the table does not know gets
// the fallback cell, so every stored message is drawn, never dropped; and
// every call builds a new cell, so no cell is ever shared between rows.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "store/messages/MessageInfo.h"

class MySingleton;

namespace ui {
class TableViewCell;
}

namespace chatcore {

class ChatEngine;

// What a height rule may use: the cached measurer of the app core and the
// engine's status texts.
struct ChatRowMetrics {
    MySingleton* app = nullptr;
    const ChatEngine* engine = nullptr;

    // The status line under a bubble.
    std::string statusText(const MessageInfo& row) const;
    // Single-line height of the status line (system font 10).
    double statusHeight(const MessageInfo& row) const;
    // The measured (and cached) height of a text row; the stored height
    // when the row carries one.
    double textHeight(const MessageInfo& row) const;
    // A notice measured without a status line.
    double noticeHeight(const MessageInfo& row) const;
    // -20 without a date line.
    static double dateAdjustment(const MessageInfo& row);
    // +30 for the sender's name line of received chat and room rows.
    double senderLine(const MessageInfo& row) const;
};

struct ChatRowKind {
    std::string name;  // the cell class: "IMTextCell", "IMRoomCell", ...
    std::function<std::shared_ptr<ui::TableViewCell>(const MessageInfo& row, int index)> build;
    std::function<double(const MessageInfo& row, const ChatRowMetrics& metrics)> height;
    // The cell lays out more than its tagged status views from the delivery
    // status (a voice row's length, a video row's play mark): a status
    // change builds it again instead of redrawing those views alone.
    bool rebuiltOnStatus = false;
};

class ChatCellFactory {
  public:
    static constexpr double kDefaultHeight = 60;
    static constexpr double kShakeHeight = 96;

    explicit ChatCellFactory(ChatRowMetrics metrics) : metrics_(metrics) {}

    // `queSubtype` empty: any subtype (the kind of plain styles).
    void add(const std::string& style, const std::string& queSubtype, ChatRowKind kind);
    // The rows of `style` are told apart by `variantOf(row)` in place of
    // their question subtype: kinds of that style are registered under the
    // variant (the project room tells its flow rows by their state).
    void setVariant(const std::string& style,
                    std::function<std::string(const MessageInfo& row)> variantOf);
    // What draws rows nobody registered.
    void setFallback(ChatRowKind kind) { fallback_ = std::move(kind); }

    // The registered kind of the row, or null (the fallback draws it).
    const ChatRowKind* kindFor(const MessageInfo& row) const;
    std::shared_ptr<ui::TableViewCell> build(const MessageInfo& row, int index) const;
    double height(const MessageInfo& row) const;

    const ChatRowMetrics& metrics() const { return metrics_; }

    // The rules of the text rows every chat shows: "1" text, "22" shake,
    // "4" room notice, "10" call record, the question text and shake, and
    // the process notices "1002"/"1003"/"1006".
    static double textRowHeight(const MessageInfo& row, const ChatRowMetrics& metrics);
    static double shakeRowHeight(const MessageInfo& row, const ChatRowMetrics& metrics);
    static double roomNoticeHeight(const MessageInfo& row, const ChatRowMetrics& metrics);
    static double callRecordHeight(const MessageInfo& row, const ChatRowMetrics& metrics);
    static double processNoticeHeight(const MessageInfo& row, const ChatRowMetrics& metrics);
    static double questionTextHeight(const MessageInfo& row, const ChatRowMetrics& metrics);
    // Location rows ("7", question subtype "6"): the status line and 154.
    static double locationRowHeight(const MessageInfo& row, const ChatRowMetrics& metrics);
    // Video rows ("0005", question subtype "5"): the cell's base height and 25.
    static double videoRowHeight(const MessageInfo& row, const ChatRowMetrics& metrics);

  private:
    static std::string key(const std::string& style, const std::string& queSubtype);
    ChatRowMetrics metrics_;
    std::map<std::string, ChatRowKind> kinds_;
    std::map<std::string, std::function<std::string(const MessageInfo&)>> variants_;
    ChatRowKind fallback_;
};

}  // namespace chatcore
