#pragma once
// The app's fixed folders are made (or found) once per run: the screens ask
// for them on every open and every row. When the app removes files or
// folders it forgets them all, so each is checked and made again on its
// next use and nothing written there afterwards is lost.

#include <string>

namespace madefolders {

// `path` made when missing (MySingletonPath::folderOnDemand), once per run.
std::string ensure(std::string path);
// The app removed something: every folder is checked again on its next use.
void forgetAll();

}  // namespace madefolders
