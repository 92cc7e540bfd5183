#pragma once
// The animated-expression rows of a chat (style "6", question subtype "2"):
// their height rules and what their cells ask of the app (the expression's
// file, the package request, the played mark in the store).

#include <functional>
#include <memory>

#include "chat/screen/cells/IMExpCell.h"
#include "chat/screen/core/ChatCellFactory.h"

class IMDBAction;
class MySingleton;

namespace chatcore {

// Status line + the expression (GIFs at 0.8) + 40, the date line and the
// sender's name line as for every bubble row.
double expressionRowHeight(const MessageInfo& row, const ChatRowMetrics& metrics);
// The question form: the expression at its full side.
double questionExpressionRowHeight(const MessageInfo& row, const ChatRowMetrics& metrics);

class AppIMExpCellServices : public IMExpCellServices {
  public:
    AppIMExpCellServices(MySingleton& app, std::function<std::shared_ptr<IMDBAction>()> store)
        : app_(app), store_(std::move(store)) {}

    std::string expressionPath(const std::string& name) override;
    void requestExpressionPackage(const std::string& messageId, const std::string& name) override;
    void expressionPlayed(const std::string& messageId) override;

  private:
    MySingleton& app_;
    std::function<std::shared_ptr<IMDBAction>()> store_;
};

}  // namespace chatcore
