#include "platform/ui/UndoManager.h"

#include <utility>

namespace ui {

void UndoManager::beginUndoGrouping() {
    ++level_;
}

void UndoManager::endUndoGrouping() {
    if (level_ == 0) {
        return;
    }
    if (--level_ > 0) {
        return;
    }
    if (!open_.empty()) {
        undoStack_.push_back(std::move(open_));
        open_.clear();
    }
}

void UndoManager::registerUndo(Action action) {
    if (!action) {
        return;
    }
    if (collecting_) {
        collecting_->push_back(std::move(action));
        return;
    }
    if (level_ > 0) {
        open_.push_back(std::move(action));
    } else {
        undoStack_.push_back(Group{std::move(action)});
    }
    // Something new was done: what was undone before can no longer be redone.
    redoStack_.clear();
}

bool UndoManager::canUndo() const {
    return !undoStack_.empty() || !open_.empty();
}

bool UndoManager::canRedo() const {
    return !redoStack_.empty();
}

void UndoManager::closeAllGroups() {
    while (level_ > 0) {
        endUndoGrouping();
    }
}

void UndoManager::run(std::vector<Group>& from, std::vector<Group>& to, bool& flag) {
    if (from.empty() || collecting_) {
        return;
    }
    Group group = std::move(from.back());
    from.pop_back();
    Group inverse;
    collecting_ = &inverse;
    flag = true;
    // Actions of a group run last-registered first, so a step made of many
    // changes unwinds in the reverse order it was done.
    for (auto it = group.rbegin(); it != group.rend(); ++it) {
        (*it)();
    }
    flag = false;
    collecting_ = nullptr;
    if (!inverse.empty()) {
        to.push_back(std::move(inverse));
    }
}

void UndoManager::undo() {
    closeAllGroups();
    run(undoStack_, redoStack_, undoing_);
}

void UndoManager::redo() {
    closeAllGroups();
    run(redoStack_, undoStack_, redoing_);
}

void UndoManager::removeAllActions() {
    undoStack_.clear();
    redoStack_.clear();
    open_.clear();
    level_ = 0;
}

}  // namespace ui
