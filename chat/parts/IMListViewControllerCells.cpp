// The rows of the conversation list and of its search results: the
// not-connected row and the conversation rows with their titles, avatars,
// counts, times, warning mark and the one-line subtitle naming the newest
// message.

#include "app/ChatLongText.h"
#include "app/MySingleton.h"
#include "app/MySingletonPath.h"
#include "app/avatar/AvatarLoader.h"
#include "chat/parts/IMListCell.h"
#include "chat/parts/IMListViewController.h"
#include "chat/parts/TextValue.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "store/messages/IMDBAction.h"

using foundation::Json;

namespace {

// Gives the avatar loaders a shared pointer to an image view that the cell hands out as a raw one,
// so the view can outlive the call. The static cast does no check at run time; it holds because
// the argument is already an ImageView.
std::shared_ptr<ui::ImageView> shared(ui::ImageView* view) {
    return std::static_pointer_cast<ui::ImageView>(view->sharedView());
}

std::string localized(std::string_view key) {
    return foundation::localizedString(key);
}

}  // namespace

// Serves both tables, the conversation list and the search results. The row is first resolved to a
// ConversationRow, with the not-connected row branching off to its own cell, then a reused or new
// IMListCell is filled from it. The record pointer refers into the array itself, so nothing may
// change that array until the cell is filled.
std::shared_ptr<ui::TableViewCell> IMListViewController::cellForRow(ui::TableView& table,
                                                                    const ui::IndexPath& path) {
    // The tables are told apart by address, as both ask this same object for their cells.
    const bool searchTable = &table == searchResultsTableView();
    const auto row = static_cast<std::size_t>(path.row);
    const ConversationRow* record = nullptr;
    if (searchTable) {
        // A row past the end gives no cell. A negative row becomes a huge unsigned number in the
        // cast above, so this one comparison refuses it too.
        if (row >= searchArray_.size())
            return nullptr;
        record = &searchArray_[row];
    } else {
        if (row >= listArray_.size())
            return nullptr;
        // The list mixes two kinds of entry: a plain string stands for the not-connected row, a
        // ConversationRow for a conversation. The type alone decides, and it must be tested before
        // std::get below, which throws on the wrong kind.
        if (std::holds_alternative<std::string>(listArray_[row]))
            return noConnectCell(table);
        record = &std::get<ConversationRow>(listArray_[row]);
    }

    // The cast gives null both when there is nothing to reuse and when the reused cell is of
    // another class, so either case leads to a new cell.
    std::shared_ptr<IMListCell> cell =
        std::dynamic_pointer_cast<IMListCell>(table.dequeueReusableCell("ListCell"));
    if (cell) {
        // fillConversationCell sets the pinned colour but does not take it away, so a cell last
        // used for a pinned row must be cleared here, before it is filled.
        cell->contentView()->setBackgroundColor(ui::Color::clear());
    } else {
        cell = std::make_shared<IMListCell>("ListCell");
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::Blue);
    }
    fillConversationCell(*cell, *record, searchTable);
    return cell;
}

// Shows listNoConnectView_, the one view the screen keeps for this purpose, inside a plain cell.
// The view is added anew on each call, so it sits in the cell handed out last.
std::shared_ptr<ui::TableViewCell> IMListViewController::noConnectCell(ui::TableView& table) {
    auto cell = table.dequeueReusableCell("StringCell");
    if (!cell)
        cell =
            std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Subtitle, "StringCell");
    auto* content = cell->contentView();
    // A reused cell still holds what was put in it before. Taking the last subview until none is
    // left avoids walking a list that shrinks meanwhile.
    while (!content->subviews().empty())
        content->subviews().back()->removeFromSuperview();
    cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    // The width is taken from the cell on each call, so the view fits after the table has changed
    // size.
    listNoConnectView_->setFrame({0, 0, content->bounds().width(), kNoConnectRowHeight});
    content->addSubview(listNoConnectView_);
    return cell;
}

// Builds the expert-mode title "name[number]". The name is looked for in three places in turn: the
// row's own phoneJID, the room subject in the store, and at last the user's own name. The number
// is the row's queNo in each case, even if the subject carries another.
std::string IMListViewController::questionTitle(const ConversationRow& record) const {
    const std::string number(record.queNo());
    // The asker's app named the room "name[number]" when asking: the name
    // is the asker's, which for an expert in the room is not the user's.
    auto askerOf = [](std::string_view subject) -> std::optional<std::string> {
        // The last bracket counts, so a name may hold brackets itself: "A[b][42]" gives "A[b]",
        // and "Li[42]" has its bracket at 2 and gives "Li".
        const std::size_t open = subject.rfind('[');
        // Refused are the placeholder, a text without a bracket, one that starts with its only
        // bracket and so has no name, and one that does not end in a closing bracket.
        if (subject == kPlaceholderText || open == std::string_view::npos || open == 0 ||
            !subject.ends_with(']'))
            return std::nullopt;
        return std::string(subject.substr(0, open));
    };
    if (record.mode() == "room") {
        auto asker = askerOf(record.phoneJID());
        // The row was written before the room's subject came.
        if (!asker) {
            // The store is asked only when the row itself gave no name, which spares a query for
            // each row drawn.
            if (auto db = store())
                asker = askerOf(db->getroomsubject(std::string(record.roomJID())));
        }
        if (asker)
            return *asker + "[" + number + "]";
    }
    // Reached for rows that are not rooms, and for rooms where neither text had the expected form.
    return app().nameFromDBMobile(app().getUserMobile()) + "[" + number + "]";
}

// Fills a new or reused cell from one record. The mode decides title, avatars, count and pinned
// colour; the rest is the same for each mode. Since cells are reused, a branch must also reset
// what another mode would have set, such as the extra avatars or the count.
void IMListViewController::fillConversationCell(IMListCell& cell, const ConversationRow& record,
                                                bool searchTable) {
    const std::string_view mode = record.mode();
    const std::string phoneJID(record.phoneJID());
    const std::string roomJID(record.roomJID());
    auto contains = [](const std::vector<std::string>& list, const std::string& value) {
        return std::find(list.begin(), list.end(), value) != list.end();
    };
    if (mode == "chat") {
        // The avatar views are numbered from 1 to 4. A chat uses only the first, at full size, and
        // must set its frame again because a room may have left it as a small tile.
        auto* avatar = cell.avatarImageView(1);
        avatar->setHidden(false);
        avatar->setFrame({10, 10, 45, 45});
        for (int i = 2; i <= 4; ++i)
            cell.avatarImageView(i)->setHidden(true);
        if (isShowQuestionMsg_) {
            cell.labelTitle()->setText(questionTitle(record));
            avatar->setImage(app().getYouAvatar());
        } else {
            cell.labelTitle()->setText(app().nameFromDBMobile(phoneJID));
            app().setImage(shared(avatar), phoneJID);
        }
        // A chat has no member count; the empty text wipes the one a reused room cell would still
        // show.
        cell.labelNum()->setText("");
        // A chat is pinned under its phoneJID, a room under its roomJID. The two must not be mixed
        // up when topArray_ is changed.
        if (contains(topArray_, phoneJID))
            cell.contentView()->setBackgroundColor(kPinnedColor);
    } else if (mode == "room") {
        // For a room, phoneJID holds the text shown as its title, while roomJID is the key to its
        // members.
        cell.labelTitle()->setText(isShowQuestionMsg_ ? questionTitle(record) : phoneJID);
        layoutCellRoomView(cell, roomJID, searchTable);
        cell.labelNum()->setText(std::string(record.num()));
        if (contains(topArray_, roomJID))
            cell.contentView()->setBackgroundColor(kPinnedColor);
    } else if (mode == "gs") {
        // In a group send the two fields swap roles against a room: phoneJID is the key to the
        // members and roomJID the title. The members come from memberDic_ even in the search
        // table, hence the fixed false.
        layoutCellRoomView(cell, phoneJID, false);
        cell.labelTitle()->setText(roomJID);
        cell.labelNum()->setText(std::string(record.num()));
    }
    cell.videoConfIcon()->setHidden(true);
    cell.interPhoneIcon()->setHidden(true);
    cell.showBadge(record.look());
    cell.labelTime()->setHidden(false);
    cell.labelTime()->setText(getListCellDate(std::string(record.date())));

    const bool warn = isShowTanHaoIcon(record);
    cell.tanhaoIcon()->setHidden(!warn);
    ui::Rect frame = cell.labelSubtitle()->frame();
    // The subtitle moves 22 points right, from 63 to 85, to make room for the warning mark. Both
    // places are absolute, so a cell reused many times does not drift.
    cell.labelSubtitle()->setFrame({warn ? 85.0 : 63.0, frame.y(), frame.width(), frame.height()});

    const Subtitle subtitle = subtitleFor(record);
    // A reused cell must not keep the former row's subtitle where no rule
    // applies. One line shows: a huge text gives only its beginning to lay out.
    cell.labelSubtitle()->setText(
        std::string(chattext::prefixOf(subtitle.text.value_or(""), chattext::kShownBytes)));
    // Subtitles without a colour of their own, such as style 888 and the unrecognized ones, fall
    // back to dark gray here.
    cell.labelSubtitle()->setTextColor(subtitle.color.value_or(ui::Color::darkGray()));
    // The name and the count beside it are placed by their texts.
    cell.setNeedsLayout();
}

// A row is marked when its conversationKey is in megStatusArray_. Expert mode shows no mark
// whatever the array holds.
bool IMListViewController::isShowTanHaoIcon(const ConversationRow& record) const {
    if (isShowQuestionMsg_ || megStatusArray_.empty())
        return false;
    const std::string_view key = conversationKey(record);
    return std::find(megStatusArray_.begin(), megStatusArray_.end(), key) != megStatusArray_.end();
}

// Turns the newest message into one line of text and a colour by comparing its style code. In
// expert mode style 1001 is split further by subtype; other styles there go through the general
// list below. Text or colour may be left out, and fillConversationCell then puts in an empty text
// or dark gray.
IMListViewController::Subtitle IMListViewController::subtitleFor(
    const ConversationRow& record) const {
    const std::string_view style = record.style();
    const std::string message(record.message());
    const auto darkGray = ui::Color::darkGray();
    const auto brown = ui::Color::brown();
    const auto blue = ui::Color::blue();

    // Outside expert mode this style matches no rule and ends at the last line as an unrecognized
    // message.
    if (isShowQuestionMsg_ && style == "1001") {
        const std::string_view subtype = record.queSubtype();
        if (subtype == "1")
            return {message, darkGray};
        if (subtype == "2")
            return {localized("Emoji"), ui::Color::red()};
        if (subtype == "3")
            return {localized("[图片]"), ui::Color::purple()};
        if (subtype == "4")
            return {localized("[语音]"), brown};
        if (subtype == "5")
            return {localized("[视频]"), brown};
        if (subtype == "6")
            return {localized("[位置]"), brown};
        if (subtype == "7")
            return {localized("[抖动]"), brown};
        if (subtype == "51") {
            const std::string plain = app().handleHTMLByString(message);
            // The raw message is compared, not the converted text, so only this exact sentence is
            // set in brackets and red.
            if (message == "已处理完毕，请确认并结案")
                return {"[" + plain + "]", ui::Color::red()};
            return {plain, darkGray};
        }
        // An unknown subtype gives neither text nor colour: the row shows a blank subtitle.
        return {};
    }

    // Reads one field of the message body, decodes it from Base64 and passes it through the HTML
    // handling. The field's key differs by style, so each caller below names its own.
    auto htmlOf = [&](std::string_view key) {
        const std::string decoded = app().getStringWithBase64Decoded(
            app().getStringFromBody(message, key), localized("[贴子]"));
        return app().handleHTMLByString(decoded);
    };
    // An expert group's notice (its end) reads as its text, as the expert
    // group list shows the same row.
    if (style == "1" || style == "4" || style == "1003")
        return {message, darkGray};
    if (style == "0005")
        return {localized("[视频]"), brown};
    if (style == "2")
        return {localized("[图片]"), ui::Color::purple()};
    if (style == "3")
        return {localized("[语音]"), brown};
    if (style == "5") {
        // The title is preferred and the brief is read only when the title is empty. If both are
        // empty, so is the subtitle.
        std::string title = app().getStringFromBody(message, "title=");
        if (title.empty())
            title = app().getStringFromBody(message, "brief=");
        return {title, darkGray};
    }
    if (style == "6")
        return {localized("Emoji"), ui::Color::red()};
    if (style == "7")
        return {localized("Location"), ui::Color::green()};
    if (style == "8")
        return {localized("[闪图]"), ui::Color::magenta()};
    if (style == "9")
        return {localized("[说图]"), ui::Color::orange()};
    if (style == "10")
        return {localized("您当前使用的客户端版本过低，无法显示此信息."), darkGray};
    if (style == "11")
        return {localized("[文件]"), darkGray};
    // Here the message itself carries the line to show, so its sender decides the wording.
    if (style == "12")
        return {app().getStringFromBody(message, "imListSubtitle="), darkGray};
    if (style == "14")
        return {htmlOf("html="), blue};
    if (style == "15")
        return {htmlOf("mobilehtml="), blue};
    if (style == "21")
        return {htmlOf("mhtml="), blue};
    if (style == "101")
        return {localized("[群视频]"), blue};
    if (style == "888")
        return {message, {}};
    if (style == "16")
        return {localized("[音乐]"), ui::Color::purple()};
    if (style == "19")
        return {localized("[名片]"), ui::Color::gray()};
    if (style == "20" || style == "27")
        return {localized("[分享]"), ui::Color::gray()};
    if (style == "22")
        return {localized("[抖动]"), brown};
    return {localized("未识别信息."), {}};
}

// Shortens a stored time by its distance from now: hour 9, minute 7 shows as "09:07" today, as
// "03-05 09:07" on another day of this year, and an earlier or later year shows the date without
// the time. Text that cannot be read as a time is returned unchanged, so the cell still shows
// something.
std::string IMListViewController::getListCellDate(const std::string& date) {
    if (date.empty())
        return "";
    // The full pattern is 19 characters long: 10 for the date, a space and 8 for the time.
    // Anything shorter cannot match it.
    if (date.size() < 19)
        return date;
    const foundation::TimeZone zone = foundation::TimeZone::local();
    // Only the first 19 characters are parsed, so a tail such as fractions of a second does no
    // harm.
    auto parsed =
        foundation::parseDate(std::string_view(date).substr(0, 19), "yyyy-MM-dd HH:mm:ss", zone);
    if (!parsed.isOk())
        return date;
    // The text is parsed and both moments are split up in the same local zone; with different
    // zones, "today" would change at the wrong hour.
    const foundation::Calendar calendar(zone);
    const auto when = calendar.components(*parsed);
    const auto today =
        calendar.components(foundation::Date::fromWallTime(foundation::Clock::current().wallNow()));
    char text[32];
    // The narrowest case must come first, as today also lies in this year. Calendar days are
    // compared, not elapsed hours, so a message from just before midnight gets its date soon
    // after.
    if (when.year == today.year && when.month == today.month && when.day == today.day)
        std::snprintf(text, sizeof text, "%02d:%02d", when.hour, when.minute);
    else if (when.year == today.year)
        std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d", when.month, when.day, when.hour,
                      when.minute);
    else
        std::snprintf(text, sizeof text, "%d-%02d-%02d", when.year, when.month, when.day);
    return text;
}

// Draws the group picture of a room or group send: one large picture for up to one member,
// otherwise two to four small faces. The members come from the dictionary of the table being
// drawn, which must be filled before the table reloads.
void IMListViewController::layoutCellRoomView(IMListCell& cell, const std::string& jid,
                                              bool isSearch) {
    const Json& dic = isSearch ? searchmemberDic_ : memberDic_;
    const auto found = dic.find(jid);
    // A missing entry, or one that is not an array, counts as a room without members and gets the
    // plain room picture.
    const Json members = found != dic.end() && found->is_array() ? *found : Json::array();
    const std::size_t n = members.size();
    // A member without a text jid gives an empty string, but still takes up a place among the
    // faces.
    auto memberJid = [](const Json& member) {
        const auto it = member.find("memberJid");
        return it != member.end() && it->is_string() ? it->get<std::string>() : std::string();
    };

    if (n <= 1) {
        // A room without members (or only one) shows the room picture, so a
        // reused cell never keeps the former row's faces.
        auto* avatar = cell.avatarImageView(1);
        avatar->setHidden(false);
        avatar->setFrame({10, 10, 45, 45});
        avatar->setImage(media::ImageResources::shared().imageNamed("IMListGroupAvatar"));
        for (int i = 2; i <= 4; ++i)
            cell.avatarImageView(i)->setHidden(true);
        return;
    }

    // Faces are 18 points wide inside the square from 10 to 55 that the single avatar fills. At 13
    // and 34 they end at 31 and 52, which leaves 3 points at each edge and between them.
    static const ui::Point two[] = {{13, 24}, {34, 24}};
    static const ui::Point three[] = {{13, 13}, {34, 13}, {24, 34}};
    static const ui::Point four[] = {{13, 13}, {34, 13}, {13, 34}, {34, 34}};
    std::vector<std::string> shown;
    // Up to four members are all shown, the user among them. From five on the user is left out and
    // the first four others are taken, so a room of five that includes the user shows exactly the
    // other four.
    if (n <= 4) {
        for (const auto& member : members)
            shown.push_back(memberJid(member));
    } else {
        const std::string own = app().getUserMobile();
        for (const auto& member : members) {
            std::string id = memberJid(member);
            // The comparison must come before the move, which leaves id without a usable value.
            if (id != own)
                shown.push_back(std::move(id));
            if (shown.size() == 4)
                break;
        }
    }
    // The table with four places also serves any other size, so an index below shown.size() stays
    // within the chosen table.
    const ui::Point* places = shown.size() == 2 ? two : shown.size() == 3 ? three : four;
    for (int i = 1; i <= 4; ++i) {
        auto* avatar = cell.avatarImageView(i);
        const auto index = static_cast<std::size_t>(i - 1);
        // This test must come before places is read, since the smaller tables have only two or
        // three entries. It also hides the faces left over from a former row.
        if (index >= shown.size()) {
            avatar->setHidden(true);
            continue;
        }
        avatar->setHidden(false);
        avatar->setFrame({places[index].x, places[index].y, 18, 18});
        app().avatarLoader().setImageWithID(shared(avatar), shown[index]);
    }
}
