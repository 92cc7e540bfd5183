#pragma once
// The load-more footer of a paged list that asks for the next page by itself:
// when the user scrolls to the end of the list (or drags a list shorter than
// its view upwards) the owner's block runs, and the footer's own button does
// the same. The owner decides whether a request starts; the footer only shows
// the waiting state while one runs and leaves the list once the last page is
// in. Drawing a row never asks for a page: a first page that fits the view,
// or a list of one row, pages all the same.

#include <functional>
#include <memory>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "ui/controls/KRAlbumFootView.h"

class AutoLoadMoreFooter {
  public:
    // How close to the end of the content a scroll asks for more.
    static constexpr double kTriggerDistance = 44;

    explicit AutoLoadMoreFooter(std::function<void()> onLoadMore);
    // The footer view's button calls back into this object.
    AutoLoadMoreFooter(const AutoLoadMoreFooter&) = delete;
    AutoLoadMoreFooter& operator=(const AutoLoadMoreFooter&) = delete;

    // The list whose footer this is; it must outlive the footer's use.
    void attachTo(ui::TableView& table) { table_ = &table; }

    // A request started: the footer goes under the list, waiting.
    void beginLoading();
    // The request ended; without a further page the footer leaves the list.
    void endLoading(bool haveMore);
    // Forwarded from the list's scroll delegate.
    void scrollViewDidScroll(ui::ScrollView& list);

    // Whether `list` shows its end after the user moved it.
    static bool isAtEnd(const ui::ScrollView& list);

    KRAlbumFootView& view();
    bool isShown() const;

  private:
    std::function<void()> onLoadMore_;
    ui::TableView* table_ = nullptr;
    std::shared_ptr<KRAlbumFootView> view_;
};
