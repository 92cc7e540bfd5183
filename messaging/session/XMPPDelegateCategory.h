#pragma once
// Base of every theme of the messaging engine. A theme ("category") is a
// mixin class with its own header and source file that keeps its own state;
// XMPPDelegate derives from all of them, so callers reach every operation on
// the one engine object. Inside a theme, self() is the whole engine.

namespace messaging {

class XMPPDelegate;

template <class Theme>
class XMPPDelegateCategory {
  protected:
    XMPPDelegateCategory() = default;
    ~XMPPDelegateCategory() = default;

    XMPPDelegate& self();
    const XMPPDelegate& self() const;
};

}  // namespace messaging
