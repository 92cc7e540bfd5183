#pragma once
// The app's one trace function. It prints nothing in this build; the format
// attribute still has the compiler check every call's arguments.

__attribute__((format(printf, 1, 2))) inline void debugTrace(const char* /*format*/, ...) {}
