#include "questions/lists/TDQuestionViewController.h"

#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "questions/lists/TDExpertListViewController.h"
#include "questions/lists/TDQuestionListViewController.h"

namespace questions {

TDQuestionViewController::TDQuestionViewController(IMListViewController::Dependencies dependencies,
                                                   ListPageContext lists)
    : IMListViewController(std::move(dependencies)), lists_(std::move(lists)) {
    setTitle("问题");
    // The tab bar tells the two lists apart before either view loads.
    setIsShowQuestionMsg(true);
}

void TDQuestionViewController::initWithView() {
    setIsShowQuestionMsg(true);
    auto weak = ui::alive(this);
    auto of = [weak] { return weak.lock(); };
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
        "我的问题", ui::BarButtonItem::Style::Plain, [of](ui::BarButtonItem&) {
            if (auto screen = of())
                screen->showQuestionList();
        }));
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        "专家群", ui::BarButtonItem::Style::Plain, [of](ui::BarButtonItem&) {
            if (auto screen = of())
                screen->showExpertGroups();
        }));
}

void TDQuestionViewController::showQuestionList() {
    if (auto* nav = navigationController(); nav && nav->viewControllers().size() == 1)
        nav->pushViewController(std::make_shared<TDQuestionListViewController>(lists_), true);
}

void TDQuestionViewController::showExpertGroups() {
    if (auto* nav = navigationController(); nav && nav->viewControllers().size() == 1)
        nav->pushViewController(std::make_shared<TDExpertListViewController>(lists_), true);
}

}  // namespace questions
