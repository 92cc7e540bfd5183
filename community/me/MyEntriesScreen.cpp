/*
 * Shows the user's own answers or comments in a list whose rows come from TalkListScreen. The Kind
 * settles the Source handed to that base, the title and the empty text; drawing and opening rows
 * work the same for both. Cells are filled from the base's dataSource(), and a tap passes its row
 * to targetOf(), which picks the next screen by the entry's own OPR_TYPE and not by the Kind.
 */
#include "community/me/MyEntriesScreen.h"

#include "app/MySingleton.h"
#include "community/detail/TDDiscuessTableViewCell.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace community {

namespace {

TalkPosts::Source sourceOf(MyEntriesScreen::Kind kind) {
    return kind == MyEntriesScreen::Kind::Answers ? TalkPosts::Source{net::RestOp::kMyAnswerList, "answer_list"}
                                                  : TalkPosts::Source{net::RestOp::kMyCommentList, "comment_list"};
}

const char* titleOf(MyEntriesScreen::Kind kind) {
    return kind == MyEntriesScreen::Kind::Answers ? "我的回答" : "我的评论";
}

}  // namespace

// The base is constructed before kind_, so sourceOf() has to be given the parameter and not the
// member.
MyEntriesScreen::MyEntriesScreen(CommunityContext context, Kind kind)
    : TalkListScreen(std::move(context), sourceOf(kind), true), kind_(kind) {
    setTitle(titleOf(kind));
}

std::string MyEntriesScreen::emptyNote() const {
    return foundation::localizedString(kind_ == Kind::Answers ? "暂无回答" : "暂无评论");
}

void MyEntriesScreen::viewWillAppear(bool animated) {
    TalkListScreen::viewWillAppear(animated);
    setBackButton();
}

std::shared_ptr<ui::TableViewCell> MyEntriesScreen::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<TDDiscuessTableViewCell>(
        table.dequeueReusableCell(TDDiscuessTableViewCell::kIdentifier));
    // The cast gives null both when there is no cell to reuse and when the cell is of another
    // type; either way a new one is made.
    if (!cell)
        cell = std::make_shared<TDDiscuessTableViewCell>();
    const CommunityContext& context = communityContext();
    cell->setAvatarLoader(context.app ? &context.app->avatarLoader() : nullptr);
    cell->setFrame({0, 0, table.bounds().width(), heightForRow(table, path)});
    const auto& rows = dataSource();
    const auto index = static_cast<std::size_t>(path.row);
    if (index < rows.size())
        cell->getProjectForCell(rows[index], context.mobile());
    // Deleting and praising are done where the entry was written.
    cell->deleteBtn()->setHidden(true);
    cell->answerDelBtn()->setHidden(true);
    cell->supportBtn()->setHidden(true);
    return cell;
}

// A row past the data gets height 0. Other rows are measured at the screen's full width, and
// cellForRow() takes its frame height from here too.
double MyEntriesScreen::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    const auto& rows = dataSource();
    const auto index = static_cast<std::size_t>(path.row);
    return index < rows.size()
               ? TDDiscuessTableViewCell::getCellHeight(rows[index], ui::Screen::main().bounds().size.width)
               : 0;
}

// Null also stands for a row outside the data and for an entry without a TALK_ID. An entry with
// TALK_ID "42" and OPR_TYPE "7" opens the square detail of "42"; with "5" it would open the talk
// post "42".
std::shared_ptr<ui::ViewController> MyEntriesScreen::targetOf(int row) const {
    const auto& rows = dataSource();
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
        return nullptr;
    const foundation::Json& entry = rows[static_cast<std::size_t>(row)];
    const std::string on = foundation::jsonMemberTextOr(entry, "TALK_ID");
    const std::string type = foundation::jsonMemberTextOr(entry, "OPR_TYPE");
    if (on.empty())
        return nullptr;
    const CommunityContext& context = communityContext();
    if (type == "7")
        return context.makeSquareDetail(context, on);
    if (type == "5")
        return makeTalkPostDetail(context, on);
    if (type == "9")
        return makeAnswerComments(context, on);
    return nullptr;
}

void MyEntriesScreen::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    // Deselecting comes first, so a row that has no target does not stay highlighted.
    table.deselectRow(path, false);
    auto* nav = navigationController();
    if (auto target = targetOf(path.row); target && nav)
        nav->pushViewController(target, true);
}

}  // namespace community
