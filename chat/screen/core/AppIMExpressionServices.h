#pragma once
// The expression panel's files and update request, from the services
// singleton: the resource copy or the expression folder's, the folder's
// description read within its bound, and pictures decoded within theirs.

#include "chat/screen/core/IMExpressionView.h"

class MySingleton;

namespace chatcore {

class AppIMExpressionServices : public IMExpressionServices {
  public:
    explicit AppIMExpressionServices(MySingleton& app) : app_(app) {}

    std::string expressionPath(const std::string& name) override;
    std::optional<std::string> descriptionText() override;
    ui::Image stillPicture(const std::string& path) override;
    void updateExprfileDriving(const std::string& name) override;

  private:
    MySingleton& app_;
};

}  // namespace chatcore
