/*
 * Lets the user pick professions from a table and submit the choice. viewDidLoad() sets up the bar
 * buttons and starts query(), whose first success creates the table. Taps go through the model's
 * toggle(), and each redraw reads the marks back from the model. Submitting runs from
 * settledProfession(), which checks and asks, to submit(), which sends. Replies and alert answers
 * arrive later through weak pointers, so one that comes after the page has gone is dropped.
 */
#include "community/me/SquareSettingViewController.h"

#include "app/services/UserPrompts.h"
#include "community/CommunityViews.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "ui/controls/NavigationBarStyle.h"

namespace community {

using foundation::Json;

// The model is built from the resolved context_ and not from the parameter, so both use the same
// server and mobile.
SquareSettingViewController::SquareSettingViewController(CommunityContext context)
    : context_(context.resolved()),
      model_(std::make_shared<SquareSettingModel>(context_.server, context_.mobile())) {}

SquareSettingViewController::~SquareSettingViewController() = default;

void SquareSettingViewController::loadView() {
    setView(makeScreenRoot(ui::Color::white()));
}

void SquareSettingViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    setTitle("专业入驻");
    auto weak = ui::alive(this);
    // The bar buttons hang on this controller's own navigation item. A strong pointer in their
    // actions would make the controller keep itself alive, so each tap locks the weak one anew.
    auto screen = [weak] { return weak.lock(); };
    navstyle::setLeftBarButtonItem(navigationItem(), "RPW_back.png", "RPW_back_press.png",
                                   [screen] {
                                       if (auto s = screen())
                                           s->backBeforePageAction();
                                   },
                                   20, 20);
    auto submit = std::make_shared<ui::BarButtonItem>("提交", ui::BarButtonItem::Style::Done,
                                                      [screen](ui::BarButtonItem&) {
                                                          if (auto s = screen())
                                                              s->settledProfession();
                                                      });
    submit->setTintColor(ui::Color::rgb255(34, 181, 119));
    navigationItem().setRightBarButtonItem(submit);
    // Comes last because the reply handler puts the table into the view and sizes it by the view's
    // bounds.
    query();
}

// Runs on load and again from the failure alert. Each run starts its own waiting notice, and its
// reply ends that notice before looking at the result, so it goes away on failure too.
void SquareSettingViewController::query() {
    context_.waitingStart("请稍候");
    auto weak = ui::alive(this);
    model_->checkAllProfessionandCallBack([weak](const foundation::Status& error) {
        auto s = weak.lock();
        if (!s)
            return;
        s->context_.waitingEnd();
        if (error.isOk()) {
            // The table is made once; a later success finds it in place and only reloads it.
            if (!s->table_) {
                s->table_ = std::make_shared<ui::TableView>(s->view()->bounds(), ui::TableView::Style::Plain);
                s->table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                               ui::Autoresizing::FlexibleHeight);
                // The page is both data source and delegate and also owns the table, so the plain
                // pointers handed over here refer to the table's owner.
                s->table_->setDataSource(s.get());
                s->table_->setDelegate(s.get());
                s->view()->addSubview(s->table_);
            }
            s->table_->reloadData();
            return;
        }
        // Without prompts there is no way to offer another try, so a failed load ends here.
        if (!s->context_.prompts)
            return;
        s->context_.prompts->showAlert(
            {foundation::localizedString("温馨提示"), error.message(), foundation::localizedString("取消"),
             {foundation::localizedString("确定")}, 1001},
            [weak](int button) {
                auto again = weak.lock();
                // Only button 1 loads again; any other answer leaves the page as it is.
                if (again && button == 1)
                    again->query();
            });
    });
}

// An empty choice is possible because toggle() can take away the last id. It is refused before the
// question is asked, so submit() is reached from here only with at least one id.
void SquareSettingViewController::settledProfession() {
    if (model_->selectedProfessionArr().empty()) {
        context_.alert(foundation::localizedString("入驻专业不能为空"));
        return;
    }
    if (!context_.prompts)
        return;
    auto weak = ui::alive(this);
    context_.prompts->showAlert({foundation::localizedString("温馨提示"),
                                 foundation::localizedString("确认提交修改？"),
                                 foundation::localizedString("取消"),
                                 {foundation::localizedString("确定")}, 1000},
                                [weak](int button) {
                                    auto s = weak.lock();
                                    if (s && button == 1)
                                        s->submit();
                                });
}

// The page stays open after either outcome, with the choice still in the model, so the user can
// submit again. The toast uses its own texts and not the message carried by the error.
void SquareSettingViewController::submit() {
    context_.waitingStart("提交中");
    auto weak = ui::alive(this);
    model_->settledProfessionandCallBack([weak](const foundation::Status& error) {
        auto s = weak.lock();
        if (!s)
            return;
        s->context_.waitingEnd();
        s->context_.toast(foundation::localizedString(error.isOk() ? "修改成功" : "修改失败"));
    });
}

void SquareSettingViewController::backBeforePageAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

int SquareSettingViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(model_->allProfessionArr().size());
}

std::shared_ptr<ui::TableViewCell> SquareSettingViewController::cellForRow(ui::TableView& table,
                                                                           const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "Cell");
    // The id is read as text, since the model compares and joins the ids as strings. The integer
    // form serves only as the cell's tag and is 0 when PROFESS_ID gives no integer.
    const Json& record = model_->allProfessionArr().at(static_cast<std::size_t>(path.row));
    const std::string id = foundation::jsonMemberTextOr(record, "PROFESS_ID");
    cell->textLabel()->setText(foundation::jsonMemberString(record, "PROFESS_NAME").value_or(""));
    cell->setTag(static_cast<int>(foundation::jsonMemberInteger(record, "PROFESS_ID").value_or(0)));
    cell->setAccessoryType(model_->isSelected(id) ? ui::TableViewCell::AccessoryType::Checkmark
                                                  : ui::TableViewCell::AccessoryType::None);
    return cell;
}

void SquareSettingViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    // A negative row would turn into a huge unsigned value, so this one comparison catches both
    // ends.
    if (static_cast<std::size_t>(path.row) >= model_->allProfessionArr().size())
        return;
    // The id that toggle() returns is not needed: the reload below redraws the tapped row and the
    // row that lost its mark alike.
    model_->toggle(foundation::jsonMemberTextOr(
        model_->allProfessionArr()[static_cast<std::size_t>(path.row)], "PROFESS_ID"));
    // Only the rows on screen change; the others are drawn anew when they come.
    table.reloadData();
}

}  // namespace community
