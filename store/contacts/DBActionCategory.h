#pragma once
// Base of each category of DBAction: a mixin class with its own header and
// source file. DBAction derives from all of them; inside a category, self()
// is the whole store, so one category calls the others' operations and the
// store's connection as the app's categories always did.

class DBAction;

template <class Theme>
class DBActionCategory {
  protected:
    DBActionCategory() = default;
    ~DBActionCategory() = default;

    DBAction& self();
    const DBAction& self() const;
};
