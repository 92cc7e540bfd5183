#pragma once
// The user's own answers ("我的回答") or comments ("我的评论") from the
// community page: newest first in comment rows, paged and pulled down as the
// user's own posts are. A row opens where it was written: an answer its
// square question, a comment the post or the answer it is on.

#include <memory>
#include <string>

#include "community/forum/TalkListScreen.h"

namespace community {

class MyEntriesScreen : public TalkListScreen {
  public:
    enum class Kind { Answers, Comments };
    MyEntriesScreen(CommunityContext context, Kind kind);

    Kind kind() const { return kind_; }
    // The screen the entry of `row` was written on (null for an unknown kind).
    std::shared_ptr<ui::ViewController> targetOf(int row) const;

    void viewWillAppear(bool animated) override;
    std::string emptyNote() const override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    Kind kind_;
};

}  // namespace community
