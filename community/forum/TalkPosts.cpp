/*
 * Keeps the rows of one paged list and changes them only when the server's reply reports success.
 * refresh() and loadMore() both go through load(), which stamps each request with the current
 * generation so that replies from before a refresh can be told apart. Likes and deletes look their
 * post up by id before sending and again on the reply, since rows may have moved in between.
 */
#include "community/forum/TalkPosts.h"

#include "platform/foundation/JsonText.h"

namespace community {

using foundation::Json;
using foundation::Status;

TalkPosts::TalkPosts(std::shared_ptr<CommunityServer> server, Source source)
    : server_(std::move(server)), source_(source) {}

void TalkPosts::refresh(Done done) {
    // Must come before load(), which copies the number into its request; replies carrying the old
    // number are then ignored.
    ++generation_;
    posts_.clear();
    pageNum_ = 1;
    load(std::move(done));
}

void TalkPosts::loadMore(Done done) {
    if (loading_)
        return;
    // Counted up before the call and stepped back on failure, so a retry asks for the same page.
    ++pageNum_;
    load(std::move(done));
}

void TalkPosts::load(Done done) {
    loading_ = true;
    const int generation = generation_;
    const auto alive = lifetime_.of(this);
    server_->call(source_.op, {{"page", std::to_string(pageNum_)}, {"page_size", std::to_string(kPageSize)}},
                  alive.bind([generation, done = std::move(done)](TalkPosts& self, const Json& reply,
                                                                  const Status& error) {
                      // An outdated reply leaves loading_ alone, since that flag now belongs to
                      // the newer request, and its done is not called.
                      if (self.generation_ != generation)
                          return;
                      self.loading_ = false;
                      if (!isForumSuccess(reply, error)) {
                          // A failed page 1 leaves 0 here, so the next loadMore() asks for page 1
                          // again.
                          --self.pageNum_;
                      } else {
                          for (const Json& post : foundation::jsonMemberArray(reply, self.source_.member)) {
                              if (post.is_object())
                                  self.posts_.push_back(post);
                          }
                      }
                      if (done)
                          done(reply, error);
                  }));
}

std::optional<std::size_t> TalkPosts::rowOf(const std::string& themeId) const {
    if (themeId.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < posts_.size(); ++i) {
        if (foundation::jsonMemberTextOr(posts_[i], "THEME_ID") == themeId)
            return i;
    }
    return std::nullopt;
}

bool TalkPosts::forget(const std::string& themeId) {
    if (themeId.empty())
        return false;
    const std::size_t before = posts_.size();
    std::erase_if(posts_, [&themeId](const Json& row) {
        using foundation::jsonMemberTextOr;
        // A comment row names its post by TALK_ID with OPR_TYPE "5".
        return jsonMemberTextOr(row, "THEME_ID") == themeId ||
               (jsonMemberTextOr(row, "TALK_ID") == themeId && jsonMemberTextOr(row, "OPR_TYPE") == "5");
    });
    return posts_.size() != before;
}

// Works on a copy. A count of "4" liked becomes "5"; a count that is no number or too large for
// stoll starts from 0, and taking back a like at 0 stays at 0.
Json TalkPosts::liked(const Json& post, const std::string& status) {
    Json copy = post;
    const std::string count = foundation::jsonMemberTextOr(post, "PRAISE_COUNT", "0");
    long long n = 0;
    try {
        n = std::stoll(count);
    } catch (...) {
        n = 0;
    }
    n += status == "1" ? 1 : -1;
    copy["TYPE"] = status == "1" ? "1" : "0";
    copy["PRAISE_COUNT"] = std::to_string(n < 0 ? 0 : n);
    return copy;
}

void TalkPosts::like(const std::string& themeId, RowDone done) {
    const auto row = rowOf(themeId);
    // A double click, or a tap before the reply, would move the count twice.
    if (!row || !liking_.take(themeId))
        return;
    const std::string status = foundation::jsonMemberTextOr(posts_[*row], "TYPE") == "1" ? "0" : "1";
    const auto alive = lifetime_.of(this);
    server_->call(net::RestOp::kSupportChatList, {{"theme_id", themeId}, {"status", status}, {"type", "3"}},
                  alive.bind([themeId, status, done = std::move(done)](TalkPosts& self, const Json& reply, const Status& error) {
                      // Released on failure as well, or the post could not be liked again.
                      self.liking_.answered(themeId);
                      std::optional<std::size_t> at = self.rowOf(themeId);
                      if (isForumSuccess(reply, error) && at)
                          self.posts_[*at] = self.liked(self.posts_[*at], status);
                      if (done)
                          done(at, reply, error);
                  }));
}

void TalkPosts::remove(const std::string& themeId, RowDone done) {
    if (!rowOf(themeId))
        return;
    const auto alive = lifetime_.of(this);
    server_->call(net::RestOp::kDeleteMyChatList, {{"trash_id", themeId}},
                  alive.bind([themeId, done = std::move(done)](TalkPosts& self, const Json& reply, const Status& error) {
                      std::optional<std::size_t> at = self.rowOf(themeId);
                      if (isForumSuccess(reply, error) && at)
                          self.posts_.erase(self.posts_.begin() + static_cast<std::ptrdiff_t>(*at));
                      // After a successful delete the row passed on is the one the post used to
                      // have; another post may stand there now.
                      if (done)
                          done(at, reply, error);
                  }));
}

}  // namespace community
