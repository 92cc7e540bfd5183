/*
 * Keeps the professions on offer and the ids chosen among them, and exchanges both with the
 * server. A successful load adds the offered records and takes over the choice named in the reply.
 * After that toggle() edits the choice in memory only, until settledProfessionandCallBack() sends
 * it as one joined string. The ids stay in order of choosing, oldest first, and toggle() relies on
 * this to know which one to drop.
 */
#include "community/me/SquareSettingModel.h"

#include <algorithm>

#include "platform/foundation/JsonText.h"

namespace community {

using foundation::Json;
using foundation::Status;

SquareSettingModel::SquareSettingModel(std::shared_ptr<CommunityServer> server, std::string mobile)
    : server_(std::move(server)), mobile_(std::move(mobile)) {}

bool SquareSettingModel::isSelected(const std::string& id) const {
    return std::find(selected_.begin(), selected_.end(), id) != selected_.end();
}

// shared_from_this() needs the model to be owned by a shared_ptr already. The callback holds that
// pointer because it writes to the members when the reply comes, perhaps after the owner has let
// go.
void SquareSettingModel::checkAllProfessionandCallBack(Done done) {
    server_->call(net::RestOp::kProfessionalsOption, {{"phone_no", mobile_}},
                  [self = shared_from_this(), done = std::move(done)](const Json& reply,
                                                                       const Status& error) {
                      if (!isForumSuccess(reply, error)) {
                          if (done)
                              done(Status::error("专业列表查询失败,请重新查询", -404));
                          return;
                      }
                      for (const Json& record : foundation::jsonMemberArray(reply, "profess_list")) {
                          if (record.is_object())
                              self->all_.push_back(record);
                      }
                      const std::string chosen = foundation::jsonMemberTextOr(reply, "CHOOSE_PRO_ID");
                      // A missing or empty CHOOSE_PRO_ID leaves the choice in memory as it was.
                      if (!chosen.empty()) {
                          self->selected_.clear();
                          std::size_t from = 0;
                          // Splits at commas and skips empty pieces. "12,,7" gives "12" at 0,
                          // nothing at 3 and "7" at 4; with no further comma, min() turns npos
                          // into the size 5, so from becomes 6 and the loop ends.
                          while (from <= chosen.size()) {
                              const std::size_t comma = std::min(chosen.find(',', from), chosen.size());
                              if (comma > from)
                                  self->selected_.push_back(chosen.substr(from, comma - from));
                              from = comma + 1;
                          }
                      }
                      if (done)
                          done(Status::ok());
                  });
}

std::string SquareSettingModel::professionIds() const {
    std::string ids;
    for (const std::string& id : selected_)
        ids += (ids.empty() ? "" : ",") + id;
    return ids;
}

void SquareSettingModel::settledProfessionandCallBack(Done done) {
    server_->call(net::RestOp::kSettledProfession,
                  {{"opr_type", "2"}, {"profession_id", professionIds()}},
                  [done = std::move(done)](const Json& reply, const Status& error) {
                      if (done)
                          done(isForumSuccess(reply, error) ? Status::ok()
                                                            : Status::error("设置入驻专业失败", -404));
                  });
}

// With "3" and "5" chosen, tapping "9" drops "3" and leaves "5", "9"; tapping "5" instead leaves
// "3" and returns an empty string. The count grows only from none to one.
std::string SquareSettingModel::toggle(const std::string& id) {
    if (isSelected(id)) {
        selected_.erase(std::find(selected_.begin(), selected_.end(), id));
        return {};
    }
    std::string dropped;
    if (!selected_.empty()) {
        dropped = selected_.front();
        selected_.erase(selected_.begin());
    }
    selected_.push_back(id);
    return dropped;
}

}  // namespace community
