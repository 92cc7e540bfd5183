#include "platform/ui/SearchDisplayController.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/ViewController.h"

namespace ui {

SearchDisplayController::SearchDisplayController(std::shared_ptr<SearchBar> bar,
                                                 ViewController* contents)
    : bar_(std::move(bar)), contents_(contents), barDelegate_(bar_ ? bar_->delegate() : nullptr) {
    if (bar_)
        bar_->setDelegate(this);
}

SearchDisplayController::~SearchDisplayController() {
    if (bar_ && bar_->delegate() == this)
        bar_->setDelegate(barDelegate_);
    if (cover_)
        cover_->removeFromSuperview();
    if (results_)
        results_->removeFromSuperview();
}

TableView* SearchDisplayController::searchResultsTableView() {
    if (!results_) {
        results_ = std::make_shared<TableView>();
        results_->setDataSource(resultsSource_);
        results_->setDelegate(resultsDelegate_);
        results_->setHidden(true);
        // While searching, the results lie over the screen being searched.
        setOverlaysAnything(*results_);
    }
    return results_.get();
}

void SearchDisplayController::setSearchResultsDataSource(TableViewDataSource* dataSource) {
    resultsSource_ = dataSource;
    if (results_)
        results_->setDataSource(dataSource);
}

void SearchDisplayController::setSearchResultsDelegate(TableViewDelegate* delegate) {
    resultsDelegate_ = delegate;
    if (results_)
        results_->setDelegate(delegate);
}

bool SearchDisplayController::isShowingResults() const {
    return active_ && results_ && !results_->isHidden() && results_->superview();
}

Rect SearchDisplayController::coverFrame() const {
    View* root = contents_ ? contents_->view() : nullptr;
    if (!root)
        return {};
    Rect b = root->bounds();
    double top = bar_ && bar_->superview() ? bar_->convertRect(bar_->bounds(), root).maxY() : 0;
    return {0, top, b.width(), b.height() - top};
}

void SearchDisplayController::setActive(bool active, bool animated) {
    if (active == active_ || !contents_)
        return;
    View* root = contents_->view();
    if (active) {
        if (delegate_)
            delegate_->willBeginSearch(*this);
        active_ = true;
        if (NavigationController* nav = contents_->navigationController()) {
            nav->setNavigationBarHidden(true, animated);
            root->layoutIfNeeded();
        }
        bar_->setShowsCancelButton(true, animated);
        cover_ = std::make_shared<View>(coverFrame());
        setOverlaysAnything(*cover_);
        cover_->setBackgroundColor(Color::black().withAlpha(0.4));
        // A tap on the cover ends the search, as on the phone.
        cover_->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(
            [this](GestureRecognizer&) { setActive(false, true); }));
        root->addSubview(cover_);
        if (!bar_->isEditing())
            bar_->becomeFirstResponder();
        if (delegate_)
            delegate_->didBeginSearch(*this);
        if (!bar_->text().empty())
            textDidChange(*bar_, bar_->text());
        return;
    }
    if (delegate_)
        delegate_->willEndSearch(*this);
    active_ = false;
    showResults(false);
    if (cover_) {
        cover_->removeFromSuperview();
        cover_.reset();
    }
    bar_->setText("");
    bar_->resignFirstResponder();
    bar_->setShowsCancelButton(false, animated);
    if (NavigationController* nav = contents_->navigationController()) {
        nav->setNavigationBarHidden(false, animated);
    }
    if (delegate_)
        delegate_->didEndSearch(*this);
}

void SearchDisplayController::showResults(bool show) {
    if (!show) {
        if (results_) {
            results_->setHidden(true);
            results_->removeFromSuperview();
        }
        return;
    }
    TableView* table = searchResultsTableView();
    View* root = contents_->view();
    table->setFrame(coverFrame());
    if (table->superview() != root)
        root->addSubview(results_);
    table->setHidden(false);
}

bool SearchDisplayController::shouldBeginEditing(SearchBar& bar) {
    return !barDelegate_ || barDelegate_->shouldBeginEditing(bar);
}

void SearchDisplayController::textDidBeginEditing(SearchBar& bar) {
    setActive(true, true);
    if (barDelegate_)
        barDelegate_->textDidBeginEditing(bar);
}

bool SearchDisplayController::shouldEndEditing(SearchBar& bar) {
    return !barDelegate_ || barDelegate_->shouldEndEditing(bar);
}

void SearchDisplayController::textDidEndEditing(SearchBar& bar) {
    if (barDelegate_)
        barDelegate_->textDidEndEditing(bar);
}

bool SearchDisplayController::shouldChangeText(SearchBar& bar, Range range, std::string_view text) {
    return !barDelegate_ || barDelegate_->shouldChangeText(bar, range, text);
}

void SearchDisplayController::textDidChange(SearchBar& bar, const std::string& text) {
    if (barDelegate_)
        barDelegate_->textDidChange(bar, text);
    if (!active_)
        return;
    if (text.empty()) {
        showResults(false);
        return;
    }
    bool reload = !delegate_ || delegate_->shouldReloadTableForSearchString(*this, text);
    showResults(true);
    if (reload)
        results_->reloadData();
}

void SearchDisplayController::searchButtonClicked(SearchBar& bar) {
    if (barDelegate_)
        barDelegate_->searchButtonClicked(bar);
}

void SearchDisplayController::cancelButtonClicked(SearchBar& bar) {
    if (barDelegate_)
        barDelegate_->cancelButtonClicked(bar);
    setActive(false, true);
}

}  // namespace ui
