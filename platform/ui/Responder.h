#pragma once
// Something that takes part in event handling: views, view controllers,
// windows and the application. Touches a responder does not handle go to its
// next responder. Exactly one responder at a time may be the first
// responder, the one typed text and edit-menu actions go to.

#include <string_view>

#include "platform/ui/Touch.h"

namespace ui {

class UndoManager;

// Motions of the device the app hears of (the desktop run makes a shake
// from a key, see the README).
enum class Motion { Shake };

class Responder {
  public:
    virtual ~Responder();

    virtual Responder* nextResponder() const { return nullptr; }

    // --- First responder ---
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // False when this responder cannot become it or the current one refuses
    // to resign.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // Whether typed text goes here, so that the keyboard shows while this is
    // the first responder.
    virtual bool wantsKeyboard() const { return false; }

    // --- Touches (the default passes them to the next responder) ---
    virtual void touchesBegan(const Touches& touches, const Event& event);
    virtual void touchesMoved(const Touches& touches, const Event& event);
    virtual void touchesEnded(const Touches& touches, const Event& event);
    virtual void touchesCancelled(const Touches& touches, const Event& event);

    // --- Motions (the default passes them to the next responder); returns
    // whether some responder on the chain took it.
    virtual bool motionEnded(Motion motion);

    // --- Undo: the nearest undo manager on the chain (the window's), or
    // null off screen.
    virtual UndoManager* undoManager() const;

    // --- Edit-menu actions ("copy:", "cut:", "paste:", "select:",
    // "selectAll:", or an item of the shared menu). The default asks the
    // next responder.
    virtual bool canPerformAction(std::string_view action) const;
    // Returns whether some responder on the chain performed it.
    virtual bool performAction(std::string_view action);

  protected:
    // Called by the application when this responder gains or loses first
    // responder status (after the fact).
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}

  private:
    friend class Application;
};

}  // namespace ui
