#include "platform/ui/Responder.h"

#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"

namespace ui {

Responder::~Responder() {
    Application& app = Application::shared();
    if (app.firstResponder_ == this) {
        // Gone without resigning: nothing of it may be called any more.
        app.firstResponder_ = nullptr;
        Keyboard::shared().setFirstResponder(nullptr);
    }
}

bool Responder::becomeFirstResponder() {
    Application& app = Application::shared();
    if (app.firstResponder() == this)
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // A view off screen cannot take typed text.
    if (auto* v = dynamic_cast<View*>(this); v && !v->window())
        return false;
    if (Responder* current = app.firstResponder()) {
        if (!current->canResignFirstResponder())
            return false;
        // Hand over directly so that the keyboard stays up between inputs.
        app.setFirstResponder(this);
        return app.firstResponder() == this;
    }
    app.setFirstResponder(this);
    return true;
}

bool Responder::resignFirstResponder() {
    Application& app = Application::shared();
    if (app.firstResponder() != this)
        return true;
    if (!canResignFirstResponder())
        return false;
    app.setFirstResponder(nullptr);
    return true;
}

bool Responder::isFirstResponder() const {
    return Application::shared().firstResponder() == this;
}

void Responder::touchesBegan(const Touches& touches, const Event& event) {
    if (Responder* next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const Touches& touches, const Event& event) {
    if (Responder* next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const Touches& touches, const Event& event) {
    if (Responder* next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const Touches& touches, const Event& event) {
    if (Responder* next = nextResponder())
        next->touchesCancelled(touches, event);
}

bool Responder::motionEnded(Motion motion) {
    Responder* next = nextResponder();
    return next ? next->motionEnded(motion) : false;
}

UndoManager* Responder::undoManager() const {
    Responder* next = nextResponder();
    return next ? next->undoManager() : nullptr;
}

bool Responder::canPerformAction(std::string_view action) const {
    Responder* next = nextResponder();
    return next ? next->canPerformAction(action) : false;
}

bool Responder::performAction(std::string_view action) {
    Responder* next = nextResponder();
    return next ? next->performAction(action) : false;
}

}  // namespace ui
