#pragma once
// Base of every theme of MySingleton. A theme is a mixin class with its own
// header and source file; MySingleton derives from all of them, so callers
// reach every operation through MySingleton::instance(). Inside a theme,
// self() is the whole object: one theme calls another's operations the way
// the app's categories always did.

class MySingleton;

template <class Theme>
class MySingletonCategory {
  protected:
    MySingletonCategory() = default;
    ~MySingletonCategory() = default;

    MySingleton& self();
    const MySingleton& self() const;
};
