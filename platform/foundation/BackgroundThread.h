// What a thread that does long background work (a whole-file check, a
// scan) says about itself, so the drawing thread keeps its core and its
// reads when both want them.
#pragma once

namespace foundation {

// Names the calling thread (15 characters at most show in the system's
// tools) and lowers its CPU priority (ten steps of niceness below its own)
// and its I/O priority (best effort, lowest level): it gets a core or the disk
// when the main thread does not want them, and still goes on when the
// machine is busy (a lower share, never none). Only the calling thread is
// changed; threads it starts afterwards inherit it.
void becomeBackgroundThread(const char* name);

}  // namespace foundation
