#pragma once
// The sign-in steps of the walk (WalkSignIn.cpp) that the scenes of the
// other sign-in ways share: signing off, driving a sign-in on into the app
// and judging where it ended, the number-and-code forms.

#include <chrono>
#include <functional>
#include <string>

#include "tests/integration/SignInFlow.h"
#include "tests/integration/replies/ReplyWalk.h"

namespace ui {
class NavigationItem;
class TextField;
}  // namespace ui

namespace integration::walk::signin {

// The screen on top of the window's root navigation (the sign-in forms'), if
// it is a `Screen`.
template <class Screen>
Screen* rootTop(Walk& walk) {
    return dynamic_cast<Screen*>(topScreen(walk.delegate()));
}

// Waits for a `Screen` there; on sound replies its not coming is a failure.
template <class Screen>
Screen* awaitRoot(Walk& walk, const char* what) {
    walk.settle();
    Screen* screen = nullptr;
    walk.expect([&] { return (screen = rootTop<Screen>(walk)) != nullptr; }, what);
    return screen;
}

// What a sign-in keeps for the user (number, messaging account, session).
std::string record(Walk& walk);
// "退出登录" on the personal tab, until the sign-in form is up; nothing
// when the app is not on its tab bar.
void signOff(Walk& walk);
// From wherever a sign-in has come (the directory offer, the pattern) on
// into the app; true when it got there with the session up.
bool driveOn(Walk& walk, std::chrono::seconds bound);
// A sign-in under way driven on, then judged: signed in on sound replies;
// under a bend somewhere the user can go on, with the server's word when
// refused and nothing kept (`before`: record() before it) from replies no
// one can read.
void judgeSignIn(Walk& walk, const std::string& before);
// Sound replies: from wherever the last run ended, signed in again.
void signInAgain(Walk& walk);
// Answers the alert `tag` with `button` once it is up.
bool answer(Walk& walk, int tag, int button, const char* what);
// The number typed, confirmed, and the code texted to it typed into the code
// form; `beforeSubmit` runs just before the code is sent.
bool numberAndCode(Walk& walk, ui::TextField& field, ui::NavigationItem& item, int confirmTag,
                   const std::string& number, const std::function<void()>& beforeSubmit = {});
bool waitingViewUp(Walk& walk);
// An alert of the app's up.
bool alertUp();

}  // namespace integration::walk::signin
