#pragma once
// The talk posts of one list (the forum's or the user's own), eight a page,
// pages appended in the order they were asked for. A pull-down starts again
// from page 1 and drops the answers of pages asked for before it. A like or
// a delete names the post by its id and is applied, when it succeeds, to the
// post with that id wherever it is by then (the list may have been pulled
// down or lost a row meanwhile); a post gone by then is left alone.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "community/CommunityServer.h"
#include "community/PraiseTaps.h"
#include "platform/ui/Alive.h"

namespace community {

class TalkPosts {
  public:
    static constexpr int kPageSize = 8;

    // Where the pages come from: the method and the reply's list member.
    struct Source {
        net::RestOp op;
        const char* member;
    };
    static Source forum() { return {net::RestOp::kChatList, "showTalkList"}; }
    static Source mine() { return {net::RestOp::kMyChatList, "showMyTalkList"}; }

    // (reply, error) of the call; `row` the post's row by then, if it is still held.
    using Done = std::function<void(const foundation::Json& reply, const foundation::Status& error)>;
    using RowDone = std::function<void(std::optional<std::size_t> row, const foundation::Json& reply,
                                       const foundation::Status& error)>;

    TalkPosts(std::shared_ptr<CommunityServer> server, Source source);

    const std::vector<foundation::Json>& dataSource() const { return posts_; }
    std::int64_t pageNum() const { return pageNum_; }
    bool isLoading() const { return loading_; }

    // Empties the list and asks for page 1.
    void refresh(Done done);
    // Asks for the next page; nothing while a page is on its way.
    void loadMore(Done done);
    // Likes the post, or takes the like back when it is liked ("1").
    void like(const std::string& themeId, RowDone done);
    // Deletes one of the user's own posts.
    void remove(const std::string& themeId, RowDone done);

    std::optional<std::size_t> rowOf(const std::string& themeId) const;
    // Drops the post `themeId` and the comments written on it, which the
    // server no longer gives; true when a row went.
    bool forget(const std::string& themeId);
    // The post after a like ("1") or a take-back ("0") of `status`.
    static foundation::Json liked(const foundation::Json& post, const std::string& status);

  private:
    void load(Done done);

    std::shared_ptr<CommunityServer> server_;
    Source source_;
    std::vector<foundation::Json> posts_;
    std::int64_t pageNum_ = 1;
    bool loading_ = false;
    // Bumped by a pull-down: pages asked for before it are dropped.
    int generation_ = 0;
    // Posts whose like is on its way.
    PraiseTaps liking_;
    ui::Lifetime lifetime_;  // last: it ends first
};

}  // namespace community
