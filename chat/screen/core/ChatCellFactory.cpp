/*
 * Decides how a chat row is built and how tall it is. Kinds are registered under a style and
 * subtype; building and measuring both look a row up through kindFor, then try the fallback, then
 * a plain cell or the default height. The static height functions can serve as a kind's height
 * callback and sum parts supplied by ChatRowMetrics, which asks the app and the engine and copes
 * with either being null. Register kinds before rows are shown, or they get the fallback.
 */
#include "chat/screen/core/ChatCellFactory.h"

#include <charconv>

#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "chat/screen/core/ChatEngine.h"
#include "platform/ui/Font.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextMeasurer.h"

namespace chatcore {

using chatparts::textOf;

namespace {

constexpr const char* kPlaceholder = "kovara";

// Reads a height saved as text. Absent, empty, placeholder, unparsable, zero and negative values
// all give nullopt, which tells the caller to measure instead.
std::optional<double> storedHeight(const MessageInfo::Text& text) {
    if (!text || text->empty() || *text == kPlaceholder)
        return std::nullopt;
    double value = 0;
    const char* begin = text->data();
    // Only the leading number has to parse: "42.5 x" would give 42.5, since the end position is
    // not checked.
    const auto [end, ec] = std::from_chars(begin, begin + text->size(), value);
    // 0 is what reception stores when it left the measuring to this screen.
    if (ec != std::errc() || value <= 0)
        return std::nullopt;
    return value;
}

}  // namespace

std::string ChatRowMetrics::statusText(const MessageInfo& row) const {
    if (!engine)
        return {};
    return engine->getDescStringByIMStatus(textOf(row.mMessageStatus), textOf(row.mMode),
                                           textOf(row.mFrom));
}

double ChatRowMetrics::statusHeight(const MessageInfo& row) const {
    return ui::TextMeasurer::current().size(statusText(row), ui::Font::system(10)).height;
}

// For these rows mSmallImageURL carries a saved height, which wins over measuring. Otherwise the
// app measures the message together with the status line chosen by sender.
double ChatRowMetrics::textHeight(const MessageInfo& row) const {
    if (auto stored = storedHeight(row.mSmallImageURL))
        return *stored;
    if (!app)
        return 0;
    // Stays nullopt for other senders or without an engine, which is distinct from the empty
    // string noticeHeight passes.
    std::optional<std::string> desc;
    const std::string& from = textOf(row.mFrom);
    if (from == "1" && engine) {
        desc = statusText(row);
    } else if ((from == "2" || from == "5001" || from == "10035001") && engine) {
        // A received row, a server notice included, is measured as reception
        // would have: the peer's status line of the device it came from.
        desc = engine->getDescStringByIMStatus(textOf(row.mBigImageOrRecordURL), textOf(row.mMode),
                                               "2");
    }
    return app->getAndCacheIMCellHeightForMessage(row.mMessage, row.mMessageID, row.mStyle, desc);
}

double ChatRowMetrics::noticeHeight(const MessageInfo& row) const {
    if (!app)
        return 0;
    return app->getAndCacheIMCellHeightForMessage(row.mMessage, row.mMessageID, row.mStyle,
                                                  std::string());
}

// Row heights are stated with the date line included, so a row without one gives back 20 points.
double ChatRowMetrics::dateAdjustment(const MessageInfo& row) {
    return row.isShowMsgDate ? 0 : -20;
}

double ChatRowMetrics::senderLine(const MessageInfo& row) const {
    if (app && app->TDDisplayOrHiddenUserOrgByMessage(row))
        return app->getTDDeptAndUserNameDiffCellHeight();
    return 0;
}

std::string ChatCellFactory::key(const std::string& style, const std::string& queSubtype) {
    // The separator keeps pairs apart: without it, "10" with "1" and "1" with "01" would both
    // become "101".
    return style + '\x1f' + queSubtype;
}

void ChatCellFactory::add(const std::string& style, const std::string& queSubtype,
                          ChatRowKind kind) {
    // Adding the same pair again replaces the earlier kind.
    kinds_[key(style, queSubtype)] = std::move(kind);
}

void ChatCellFactory::setVariant(const std::string& style,
                                 std::function<std::string(const MessageInfo& row)> variantOf) {
    variants_[style] = std::move(variantOf);
}

const ChatRowKind* ChatCellFactory::kindFor(const MessageInfo& row) const {
    const std::string& style = textOf(row.mStyle);
    // A variant function set for the style takes the place of the row's own subtype in the lookup.
    const auto variant = variants_.find(style);
    const std::string subtype = variant != variants_.end() && variant->second
                                    ? variant->second(row)
                                    : textOf(row.mQueSubtype);
    auto found = kinds_.find(key(style, subtype));
    // A subtype with no entry of its own falls back to the kind registered with an empty subtype.
    if (found == kinds_.end())
        found = kinds_.find(key(style, ""));
    // Points into kinds_, so use it at once and do not keep it across later registrations.
    return found == kinds_.end() ? nullptr : &found->second;
}

std::shared_ptr<ui::TableViewCell> ChatCellFactory::build(const MessageInfo& row,
                                                          int index) const {
    const ChatRowKind* kind = kindFor(row);
    std::shared_ptr<ui::TableViewCell> cell;
    // A builder may return null to decline a row; the fallback and then an empty cell step in, so
    // the result is never null.
    if (kind && kind->build)
        cell = kind->build(row, index);
    if (!cell && fallback_.build)
        cell = fallback_.build(row, index);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>();
    return cell;
}

double ChatCellFactory::height(const MessageInfo& row) const {
    // A row whose body is empty is present but hidden.
    if (row.mMessage && row.mMessage->empty())
        return 0;
    const ChatRowKind* kind = kindFor(row);
    // A kind without a height function is measured by the fallback even if its own builder makes
    // the cell, so register both when their sizes differ.
    if (kind && kind->height)
        return kind->height(row, metrics_);
    if (fallback_.height)
        return fallback_.height(row, metrics_);
    return kDefaultHeight;
}

// With a stored height of 60, no date line and no sender line this gives 60 - 20 + 0 = 40.
double ChatCellFactory::textRowHeight(const MessageInfo& row, const ChatRowMetrics& m) {
    return m.textHeight(row) + ChatRowMetrics::dateAdjustment(row) + m.senderLine(row);
}

double ChatCellFactory::shakeRowHeight(const MessageInfo& row, const ChatRowMetrics& m) {
    return kShakeHeight + ChatRowMetrics::dateAdjustment(row) + m.senderLine(row);
}

double ChatCellFactory::roomNoticeHeight(const MessageInfo& row, const ChatRowMetrics& m) {
    // Notices from sender "4" have fixed heights that already account for the date line, so no
    // adjustment is added.
    if (textOf(row.mFrom) == "4")
        return row.isShowMsgDate ? 71 : 51;
    return m.noticeHeight(row) + ChatRowMetrics::dateAdjustment(row);
}

double ChatCellFactory::callRecordHeight(const MessageInfo& row, const ChatRowMetrics& m) {
    (void)m;
    return row.isShowMsgDate ? 144 : 124;
}

double ChatCellFactory::processNoticeHeight(const MessageInfo& row, const ChatRowMetrics& m) {
    const std::string& style = textOf(row.mStyle);
    const auto stored = storedHeight(row.mSmallImageURL);
    double base;
    // Style "1003" uses a stored height only for sender "10035001" and measures otherwise; other
    // styles use any stored height.
    if (style == "1003")
        base = stored && textOf(row.mFrom) == "10035001" ? *stored : m.noticeHeight(row);
    else
        base = stored ? *stored : m.noticeHeight(row);
    return base + ChatRowMetrics::dateAdjustment(row);
}

double ChatCellFactory::questionTextHeight(const MessageInfo& row, const ChatRowMetrics& m) {
    const std::string& subtype = textOf(row.mQueSubtype);
    if (subtype == "1")
        return textRowHeight(row, m);
    // Subtype "51" is measured like text but leaves out the sender's line.
    if (subtype == "51")
        return m.textHeight(row) + ChatRowMetrics::dateAdjustment(row);
    if (subtype == "7")
        return shakeRowHeight(row, m);
    return kDefaultHeight;
}

double ChatCellFactory::locationRowHeight(const MessageInfo& row, const ChatRowMetrics& m) {
    return m.statusHeight(row) + 154 + ChatRowMetrics::dateAdjustment(row) + m.senderLine(row);
}

double ChatCellFactory::videoRowHeight(const MessageInfo& row, const ChatRowMetrics& m) {
    constexpr double kVideoCellHeight = 250;  // the video cell's base height
    // Gives 275 with a date line and 255 without, before any sender line.
    double height = kVideoCellHeight + 25 + ChatRowMetrics::dateAdjustment(row);
    // A question video carries the sender's line only under a date line.
    if (textOf(row.mStyle) != "1001" || row.isShowMsgDate)
        height += m.senderLine(row);
    return height;
}

}  // namespace chatcore
