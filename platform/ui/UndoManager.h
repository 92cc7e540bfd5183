#pragma once
// Undo and redo of what the user did, as groups of actions. An action
// registered while undoing goes onto the redo stack (and while redoing back
// onto the undo stack), so an action that registers its own inverse gives
// redo for free. Groups nest; only the outermost one becomes a step. An
// action registered outside any group is a step of its own.
//
// Responders find the undo manager of their window through the responder
// chain (Responder::undoManager()); the phone's shake offers its undo and
// redo (Application::shake()).

#include <cstddef>
#include <functional>
#include <vector>

namespace ui {

class UndoManager {
  public:
    using Action = std::function<void()>;

    void beginUndoGrouping();
    // Ends the innermost group; a group left empty is no step. Without an
    // open group it does nothing.
    void endUndoGrouping();
    int groupingLevel() const { return level_; }

    // Invocation-style registration: `action` undoes what was just done.
    void registerUndo(Action action);

    bool canUndo() const;
    bool canRedo() const;
    // An open group is closed first, as when the user's event ends.
    void undo();
    void redo();
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    void removeAllActions();
    std::size_t undoCount() const { return undoStack_.size(); }
    std::size_t redoCount() const { return redoStack_.size(); }

  private:
    using Group = std::vector<Action>;
    void closeAllGroups();
    void run(std::vector<Group>& from, std::vector<Group>& to, bool& flag);

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    Group open_;
    int level_ = 0;
    bool undoing_ = false;
    bool redoing_ = false;
    // The group being replayed collects its inverse here.
    Group* collecting_ = nullptr;
};

}  // namespace ui
