#pragma once
// The professions offered for settling in as an answering expert, the
// user's present choice, and submitting a new one. A new choice replaces the
// one made longest ago, so the choice never grows past what was loaded.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "community/CommunityServer.h"
#include "platform/foundation/Json.h"

namespace community {

class SquareSettingModel : public std::enable_shared_from_this<SquareSettingModel> {
  public:
    using Done = std::function<void(const foundation::Status& error)>;
    SquareSettingModel(std::shared_ptr<CommunityServer> server, std::string mobile);

    std::vector<foundation::Json>& allProfessionArr() { return all_; }
    std::vector<std::string>& selectedProfessionArr() { return selected_; }
    bool isSelected(const std::string& id) const;

    // Errors carry the fixed texts "专业列表查询失败,请重新查询" and
    // "设置入驻专业失败" (code -404).
    void checkAllProfessionandCallBack(Done done);
    void settledProfessionandCallBack(Done done);
    // A tap on the row of `id`: unchoose it, or choose it in place of the
    // oldest choice. Answers the id that lost its mark, if another did.
    std::string toggle(const std::string& id);
    // The ids joined with ",".
    std::string professionIds() const;

  private:
    std::shared_ptr<CommunityServer> server_;
    std::string mobile_;
    std::vector<foundation::Json> all_;
    std::vector<std::string> selected_;
};

}  // namespace community
